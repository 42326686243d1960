/** @file
  OSKAN_IPMI_TRANSPORT_PROTOCOL: the platform's IPMI transport to the BMC.
  Member 1 sends one request and waits for its response.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef PROTOCOL_OSKAN_IPMI_TRANSPORT_H_
#define PROTOCOL_OSKAN_IPMI_TRANSPORT_H_

#include <Uefi.h>

#define OSKAN_IPMI_TRANSPORT_PROTOCOL_GUID \
  { 0xD5CEF563, 0x1289, 0x4677, { 0xA5, 0x92, 0xB9, 0xB6, 0x12, 0xB9, 0x44, 0xF9 } }

extern EFI_GUID  gOskanIpmiTransportProtocolGuid;

typedef struct _OSKAN_IPMI_TRANSPORT_PROTOCOL OSKAN_IPMI_TRANSPORT_PROTOCOL;

/**
  Sends one IPMI request to the BMC and waits for its response; the exchange
  is over when the call returns. The bay/slot driver examines no byte of the
  response beyond what the command defines, and only the status tells it
  whether the exchange succeeded.

  @param[in]      This          The transport.
  @param[in]      NetFn         The request's network function.
  @param[in]      Lun           The request's logical unit.
  @param[in]      Command       The request's command.
  @param[in]      Request       The request data, the command's own header
                                included.
  @param[in]      RequestSize   Its length in bytes.
  @param[out]     Response      The response buffer, zero-filled by the caller.
  @param[in, out] ResponseSize  In: the buffer's size in bytes. Out: whatever
                                the transport writes; the driver does not read
                                it back.

  @retval EFI_SUCCESS  The BMC answered; Response holds its bytes.
  @return              A negative status when the exchange failed; Response
                       holds whatever the transport left there.
**/
typedef
EFI_STATUS
(EFIAPI *OSKAN_IPMI_SEND_COMMAND)(
  IN OSKAN_IPMI_TRANSPORT_PROTOCOL  *This,
  IN UINT8                          NetFn,
  IN UINT8                          Lun,
  IN UINT8                          Command,
  IN UINT8                          *Request,
  IN UINT8                          RequestSize,
  OUT UINT8                         *Response,
  IN OUT UINT8                      *ResponseSize
  );

struct _OSKAN_IPMI_TRANSPORT_PROTOCOL {
  UINT64                     Revision;
  OSKAN_IPMI_SEND_COMMAND    SendIpmiCommand;
};

STATIC_ASSERT (OFFSET_OF (OSKAN_IPMI_TRANSPORT_PROTOCOL, SendIpmiCommand) == 1 * 8, "transport member positions");

#endif
