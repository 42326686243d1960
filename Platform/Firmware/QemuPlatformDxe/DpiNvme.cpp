/** @file
  DPI_NVME_PROTOCOL of the stand-in: the pass-over count, the drive list
  that GetNvmeBusSequence hands out and what the swizzle does, each from a
  board-description file. An entry of the list names its port by location;
  the list is built on first use, when PCI enumeration is long done, and
  kept for the rest of the boot (callers do not free it).

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "QemuPlatformDxe.h"

STATIC BOOLEAN               mPortInfoPresent;
STATIC DPI_NVME_PORT_INFO    mPortInfo;
STATIC BOARD_SWIZZLE_RECORD  mSwizzle;
STATIC UINT8                 *mListFile;
STATIC UINTN                 mListFileSize;
STATIC ACTIVE_NVME_LIST      *mDriveList;

EFI_STATUS
InitializeDpiNvme (
  VOID
  )
{
  EFI_STATUS  Status;
  UINTN       DataSize;

  mPortInfoPresent = (BOOLEAN) !EFI_ERROR (
                                  ReadSmallBoardFile (
                                    BOARD_FILE_PORT_INFO,
                                    &mPortInfo.SwitchPortsToPassOver,
                                    sizeof (mPortInfo.SwitchPortsToPassOver),
                                    &DataSize
                                    )
                                  ) && (DataSize == sizeof (mPortInfo.SwitchPortsToPassOver));
  if (EFI_ERROR (ReadSmallBoardFile (BOARD_FILE_SWIZZLE, &mSwizzle, sizeof (mSwizzle), &DataSize)) ||
      (DataSize != sizeof (mSwizzle)))
  {
    mSwizzle.Mode = BOARD_SWIZZLE_IDENTITY;
  }

  Status = ReadBoardFile (BOARD_FILE_NVME_LIST, (VOID **)&mListFile, &mListFileSize);
  return (Status == EFI_OUT_OF_RESOURCES) ? Status : EFI_SUCCESS;
}

/**
  The PCI I/O of the function at the entry's port location, or NULL.
**/
STATIC
EFI_PCI_IO_PROTOCOL *
EntryPort (
  IN CONST BOARD_NVME_ENTRY_RECORD  *Record
  )
{
  EFI_HANDLE           *Handles;
  UINTN                HandleCount;
  UINTN                Index;
  EFI_PCI_IO_PROTOCOL  *PciIo;
  EFI_PCI_IO_PROTOCOL  *Found;
  UINTN                Segment;
  UINTN                Bus;
  UINTN                Device;
  UINTN                Function;

  if ((Record->HasPort == 0) ||
      EFI_ERROR (gBS->LocateHandleBuffer (ByProtocol, &gEfiPciIoProtocolGuid, NULL, &HandleCount, &Handles)))
  {
    return NULL;
  }

  Found = NULL;
  for (Index = 0; (Index < HandleCount) && (Found == NULL); Index++) {
    if (!EFI_ERROR (gBS->HandleProtocol (Handles[Index], &gEfiPciIoProtocolGuid, (VOID **)&PciIo)) &&
        !EFI_ERROR (PciIo->GetLocation (PciIo, &Segment, &Bus, &Device, &Function)) &&
        (Segment == Record->PortSegment) && (Bus == Record->PortBus) && (Device == Record->PortDevice) &&
        (Function == Record->PortFunction))
    {
      Found = PciIo;
    }
  }

  FreePool (Handles);
  return Found;
}

/**
  Builds the drive list from the board file: header, connectors, entries
  and their downstream-port slot numbers in one pool block.

  @retval EFI_SUCCESS           mDriveList holds the list.
  @retval EFI_NOT_FOUND         The board has no drive list, or its file is cut short.
  @retval EFI_OUT_OF_RESOURCES  Pool ran out.
**/
STATIC
EFI_STATUS
BuildDriveList (
  VOID
  )
{
  BOARD_NVME_LIST_HEADER       Header;
  BOARD_NVME_CONNECTOR_RECORD  Connector;
  BOARD_NVME_ENTRY_RECORD      Entry;
  UINTN                        Offset;
  UINTN                        EntryCount;
  UINTN                        Index;
  UINTN                        Next;
  UINTN                        Last;
  UINT8                        *Block;
  ACTIVE_NVME_LIST             *List;
  ACTIVE_NVME_CONNECTOR        *Connectors;
  ACTIVE_NVME_ENTRY            *Entries;
  UINT8                        *DspSlotNums;

  if ((mListFile == NULL) || (mListFileSize < sizeof (Header))) {
    return EFI_NOT_FOUND;
  }

  CopyMem (&Header, mListFile, sizeof (Header));
  EntryCount = 0;
  Offset     = sizeof (Header);
  for (Index = 0; Index < Header.ConnectorCount; Index++) {
    if (Offset + sizeof (Connector) > mListFileSize) {
      return EFI_NOT_FOUND;
    }

    CopyMem (&Connector, mListFile + Offset, sizeof (Connector));
    Offset     += sizeof (Connector) + Connector.EntryCount * sizeof (Entry);
    EntryCount += Connector.EntryCount;
  }

  if (Offset > mListFileSize) {
    return EFI_NOT_FOUND;
  }

  Block = (UINT8 *)AllocateZeroPool (
                     sizeof (*List) + Header.ConnectorCount * sizeof (*Connectors) +
                     EntryCount * (sizeof (*Entries) + sizeof (*DspSlotNums))
                     );
  if (Block == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }

  List                 = (ACTIVE_NVME_LIST *)Block;
  Connectors           = (ACTIVE_NVME_CONNECTOR *)(Block + sizeof (*List));
  Entries              = (ACTIVE_NVME_ENTRY *)((UINT8 *)Connectors + Header.ConnectorCount * sizeof (*Connectors));
  DspSlotNums          = (UINT8 *)Entries + EntryCount * sizeof (*Entries);
  List->ConnectorCount = Header.ConnectorCount;
  List->Connectors     = (Header.ConnectorCount == 0) ? NULL : Connectors;
  List->DriveCount     = Header.DriveCount;
  List->Entries        = (EntryCount == 0) ? NULL : Entries;
  List->DspSlotNums    = (EntryCount == 0) ? NULL : DspSlotNums;
  Offset               = sizeof (Header);
  Next                 = 0;
  for (Index = 0; Index < Header.ConnectorCount; Index++) {
    CopyMem (&Connector, mListFile + Offset, sizeof (Connector));
    Offset                                 += sizeof (Connector);
    Connectors[Index].ConnectorNum          = Connector.ConnectorNum;
    Connectors[Index].EntriesPerConnector   = Connector.EntryCount;
    Connectors[Index].ConnectorType         = Connector.ConnectorType;
    for (Last = Next + Connector.EntryCount; Next < Last; Next++) {
      CopyMem (&Entry, mListFile + Offset, sizeof (Entry));
      Offset                  += sizeof (Entry);
      Entries[Next].Busnum     = Entry.Bus;
      Entries[Next].PciIo      = EntryPort (&Entry);
      Entries[Next].ValidEntry = Entry.Valid;
      DspSlotNums[Next]        = Entry.DspSlotNum;
    }
  }

  mDriveList = List;
  return EFI_SUCCESS;
}

/**
  SwizzleNvmeEntries: what the board file says, in place.

  @retval EFI_SUCCESS            The entries are as the board reorders them.
  @retval EFI_INVALID_PARAMETER  Entries is NULL while Count is not 0.
  @retval others                 The failure the board gives a failing swizzle.
**/
STATIC
EFI_STATUS
EFIAPI
QemuSwizzleNvmeEntries (
  IN     UINTN              Count,
  IN OUT ACTIVE_NVME_ENTRY  *Entries
  )
{
  UINTN              Index;
  ACTIVE_NVME_ENTRY  Swap;

  if (mSwizzle.Mode == BOARD_SWIZZLE_FAIL) {
    return (EFI_STATUS)mSwizzle.FailStatus;
  }

  if ((Entries == NULL) && (Count != 0)) {
    return EFI_INVALID_PARAMETER;
  }

  if (mSwizzle.Mode == BOARD_SWIZZLE_REVERSE) {
    for (Index = 0; Index < Count / 2; Index++) {
      CopyMem (&Swap, &Entries[Index], sizeof (Swap));
      CopyMem (&Entries[Index], &Entries[Count - 1 - Index], sizeof (Swap));
      CopyMem (&Entries[Count - 1 - Index], &Swap, sizeof (Swap));
    }
  } else if ((mSwizzle.Mode == BOARD_SWIZZLE_INVALIDATE_FIRST) && (Count != 0)) {
    Entries[0].ValidEntry = 0;
  }

  return EFI_SUCCESS;
}

/**
  GetNvmeBusSequence: the board's drive list.

  @retval EFI_SUCCESS            *DriveCount and *List written.
  @retval EFI_INVALID_PARAMETER  An OUT pointer is NULL.
  @retval EFI_NOT_FOUND          The board has no drive list; *DriveCount is 0.
  @retval EFI_OUT_OF_RESOURCES   Building the list failed; *DriveCount is 0.
**/
STATIC
EFI_STATUS
EFIAPI
QemuGetNvmeBusSequence (
  OUT UINT8             *DriveCount,
  OUT ACTIVE_NVME_LIST  **List
  )
{
  EFI_STATUS  Status;

  if ((DriveCount == NULL) || (List == NULL)) {
    return EFI_INVALID_PARAMETER;
  }

  *DriveCount = 0;
  if (mDriveList == NULL) {
    Status = BuildDriveList ();
    if (EFI_ERROR (Status)) {
      return Status;
    }
  }

  *DriveCount = mDriveList->DriveCount;
  *List       = mDriveList;
  return EFI_SUCCESS;
}

/**
  GetDpiPortInfo: the record whose first byte is the pass-over count.

  @retval EFI_SUCCESS            *Info points at the record.
  @retval EFI_INVALID_PARAMETER  Info is NULL.
  @retval EFI_NOT_FOUND          The board gives no pass-over count.
**/
STATIC
EFI_STATUS
EFIAPI
QemuGetDpiPortInfo (
  IN  UINTN  Index,
  OUT VOID   **Info
  )
{
  if (Info == NULL) {
    return EFI_INVALID_PARAMETER;
  }

  if (!mPortInfoPresent) {
    return EFI_NOT_FOUND;
  }

  *Info = &mPortInfo;
  return EFI_SUCCESS;
}

DPI_NVME_PROTOCOL  mQemuDpiNvme = {
  NULL,
  NULL,
  QemuSwizzleNvmeEntries,
  QemuGetNvmeBusSequence,
  NULL,
  NULL,
  NULL,
  QemuGetDpiPortInfo
};
