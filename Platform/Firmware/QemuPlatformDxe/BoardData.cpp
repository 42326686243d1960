/** @file
  Access to the board-description files that a test run hands to QEMU with
  -fw_cfg name=opt/oskan/...,file=...; the stand-in reads them while it is
  dispatched, long before a shell could run.
**/
#include "QemuPlatformDxe.h"

EFI_STATUS
ReadBoardItem (
  IN  CONST CHAR8  *Name,
  OUT VOID         *Buffer,
  IN  UINTN        BufferSize,
  OUT UINTN        *DataSize
  )
{
  FIRMWARE_CONFIG_ITEM  Item;
  UINTN                 Size;

  *DataSize = 0;
  if (RETURN_ERROR (QemuFwCfgFindFile (Name, &Item, &Size))) {
    return EFI_NOT_FOUND;
  }

  if (Size > BufferSize) {
    return EFI_BUFFER_TOO_SMALL;
  }

  QemuFwCfgSelectItem (Item);
  QemuFwCfgReadBytes (Size, Buffer);
  *DataSize = Size;
  return EFI_SUCCESS;
}
