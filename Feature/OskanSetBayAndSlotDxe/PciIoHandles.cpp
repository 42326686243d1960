/** @file
  The search for every PCI I/O handle that the port walks start from.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "OskanSetBayAndSlotDxe.h"

/**
  Locates every handle carrying EFI_PCI_IO_PROTOCOL, in handle-buffer order.

  @param[out] HandleCount   The number of handles.
  @param[out] HandleBuffer  The handles; the caller frees the buffer.

  @retval EFI_SUCCESS    At least one handle was found.
  @retval EFI_NOT_FOUND  The search found no handle; nothing is handed out.
  @retval others         The search's failure.
**/
EFI_STATUS
LocatePciIoHandles (
  OUT UINTN       *HandleCount,
  OUT EFI_HANDLE  **HandleBuffer
  )
{
  EFI_STATUS  Status;

  *HandleCount  = 0;
  *HandleBuffer = NULL;
  Status        = gBS->LocateHandleBuffer (ByProtocol, &gEfiPciIoProtocolGuid, NULL, HandleCount, HandleBuffer);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  if (*HandleCount == 0) {
    if (*HandleBuffer != NULL) {
      FreePool (*HandleBuffer);
      *HandleBuffer = NULL;
    }

    return EFI_NOT_FOUND;
  }

  return EFI_SUCCESS;
}
