/** @file
  Writes a drive's bay and slot into the Physical Slot Number of the port
  above it, so that the port's slot number tells where the drive sits.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "OskanSetBayAndSlotDxe.h"

#include <Library/OskanNvmeLib.h>

/**
  Writes PHYSICAL_SLOT_NUMBER_VALUE (Bay, Slot) into bits 31:19 of the port's
  Slot Capabilities and keeps bits 18:0. The status of the write is not
  examined: a port whose register ignores writes simply keeps its number.

  @param PciIo  The port (a root port or a switch downstream port); NULL
                passes the port over.
  @param Bay    The drive's bay; bits above 2 are lost.
  @param Slot   The drive's slot; bits above 4 are lost.
**/
VOID
UpdatePhysicalSlotNumber (
  IN EFI_PCI_IO_PROTOCOL  *PciIo,
  IN UINT8                Bay,
  IN UINT8                Slot
  )
{
  EFI_STATUS                    Status;
  UINT8                         PcieCapOffset;
  UINT32                        SlotCapOffset;
  PCI_REG_PCIE_SLOT_CAPABILITY  SlotCapabilities;

  if (PciIo == NULL) {
    return;
  }

  PcieCapOffset = FindPciCapability (PciIo, EFI_PCI_CAPABILITY_ID_PCIEXP);
  if (PcieCapOffset == 0) {
    return;
  }

  SlotCapOffset = (UINT32)PcieCapOffset + OFFSET_OF (PCI_CAPABILITY_PCIEXP, SlotCapability);
  Status        = PciIo->Pci.Read (PciIo, EfiPciIoWidthUint32, SlotCapOffset, 1, &SlotCapabilities.Uint32);
  if (EFI_ERROR (Status)) {
    return;
  }

  SlotCapabilities.Bits.PhysicalSlotNumber = PHYSICAL_SLOT_NUMBER_VALUE (Bay, Slot);
  PciIo->Pci.Write (PciIo, EfiPciIoWidthUint32, SlotCapOffset, 1, &SlotCapabilities.Uint32);
}
