/** @file
  Reading the board-description files through QEMU's fw_cfg: the stand-in
  reads them while it is dispatched, the test driver at ReadyToBoot.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "BoardFiles.h"

extern "C" {
#include <Library/QemuFwCfgLib.h>
}

// Both readers find the file by name, check its size, then select the item and read it whole.
// Sizes start at 0 and are set last, so a failure reports no data.
EFI_STATUS
ReadBoardFile (
  IN  CONST CHAR8  *Name,
  OUT VOID         **Data,
  OUT UINTN        *DataSize
  )
{
  FIRMWARE_CONFIG_ITEM  Item;
  UINTN                 Size;

  *Data     = NULL;
  *DataSize = 0;
  if (RETURN_ERROR (QemuFwCfgFindFile (Name, &Item, &Size))) {
    return EFI_NOT_FOUND;
  }

  // An empty file still succeeds, with NULL data and size 0.
  if (Size != 0) {
    *Data = AllocatePool (Size);
    if (*Data == NULL) {
      return EFI_OUT_OF_RESOURCES;
    }

    QemuFwCfgSelectItem (Item);
    QemuFwCfgReadBytes (Size, *Data);
  }

  *DataSize = Size;
  return EFI_SUCCESS;
}

EFI_STATUS
ReadSmallBoardFile (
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

  // An oversized file is refused, not cut: 9 bytes for an 8-byte buffer leave Buffer untouched.
  if (Size > BufferSize) {
    return EFI_BUFFER_TOO_SMALL;
  }

  QemuFwCfgSelectItem (Item);
  QemuFwCfgReadBytes (Size, Buffer);
  *DataSize = Size;
  return EFI_SUCCESS;
}
