/** @file
  The buffer step that every storage-mapping exchange starts with: one
  zero-filled request and one zero-filled response buffer.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Library/IpmiStorageMappingLib.h>

/**
  Allocates zero-filled request and response buffers of the sizes in Info.
  A size of 0 gives a NULL buffer.

  @param Info      The command, with its RequestSize and ResponseSize.
  @param Request   Receives the request buffer.
  @param Response  Receives the response buffer.

  @retval EFI_SUCCESS            Both buffers (or NULL for a size of 0) are handed out.
  @retval EFI_INVALID_PARAMETER  Info, Request or Response is NULL.
  @retval EFI_OUT_OF_RESOURCES   An allocation failed; nothing stays allocated
                                 and both outputs are NULL.
**/
EFI_STATUS
IpmiCmdAllocateBuffers (
  IN  IPMI_OEM_COMMAND_INFO  *Info,
  OUT UINT8                  **Request,
  OUT UINT8                  **Response
  )
{
  UINT8  *RequestBuffer;
  UINT8  *ResponseBuffer;

  if ((Info == NULL) || (Request == NULL) || (Response == NULL)) {
    return EFI_INVALID_PARAMETER;
  }

  RequestBuffer  = NULL;
  ResponseBuffer = NULL;
  if (Info->RequestSize > 0) {
    RequestBuffer = (UINT8 *)AllocateZeroPool (Info->RequestSize);
  }

  if (Info->ResponseSize > 0) {
    ResponseBuffer = (UINT8 *)AllocateZeroPool (Info->ResponseSize);
  }

  if (((Info->RequestSize > 0) && (RequestBuffer == NULL)) ||
      ((Info->ResponseSize > 0) && (ResponseBuffer == NULL)))
  {
    if (RequestBuffer != NULL) {
      FreePool (RequestBuffer);
    }

    if (ResponseBuffer != NULL) {
      FreePool (ResponseBuffer);
    }

    *Request  = NULL;
    *Response = NULL;
    return EFI_OUT_OF_RESOURCES;
  }

  *Request  = RequestBuffer;
  *Response = ResponseBuffer;
  return EFI_SUCCESS;
}
