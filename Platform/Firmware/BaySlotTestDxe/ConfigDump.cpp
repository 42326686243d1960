/** @file
  The configuration space of every PCI function as the driver finds it and
  leaves it: the header and capability area, and the row of extended space
  that holds the switch upstream ports' lock register, read through each
  function's PCI I/O.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "BaySlotTestDxe.h"

#define CONFIG_ROW_BYTES    32
#define CONFIG_HEADER_SIZE  0x100

//
// The row that holds the lock register of a switch upstream port (0xF60).
//
#define CONFIG_LOCK_ROW  0xF60

/**
  Prints one row, "config STAGE INDEX OFFSET HEX"; a row the function cannot
  read is left out.
**/
STATIC
VOID
DumpRow (
  IN EFI_PCI_IO_PROTOCOL  *PciIo,
  IN CONST CHAR8          *Stage,
  IN UINTN                Index,
  IN UINT32               Offset
  )
{
  UINT32  Row[CONFIG_ROW_BYTES / sizeof (UINT32)];
  CHAR8   Prefix[40];

  if (EFI_ERROR (PciIo->Pci.Read (PciIo, EfiPciIoWidthUint32, Offset, ARRAY_SIZE (Row), Row))) {
    return;
  }

  AsciiSPrint (Prefix, sizeof (Prefix), "config %a %d 0x%03x", Stage, Index, Offset);
  PrintHexLine (Prefix, (CONST UINT8 *)Row, sizeof (Row));
}

VOID
DumpConfigSpaces (
  IN CONST CHAR8  *Stage
  )
{
  EFI_HANDLE           *Handles;
  UINTN                HandleCount;
  UINTN                Index;
  EFI_PCI_IO_PROTOCOL  *PciIo;
  UINTN                Segment;
  UINTN                Bus;
  UINTN                Device;
  UINTN                Function;
  UINT32               Offset;

  if (EFI_ERROR (gBS->LocateHandleBuffer (ByProtocol, &gEfiPciIoProtocolGuid, NULL, &HandleCount, &Handles))) {
    return;
  }

  for (Index = 0; Index < HandleCount; Index++) {
    if (EFI_ERROR (gBS->HandleProtocol (Handles[Index], &gEfiPciIoProtocolGuid, (VOID **)&PciIo)) ||
        EFI_ERROR (PciIo->GetLocation (PciIo, &Segment, &Bus, &Device, &Function)))
    {
      continue;
    }

    DEBUG ((DEBUG_INFO, "%a function %a %d 0x%x:0x%x:0x%x.0x%x\n", RESULT_TAG, Stage, Index, Segment, Bus, Device, Function));
    for (Offset = 0; Offset < CONFIG_HEADER_SIZE; Offset += CONFIG_ROW_BYTES) {
      DumpRow (PciIo, Stage, Index, Offset);
    }

    DumpRow (PciIo, Stage, Index, CONFIG_LOCK_ROW);
  }

  FreePool (Handles);
}
