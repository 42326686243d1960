/** @file
  Result lines for the map and the slot records.
**/
#include "BaySlotTestDxe.h"
#include "../Common/PciIoCapability.h"

STATIC CONST CHAR8  mHexDigits[] = "0123456789abcdef";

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

  DEBUG ((
    DEBUG_INFO,
    "%a map counts drive=%d switchlink=%d root=%d\n",
    RESULT_TAG,
    Map->DrivePortCount,
    Map->SwitchLinkPortCount,
    Map->RootPortCount
    ));
  for (Index = 0; Index < Map->DrivePortCount; Index++) {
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

  PrintBridgeTable ("switchlink", Map->SwitchLinkPorts, Map->SwitchLinkPortCount);
  PrintBridgeTable ("root", Map->RootPorts, Map->RootPortCount);
}

VOID
PrintAndFreeSlotInfoList (
  IN PCIE_SSD_SLOT_INFO  *List
  )
{
  PCIE_SSD_SLOT_INFO  *Record;
  PCIE_SSD_SLOT_INFO  Copy;
  UINT8               *Bytes;
  CHAR8               Hex[2 * sizeof (PCIE_SSD_SLOT_INFO) + 1];
  UINTN               Index;
  UINTN               Position;

  for (Index = 0; List != NULL; Index++) {
    Record = List;
    List   = Record->Next;

    //
    // The link is an address of this boot; the bytes that mean something
    // are printed without it.
    //
    CopyMem (&Copy, Record, sizeof (Copy));
    Copy.Next = NULL;
    Bytes     = (UINT8 *)&Copy;
    for (Position = 0; Position < sizeof (Copy); Position++) {
      Hex[2 * Position]     = mHexDigits[Bytes[Position] >> 4];
      Hex[2 * Position + 1] = mHexDigits[Bytes[Position] & 0xF];
    }

    Hex[2 * sizeof (Copy)] = '\0';
    DEBUG ((DEBUG_INFO, "%a slot %d bytes=%a\n", RESULT_TAG, Index, Hex));
    FreePool (Record);
  }
}
