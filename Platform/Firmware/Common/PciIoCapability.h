/** @file
  Capability search through a PCI I/O interface, shared by the QEMU board's
  stand-in platform driver and its test driver: each compiles this source
  itself, so that neither relies on the bay/slot driver's own search.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef PCI_IO_CAPABILITY_H_
#define PCI_IO_CAPABILITY_H_

#include <OskanUefi.h>

/**
  Offset of capability CapabilityId in the function's list. The walk is
  bounded so that a looping list ends.

  @param PciIo         The function.
  @param CapabilityId  Capability ID, such as EFI_PCI_CAPABILITY_ID_PCIEXP.
  @return              The capability's offset, 0 when it is absent.
**/
UINT8
PciIoFindCapability (
  IN EFI_PCI_IO_PROTOCOL  *PciIo,
  IN UINT8                CapabilityId
  );

#endif
