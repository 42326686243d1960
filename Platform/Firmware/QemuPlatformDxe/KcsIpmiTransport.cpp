/** @file
  OskanIpmiTransport over the KCS system interface (IPMI v2.0, section 9) at
  the board's KCS ports. Every wait on the interface is bounded, so a BMC
  that never answers fails the exchange instead of hanging the boot.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "QemuPlatformDxe.h"

//
// KCS interface ports of the board.
//
#define KCS_DATA_PORT     0xCA2
#define KCS_STATUS_PORT   0xCA3
#define KCS_COMMAND_PORT  0xCA3

//
// Status register.
//
#define KCS_STATUS_OBF          BIT0
#define KCS_STATUS_IBF          BIT1
#define KCS_STATUS_STATE_SHIFT  6
#define KCS_STATUS_STATE_MASK   0x3
#define KCS_STATE_IDLE          0x0
#define KCS_STATE_READ          0x1
#define KCS_STATE_WRITE         0x2
#define KCS_STATE_ERROR         0x3

//
// Control codes.
//
#define KCS_CONTROL_GET_STATUS_ABORT  0x60
#define KCS_CONTROL_WRITE_START       0x61
#define KCS_CONTROL_WRITE_END         0x62
#define KCS_CONTROL_READ              0x68

//
// Bounds of one wait for a status bit: polls of KCS_POLL_INTERVAL_US each.
//
#define KCS_POLL_INTERVAL_US  10
#define KCS_WAIT_POLL_LIMIT   200000

//
// Message sizes: NetFn/LUN and command bytes, then data; a response has a
// completion code after them.
//
#define KCS_REQUEST_HEADER_SIZE   2
#define KCS_RESPONSE_HEADER_SIZE  2
#define KCS_MAX_MESSAGE_SIZE      (KCS_RESPONSE_HEADER_SIZE + 1 + MAX_UINT8)
#define IPMI_NETFN_SHIFT          2
#define IPMI_LUN_MASK             0x3
#define IPMI_RESPONSE_NETFN_BIT   0x1
#define IPMI_COMPLETION_CODE_OK   0x00
#define IPMI_COMPLETION_CODE_TIMEOUT  0xC3

/**
  The interface state, bits 7:6 of a status byte.
**/
STATIC
UINT8
KcsState (
  IN UINT8  Status
  )
{
  return (UINT8)((Status >> KCS_STATUS_STATE_SHIFT) & KCS_STATUS_STATE_MASK);
}

/**
  Waits until the status bits in Mask equal Value.

  @param Status  Receives the last status read.
  @retval TRUE   They did within the bound.
**/
STATIC
BOOLEAN
KcsWaitStatus (
  IN  UINT8  Mask,
  IN  UINT8  Value,
  OUT UINT8  *Status
  )
{
  UINTN  Poll;

  for (Poll = 0; Poll < KCS_WAIT_POLL_LIMIT; Poll++) {
    *Status = IoRead8 (KCS_STATUS_PORT);
    if ((*Status & Mask) == Value) {
      return TRUE;
    }

    gBS->Stall (KCS_POLL_INTERVAL_US);
  }

  return FALSE;
}

/**
  Waits for the BMC to take the last byte, then checks that the interface
  is in ExpectedState and drops any stale output byte.

  @retval TRUE  The interface is in ExpectedState.
**/
STATIC
BOOLEAN
KcsWaitInputTaken (
  IN UINT8  ExpectedState
  )
{
  UINT8  Status;

  if (!KcsWaitStatus (KCS_STATUS_IBF, 0, &Status)) {
    return FALSE;
  }

  if (KcsState (Status) != ExpectedState) {
    return FALSE;
  }

  if ((Status & KCS_STATUS_OBF) != 0) {
    IoRead8 (KCS_DATA_PORT);
  }

  return TRUE;
}

/**
  The GET_STATUS/ABORT sequence, bringing the interface back to idle after a
  failed transfer. Best effort: its own failures are not reported.
**/
STATIC
VOID
KcsAbort (
  VOID
  )
{
  UINT8  Status;

  if (!KcsWaitStatus (KCS_STATUS_IBF, 0, &Status)) {
    return;
  }

  IoWrite8 (KCS_COMMAND_PORT, KCS_CONTROL_GET_STATUS_ABORT);
  if (!KcsWaitStatus (KCS_STATUS_IBF, 0, &Status)) {
    return;
  }

  if ((Status & KCS_STATUS_OBF) != 0) {
    IoRead8 (KCS_DATA_PORT);
  }

  IoWrite8 (KCS_DATA_PORT, 0);
  if (!KcsWaitStatus (KCS_STATUS_IBF, 0, &Status) || (KcsState (Status) != KCS_STATE_READ)) {
    return;
  }

  if (KcsWaitStatus (KCS_STATUS_OBF, KCS_STATUS_OBF, &Status)) {
    IoRead8 (KCS_DATA_PORT);
    IoWrite8 (KCS_DATA_PORT, KCS_CONTROL_READ);
    if (KcsWaitStatus (KCS_STATUS_IBF, 0, &Status) && KcsWaitStatus (KCS_STATUS_OBF, KCS_STATUS_OBF, &Status)) {
      IoRead8 (KCS_DATA_PORT);
    }
  }
}

/**
  The write phase: Size bytes of Message, the last one after WRITE_END.

  @retval TRUE  The BMC took every byte.
**/
STATIC
BOOLEAN
KcsWriteMessage (
  IN CONST UINT8  *Message,
  IN UINTN        Size
  )
{
  UINT8  Status;
  UINTN  Index;

  if (!KcsWaitStatus (KCS_STATUS_IBF, 0, &Status)) {
    return FALSE;
  }

  if ((Status & KCS_STATUS_OBF) != 0) {
    IoRead8 (KCS_DATA_PORT);
  }

  IoWrite8 (KCS_COMMAND_PORT, KCS_CONTROL_WRITE_START);
  if (!KcsWaitInputTaken (KCS_STATE_WRITE)) {
    return FALSE;
  }

  for (Index = 0; Index + 1 < Size; Index++) {
    IoWrite8 (KCS_DATA_PORT, Message[Index]);
    if (!KcsWaitInputTaken (KCS_STATE_WRITE)) {
      return FALSE;
    }
  }

  IoWrite8 (KCS_COMMAND_PORT, KCS_CONTROL_WRITE_END);
  if (!KcsWaitInputTaken (KCS_STATE_WRITE)) {
    return FALSE;
  }

  IoWrite8 (KCS_DATA_PORT, Message[Size - 1]);
  return TRUE;
}

/**
  The read phase: the BMC's response into Buffer.

  @param Size  Receives the number of bytes read.
  @retval TRUE The response ended with the interface idle.
**/
STATIC
BOOLEAN
KcsReadMessage (
  OUT UINT8  *Buffer,
  IN  UINTN  BufferSize,
  OUT UINTN  *Size
  )
{
  UINT8  Status;
  UINT8  Byte;

  *Size = 0;
  for ( ; ; ) {
    if (!KcsWaitStatus (KCS_STATUS_IBF, 0, &Status)) {
      return FALSE;
    }

    if ((KcsState (Status) != KCS_STATE_READ) && (KcsState (Status) != KCS_STATE_IDLE)) {
      return FALSE;
    }

    if (!KcsWaitStatus (KCS_STATUS_OBF, KCS_STATUS_OBF, &Status)) {
      return FALSE;
    }

    Byte = IoRead8 (KCS_DATA_PORT);
    if (KcsState (Status) == KCS_STATE_IDLE) {
      return TRUE;
    }

    if (*Size == BufferSize) {
      return FALSE;
    }

    Buffer[(*Size)++] = Byte;
    IoWrite8 (KCS_DATA_PORT, KCS_CONTROL_READ);
  }
}

/**
  Logs a failed exchange, with the completion code when an answer carried
  one, and gives its status back.

  @param Message      The answer read, or NULL.
  @param MessageSize  Its size in bytes.
**/
STATIC
EFI_STATUS
KcsExchangeFailed (
  IN UINT8        NetFn,
  IN UINT8        Command,
  IN EFI_STATUS   Status,
  IN CONST UINT8  *Message OPTIONAL,
  IN UINTN        MessageSize
  )
{
  if ((Message == NULL) || (MessageSize <= KCS_RESPONSE_HEADER_SIZE)) {
    DEBUG ((DEBUG_ERROR, "QemuPlatformDxe: KCS exchange NetFn 0x%x Cmd 0x%x failed: %r\n", NetFn, Command, Status));
  } else {
    DEBUG ((
      DEBUG_ERROR,
      "QemuPlatformDxe: KCS exchange NetFn 0x%x Cmd 0x%x failed: %r, completion code 0x%x\n",
      NetFn,
      Command,
      Status,
      Message[KCS_RESPONSE_HEADER_SIZE]
      ));
  }

  return Status;
}

/**
  SendIpmiCommand: one request and its response over KCS. The response
  buffer receives the completion code and the data after it, and only when
  the BMC answered the request with completion code 0: a failed exchange
  leaves the caller's buffer as it was.

  A BMC that never answers ends in EFI_TIMEOUT by either of two paths: our
  waits run out, or the interface answers for the BMC with the Timeout
  completion code (QEMU's external BMC connection does so 4 s after it
  passed the request on). Our waits are counted in polls and last longer the
  slower the guest runs, so which comes first depends on the load; both give
  the one status.

  @retval EFI_SUCCESS            The BMC answered with completion code 0.
  @retval EFI_INVALID_PARAMETER  A buffer is NULL, or there is nothing to send.
  @retval EFI_DEVICE_ERROR       The BMC answered with another completion code
                                 than 0 or Timeout, or the answer does not
                                 belong to the request.
  @retval EFI_TIMEOUT            The interface stopped responding or failed, or
                                 the answer is the Timeout completion code.
**/
STATIC
EFI_STATUS
EFIAPI
QemuKcsSendIpmiCommand (
  IN     OSKAN_IPMI_TRANSPORT_PROTOCOL  *This,
  IN     UINT8                          NetFn,
  IN     UINT8                          Lun,
  IN     UINT8                          Command,
  IN     UINT8                          *Request,
  IN     UINT8                          RequestSize,
  OUT    UINT8                          *Response,
  IN OUT UINT8                          *ResponseSize
  )
{
  UINT8  Message[KCS_MAX_MESSAGE_SIZE];
  UINTN  MessageSize;
  UINTN  Copy;

  if ((ResponseSize == NULL) || (Response == NULL) || ((Request == NULL) && (RequestSize != 0))) {
    return EFI_INVALID_PARAMETER;
  }

  Message[0] = (UINT8)((NetFn << IPMI_NETFN_SHIFT) | (Lun & IPMI_LUN_MASK));
  Message[1] = Command;
  CopyMem (&Message[KCS_REQUEST_HEADER_SIZE], Request, RequestSize);
  if (!KcsWriteMessage (Message, KCS_REQUEST_HEADER_SIZE + RequestSize) ||
      !KcsReadMessage (Message, sizeof (Message), &MessageSize))
  {
    KcsAbort ();
    return KcsExchangeFailed (NetFn, Command, EFI_TIMEOUT, NULL, 0);
  }

  if ((MessageSize <= KCS_RESPONSE_HEADER_SIZE) ||
      ((Message[0] >> IPMI_NETFN_SHIFT) != (NetFn | IPMI_RESPONSE_NETFN_BIT)) ||
      (Message[1] != Command))
  {
    return KcsExchangeFailed (NetFn, Command, EFI_DEVICE_ERROR, Message, MessageSize);
  }

  if (Message[KCS_RESPONSE_HEADER_SIZE] == IPMI_COMPLETION_CODE_TIMEOUT) {
    return KcsExchangeFailed (NetFn, Command, EFI_TIMEOUT, Message, MessageSize);
  }

  if (Message[KCS_RESPONSE_HEADER_SIZE] != IPMI_COMPLETION_CODE_OK) {
    return KcsExchangeFailed (NetFn, Command, EFI_DEVICE_ERROR, Message, MessageSize);
  }

  Copy = MessageSize - KCS_RESPONSE_HEADER_SIZE;
  if (Copy > *ResponseSize) {
    Copy = *ResponseSize;
  }

  CopyMem (Response, &Message[KCS_RESPONSE_HEADER_SIZE], Copy);
  *ResponseSize = (UINT8)Copy;
  return EFI_SUCCESS;
}

OSKAN_IPMI_TRANSPORT_PROTOCOL  mQemuKcsIpmiTransport = {
  1,
  QemuKcsSendIpmiCommand
};
