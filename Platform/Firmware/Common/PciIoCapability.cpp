/** @file
  Capability search through a PCI I/O interface.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "PciIoCapability.h"

// Follows the linked list in configuration space from the header's pointer byte, comparing IDs
// until a match, an end pointer or the entry limit.
UINT8
PciIoFindCapability (
  IN EFI_PCI_IO_PROTOCOL  *PciIo,
  IN UINT8                CapabilityId
  )
{
  UINT8  Pointer;
  UINT8  Id;
  UINTN  Entries;

  // If the read fails without storing anything, 0 ends the walk as absent.
  Pointer = 0;
  PciIo->Pci.Read (PciIo, EfiPciIoWidthUint8, PCI_CAPBILITY_POINTER_OFFSET, 1, &Pointer);
  for (Entries = 0; Entries < PCI_MAX_CAPABILITY_LIST_ENTRIES; Entries++) {
    Pointer &= PCI_CAPABILITY_POINTER_MASK;
    if (Pointer < PCI_CAPABILITY_LIST_FIRST) {
      return 0;
    }

    Id = 0;
    PciIo->Pci.Read (PciIo, EfiPciIoWidthUint8, Pointer, 1, &Id);
    if (Id == CapabilityId) {
      return Pointer;
    }

    PciIo->Pci.Read (PciIo, EfiPciIoWidthUint8, Pointer + 1, 1, &Pointer);
  }

  return 0;
}
