/** @file
  OSKAN_IPMI_TRANSPORT_PROTOCOL: the platform's IPMI transport to the BMC.
  Member 1 sends one request and waits for its response.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef PROTOCOL_OSKAN_IPMI_TRANSPORT_H_
#define PROTOCOL_OSKAN_IPMI_TRANSPORT_H_

#include <Uefi.h>

extern EFI_GUID  gOskanIpmiTransportProtocolGuid;

typedef struct _OSKAN_IPMI_TRANSPORT_PROTOCOL OSKAN_IPMI_TRANSPORT_PROTOCOL;

/**
  @param This          The transport.
  @param NetFn, Lun, Command  The IPMI envelope.
  @param Request       The whole request, header included.
  @param RequestSize   Its length in bytes.
  @param Response      The response buffer.
  @param ResponseSize  In: the buffer's size. Out: whatever the transport writes.
  @return              A negative status when the exchange failed.
**/
typedef EFI_STATUS (EFIAPI *OSKAN_IPMI_SEND_COMMAND)(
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
