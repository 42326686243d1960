/** @file
  The exchanges with the BMC as the driver makes them: SendIpmiCommand of
  the IPMI transport is wrapped while the steps run, and every exchange is
  printed with its envelope and status, the request, and the whole response
  buffer the driver offered as the transport leaves it.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "BaySlotTestDxe.h"

STATIC OSKAN_IPMI_TRANSPORT_PROTOCOL  *mTransport;
STATIC OSKAN_IPMI_SEND_COMMAND        mOriginalSend;

/**
  SendIpmiCommand wrapper: the exchange, then its lines.
**/
STATIC
EFI_STATUS
EFIAPI
WatchedSendIpmiCommand (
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
  EFI_STATUS  Status;
  UINT8       Offered;

  Offered = (ResponseSize != NULL) ? *ResponseSize : 0;
  Status  = mOriginalSend (This, NetFn, Lun, Command, Request, RequestSize, Response, ResponseSize);
  DEBUG ((DEBUG_INFO, "%a ipmi netfn=0x%x lun=0x%x cmd=0x%x status=0x%lx\n", RESULT_TAG, NetFn, Lun, Command, Status));
  PrintHexLine ("ipmi-request", Request, (Request != NULL) ? RequestSize : 0);
  PrintHexLine ("ipmi-response", Response, (Response != NULL) ? Offered : 0);
  return Status;
}

VOID
StartIpmiWatch (
  VOID
  )
{
  if (EFI_ERROR (gBS->LocateProtocol (&gOskanIpmiTransportProtocolGuid, NULL, (VOID **)&mTransport))) {
    mTransport = NULL;
    return;
  }

  mOriginalSend               = mTransport->SendIpmiCommand;
  mTransport->SendIpmiCommand = WatchedSendIpmiCommand;
}

VOID
StopIpmiWatch (
  VOID
  )
{
  if (mTransport != NULL) {
    mTransport->SendIpmiCommand = mOriginalSend;
  }
}
