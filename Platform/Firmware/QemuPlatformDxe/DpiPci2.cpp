/** @file
  DPI_PCI2_PROTOCOL of the stand-in: the direct-connect table (ports by
  device path) and the switch table (drive ports by the root port above
  them), both read from board-description files. A table whose file is
  absent is absent: its count call fails with a count of 0.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "QemuPlatformDxe.h"

//
// One table: its entries, or none when the board has no such table.
//
typedef struct {
  BOOLEAN    Present;
  UINT16     Count;
} STAND_IN_TABLE;

STATIC STAND_IN_TABLE            mDirectTable;
STATIC STAND_IN_TABLE            mSwitchTable;
STATIC BOARD_DIRECT_PORT_RECORD  *mDirectRecords;
STATIC EFI_DEVICE_PATH_PROTOCOL  **mDirectPaths;
STATIC BOARD_SWITCH_PORT_RECORD  *mSwitchRecords;

/**
  Splits the direct-connect file into its records and device paths. Each
  path is a pool copy of its own, since the bay/slot driver may rewrite the
  host-bridge HID of a path in place.

  @retval EFI_SUCCESS           The table holds the file's entries; a file
                                whose last record is cut short keeps the
                                entries before it.
  @retval EFI_OUT_OF_RESOURCES  No pool for the table.
**/
STATIC
EFI_STATUS
SplitDirectFile (
  IN CONST UINT8  *Data,
  IN UINTN        DataSize
  )
{
  UINTN                     Offset;
  UINTN                     Count;
  BOARD_DIRECT_PORT_RECORD  Record;

  Count = 0;
  for (Offset = 0; (Offset + sizeof (Record) <= DataSize) && (Count < MAX_UINT16); Offset += sizeof (Record) + Record.PathSize) {
    CopyMem (&Record, Data + Offset, sizeof (Record));
    Count++;
  }

  if (Count == 0) {
    return EFI_SUCCESS;
  }

  mDirectRecords = (BOARD_DIRECT_PORT_RECORD *)AllocateZeroPool (Count * sizeof (*mDirectRecords));
  mDirectPaths   = (EFI_DEVICE_PATH_PROTOCOL **)AllocateZeroPool (Count * sizeof (*mDirectPaths));
  if ((mDirectRecords == NULL) || (mDirectPaths == NULL)) {
    return EFI_OUT_OF_RESOURCES;
  }

  mDirectTable.Count = 0;
  for (Offset = 0; mDirectTable.Count < Count; Offset += sizeof (Record) + Record.PathSize) {
    CopyMem (&Record, Data + Offset, sizeof (Record));
    if (Offset + sizeof (Record) + Record.PathSize > DataSize) {
      break;
    }

    if (Record.PathSize != 0) {
      mDirectPaths[mDirectTable.Count] = (EFI_DEVICE_PATH_PROTOCOL *)AllocateCopyPool (Record.PathSize, Data + Offset + sizeof (Record));
      if (mDirectPaths[mDirectTable.Count] == NULL) {
        return EFI_OUT_OF_RESOURCES;
      }
    }

    mDirectRecords[mDirectTable.Count++] = Record;
  }

  return EFI_SUCCESS;
}

EFI_STATUS
InitializeDpiPci2 (
  VOID
  )
{
  EFI_STATUS  Status;
  UINT8       *Data;
  UINTN       DataSize;

  Status = ReadBoardFile (BOARD_FILE_DIRECT_PORTS, (VOID **)&Data, &DataSize);
  if (Status == EFI_OUT_OF_RESOURCES) {
    return Status;
  }

  if (!EFI_ERROR (Status)) {
    mDirectTable.Present = TRUE;
    Status               = SplitDirectFile (Data, DataSize);
    if (Data != NULL) {
      FreePool (Data);
    }

    if (EFI_ERROR (Status)) {
      return Status;
    }
  }

  Status = ReadBoardFile (BOARD_FILE_SWITCH_PORTS, (VOID **)&mSwitchRecords, &DataSize);
  if (Status == EFI_OUT_OF_RESOURCES) {
    return Status;
  }

  mSwitchTable.Present = (BOOLEAN) !EFI_ERROR (Status);
  mSwitchTable.Count   = (UINT16)MIN (DataSize / sizeof (BOARD_SWITCH_PORT_RECORD), MAX_UINT16);
  DEBUG ((DEBUG_INFO, "QemuPlatformDxe: %d direct-connect and %d switch entries\n", mDirectTable.Count, mSwitchTable.Count));
  return EFI_SUCCESS;
}

/**
  What both table functions do first: write the count, and check that entry
  Index may be filled when an entry is asked for.

  @retval EFI_SUCCESS            *Count written; Index is valid or no entry is asked for.
  @retval EFI_INVALID_PARAMETER  Count is NULL, or an entry is asked for and
                                 Index is not below the count.
  @retval EFI_NOT_FOUND          The board has no such table; *Count is 0.
**/
STATIC
EFI_STATUS
AnswerCount (
  IN  CONST STAND_IN_TABLE  *Table,
  IN  UINT16                Index,
  IN  VOID                  *Entry,
  OUT UINT16                *Count
  )
{
  if (Count == NULL) {
    return EFI_INVALID_PARAMETER;
  }

  if (!Table->Present) {
    *Count = 0;
    return EFI_NOT_FOUND;
  }

  *Count = Table->Count;
  if ((Entry != NULL) && (Index >= Table->Count)) {
    return EFI_INVALID_PARAMETER;
  }

  return EFI_SUCCESS;
}

/**
  GetDirectPortEntry: the count, or entry Index of the direct-connect table.

  @retval EFI_SUCCESS            *Count written; entry filled if asked for.
  @retval EFI_INVALID_PARAMETER  Count is NULL, or Index is not below the count.
  @retval EFI_NOT_FOUND          The board has no direct-connect table.
**/
STATIC
EFI_STATUS
EFIAPI
QemuGetDirectPortEntry (
  IN  DPI_PCI2_PROTOCOL      *This,
  IN  UINT16                 Index,
  OUT DPI_DIRECT_PORT_ENTRY  *Entry,
  OUT UINT16                 *Count
  )
{
  EFI_STATUS  Status;

  Status = AnswerCount (&mDirectTable, Index, Entry, Count);
  if (EFI_ERROR (Status) || (Entry == NULL)) {
    return Status;
  }

  ZeroMem (Entry, sizeof (*Entry));
  Entry->LocationType = mDirectRecords[Index].LocationType;
  Entry->DevicePath   = mDirectPaths[Index];
  Entry->Bay          = mDirectRecords[Index].Bay;
  Entry->Slot         = mDirectRecords[Index].Slot;
  return EFI_SUCCESS;
}

/**
  GetSwitchPortEntry: the count, or entry Index of the switch table.

  @retval EFI_SUCCESS            *Count written; entry filled if asked for.
  @retval EFI_INVALID_PARAMETER  Count is NULL, or Index is not below the count.
  @retval EFI_NOT_FOUND          The board has no switch table.
**/
STATIC
EFI_STATUS
EFIAPI
QemuGetSwitchPortEntry (
  IN  DPI_PCI2_PROTOCOL      *This,
  IN  UINT16                 Index,
  OUT DPI_SWITCH_PORT_ENTRY  *Entry,
  OUT UINT16                 *Count
  )
{
  EFI_STATUS                      Status;
  CONST BOARD_SWITCH_PORT_RECORD  *Record;

  Status = AnswerCount (&mSwitchTable, Index, Entry, Count);
  if (EFI_ERROR (Status) || (Entry == NULL)) {
    return Status;
  }

  Record = &mSwitchRecords[Index];
  ZeroMem (Entry, sizeof (*Entry));
  Entry->LocationId       = Record->LocationId;
  Entry->Index            = Record->Index;
  Entry->RootPortSegment  = Record->RootPortSegment;
  Entry->RootPortBus      = Record->RootPortBus;
  Entry->RootPortDevice   = Record->RootPortDevice;
  Entry->RootPortFunction = Record->RootPortFunction;
  Entry->Bay              = Record->Bay;
  Entry->Slot             = Record->Slot;
  return EFI_SUCCESS;
}

DPI_PCI2_PROTOCOL  mQemuDpiPci2 = {
  NULL,
  QemuGetDirectPortEntry,
  NULL,
  NULL,
  NULL,
  NULL,
  NULL,
  NULL,
  QemuGetSwitchPortEntry
};
