/** @file
  Result lines for the map, the slot records and byte strings.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "BaySlotTestDxe.h"
#include "../Common/PciIoCapability.h"

//
// Bytes per piece of a hex line: each piece is printed on its own, so that
// a line may be longer than one debug message.
//
#define HEX_PIECE_BYTES  64

STATIC CONST CHAR8  mHexDigits[] = "0123456789abcdef";

VOID
PrintHexLine (
  IN CONST CHAR8  *Prefix,
  IN CONST UINT8  *Bytes,
  IN UINTN        Size
  )
{
  CHAR8  Piece[2 * HEX_PIECE_BYTES + 1];
  UINTN  Done;
  UINTN  Index;

  DEBUG ((DEBUG_INFO, "%a %a ", RESULT_TAG, Prefix));
  for (Done = 0; Done < Size; Done += Index) {
    for (Index = 0; (Index < HEX_PIECE_BYTES) && (Done + Index < Size); Index++) {
      Piece[2 * Index]     = mHexDigits[Bytes[Done + Index] >> 4];
      Piece[2 * Index + 1] = mHexDigits[Bytes[Done + Index] & 0xF];
    }

    Piece[2 * Index] = '\0';
    DEBUG ((DEBUG_INFO, "%a", Piece));
  }

  DEBUG ((DEBUG_INFO, "\n"));
}

/**
  Prints " port=S:B:D.F cap=0xC" for a port, or " port=none" for NULL.
**/
STATIC
VOID
PrintPort (
  IN EFI_PCI_IO_PROTOCOL  *PciIo
  )
{
  UINTN  Segment;
  UINTN  Bus;
  UINTN  Device;
  UINTN  Function;

  if ((PciIo == NULL) || EFI_ERROR (PciIo->GetLocation (PciIo, &Segment, &Bus, &Device, &Function))) {
    DEBUG ((DEBUG_INFO, " port=none\n"));
    return;
  }

  DEBUG ((DEBUG_INFO, " port=0x%x:0x%x:0x%x.0x%x cap=0x%x\n", Segment, Bus, Device, Function, PciIoFindCapability (PciIo, EFI_PCI_CAPABILITY_ID_PCIEXP)));
}

/**
  Prints the records of one bridge table.
**/
STATIC
VOID
PrintBridgeTable (
  IN CONST CHAR8                   *Name,
  IN CONST NVME_BRIDGE_PORT_ENTRY  *Table,
  IN UINTN                         Count
  )
{
  UINTN  Index;

  for (Index = 0; Index < Count; Index++) {
    DEBUG ((DEBUG_INFO, "%a map %a %d bus=0x%x", RESULT_TAG, Name, Index, Table[Index].Bus));
    PrintPort (Table[Index].PciIo);
  }
}

VOID
PrintMap (
  IN CONST NVME_BUS_BAY_SLOT_MAP  *Map
  )
{
  UINTN                        Index;
  CONST NVME_DRIVE_PORT_ENTRY  *Drive;
  UINTN                        Drives;
  UINTN                        Links;
  UINTN                        Roots;

  //
  // A table without an address has no records to print, whatever its count.
  //
  Drives = (Map->DrivePorts == NULL) ? 0 : MIN (Map->DrivePortCount, MAX_NVME_MAP_ENTRIES);
  Links  = (Map->SwitchLinkPorts == NULL) ? 0 : MIN (Map->SwitchLinkPortCount, MAX_NVME_MAP_ENTRIES);
  Roots  = (Map->RootPorts == NULL) ? 0 : MIN (Map->RootPortCount, MAX_NVME_MAP_ENTRIES);
  DEBUG ((DEBUG_INFO, "%a map counts drive=%d switchlink=%d root=%d\n", RESULT_TAG, Drives, Links, Roots));
  for (Index = 0; Index < Drives; Index++) {
    Drive = &Map->DrivePorts[Index];
    DEBUG ((
      DEBUG_INFO,
      "%a map drive %d segment=0x%x bus=0x%x bay=0x%x slot=0x%x",
      RESULT_TAG,
      Index,
      Drive->Segment,
      Drive->Bus,
      Drive->Bay,
      Drive->Slot
      ));
    PrintPort (Drive->PciIo);
  }

  PrintBridgeTable ("switchlink", Map->SwitchLinkPorts, Links);
  PrintBridgeTable ("root", Map->RootPorts, Roots);
}

VOID
PrintSlotInfoList (
  IN PCIE_SSD_SLOT_INFO  *List,
  IN BOOLEAN             Keep
  )
{
  PCIE_SSD_SLOT_INFO  *Record;
  PCIE_SSD_SLOT_INFO  Copy;

  while (List != NULL) {
    Record = List;
    List   = Record->Next;

    //
    // The link is an address of this boot; the bytes that mean something
    // are printed without it.
    //
    CopyMem (&Copy, Record, sizeof (Copy));
    Copy.Next = NULL;
    PrintHexLine ("slot", (CONST UINT8 *)&Copy, sizeof (Copy));
    if (!Keep) {
      FreePool (Record);
    }
  }
}
