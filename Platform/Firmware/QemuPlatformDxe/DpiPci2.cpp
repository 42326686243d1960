/** @file
  DPI_PCI2_PROTOCOL of the stand-in: the direct-connect table (root ports by
  device path) and the switch table (drive ports by the root port above
  them), both read from board-description files.
**/
#include "QemuPlatformDxe.h"

//
// Host bridges of the board are PNP0A03 devices.
//
#define QEMU_HOST_BRIDGE_HID  EISA_PNP_ID (0x0A03)

STATIC QEMU_DIRECT_PORT_RECORD     mDirectRecords[QEMU_MAX_TABLE_ROWS];
STATIC QEMU_SWITCH_PORT_RECORD     mSwitchRecords[QEMU_MAX_TABLE_ROWS];
STATIC QEMU_ROOT_PORT_DEVICE_PATH  *mDirectPaths[QEMU_MAX_TABLE_ROWS];
STATIC UINT16                      mDirectCount;
STATIC UINT16                      mSwitchCount;

/**
  Fills Path with host bridge RootUid / PCI (Device, Function) / end.
**/
STATIC
VOID
BuildRootPortDevicePath (
  OUT QEMU_ROOT_PORT_DEVICE_PATH     *Path,
  IN  CONST QEMU_DIRECT_PORT_RECORD  *Record
  )
{
  Path->Root.Header.Type    = ACPI_DEVICE_PATH;
  Path->Root.Header.SubType = ACPI_DP;
  SetDevicePathNodeLength (&Path->Root.Header, sizeof (Path->Root));
  Path->Root.HID            = QEMU_HOST_BRIDGE_HID;
  Path->Root.UID            = Record->RootUid;
  Path->Port.Header.Type    = HARDWARE_DEVICE_PATH;
  Path->Port.Header.SubType = HW_PCI_DP;
  SetDevicePathNodeLength (&Path->Port.Header, sizeof (Path->Port));
  Path->Port.Device   = Record->Device;
  Path->Port.Function = Record->Function;
  SetDevicePathEndNode (&Path->End);
}

/**
  Reads one table file; an absent or malformed one leaves the table empty.

  @return  The number of whole records read.
**/
STATIC
UINT16
ReadTable (
  IN  CONST CHAR8  *Name,
  OUT VOID         *Records,
  IN  UINTN        RecordSize
  )
{
  UINTN  DataSize;

  if (EFI_ERROR (ReadBoardItem (Name, Records, RecordSize * QEMU_MAX_TABLE_ROWS, &DataSize)) ||
      ((DataSize % RecordSize) != 0))
  {
    DEBUG ((DEBUG_WARN, "QemuPlatformDxe: %a unusable, table left empty\n", Name));
    return 0;
  }

  return (UINT16)(DataSize / RecordSize);
}

EFI_STATUS
InitializeDpiPci2 (
  VOID
  )
{
  UINT16  Index;

  mDirectCount = ReadTable (QEMU_DIRECT_PORTS_ITEM, mDirectRecords, sizeof (mDirectRecords[0]));
  mSwitchCount = ReadTable (QEMU_SWITCH_PORTS_ITEM, mSwitchRecords, sizeof (mSwitchRecords[0]));

  //
  // The paths are pool, not static: the bay/slot driver may rewrite the
  // host-bridge HID of a path in place.
  //
  for (Index = 0; Index < mDirectCount; Index++) {
    mDirectPaths[Index] = (QEMU_ROOT_PORT_DEVICE_PATH *)AllocateZeroPool (sizeof (QEMU_ROOT_PORT_DEVICE_PATH));
    if (mDirectPaths[Index] == NULL) {
      return EFI_OUT_OF_RESOURCES;
    }

    BuildRootPortDevicePath (mDirectPaths[Index], &mDirectRecords[Index]);
  }

  DEBUG ((DEBUG_INFO, "QemuPlatformDxe: %d direct-connect and %d switch entries\n", mDirectCount, mSwitchCount));
  return EFI_SUCCESS;
}

/**
  What both table functions do first: write the count, and check that entry
  Index may be filled when an entry is asked for.

  @retval EFI_SUCCESS            *Count written; Index is valid or no entry is asked for.
  @retval EFI_INVALID_PARAMETER  Count is NULL.
  @retval EFI_NOT_FOUND          An entry is asked for and Index is not below TableCount.
**/
STATIC
EFI_STATUS
AnswerCount (
  IN  UINT16  Index,
  IN  VOID    *Entry,
  OUT UINT16  *Count,
  IN  UINT16  TableCount
  )
{
  if (Count == NULL) {
    return EFI_INVALID_PARAMETER;
  }

  *Count = TableCount;
  if ((Entry != NULL) && (Index >= TableCount)) {
    return EFI_NOT_FOUND;
  }

  return EFI_SUCCESS;
}

/**
  GetDirectPortEntry: the count, or entry Index of the direct-connect table.

  @retval EFI_SUCCESS            *Count written; entry filled if asked for.
  @retval EFI_INVALID_PARAMETER  Count is NULL.
  @retval EFI_NOT_FOUND          Index is not below the count.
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

  Status = AnswerCount (Index, Entry, Count, mDirectCount);
  if (EFI_ERROR (Status) || (Entry == NULL)) {
    return Status;
  }

  ZeroMem (Entry, sizeof (*Entry));
  Entry->LocationType = mDirectRecords[Index].LocationType;
  Entry->DevicePath   = &mDirectPaths[Index]->Root.Header;
  Entry->Bay          = mDirectRecords[Index].Bay;
  Entry->Slot         = mDirectRecords[Index].Slot;
  return EFI_SUCCESS;
}

/**
  GetSwitchPortEntry: the count, or entry Index of the switch table.

  @retval EFI_SUCCESS            *Count written; entry filled if asked for.
  @retval EFI_INVALID_PARAMETER  Count is NULL.
  @retval EFI_NOT_FOUND          Index is not below the count.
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
  EFI_STATUS                     Status;
  CONST QEMU_SWITCH_PORT_RECORD  *Record;

  Status = AnswerCount (Index, Entry, Count, mSwitchCount);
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
