/** @file
  The three storage-mapping requests of the OEM command (NetFn 0x30, command
  0xD5): each puts the caller's payload behind the 6-byte header and sends it
  through the platform's IPMI transport. The builders know nothing of maps,
  lists or bays, and log nothing: their callers report failures.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Library/IpmiStorageMappingLib.h>

//
// What one sub-command puts on the wire.
//
typedef struct {
  UINT8    Operation;
  UINT8    SubCommand;
  UINT8    Length;       ///< the header's Length byte
  UINT8    PayloadSize;  ///< bytes copied from the caller's payload
  UINT8    RequestSize;
  UINT8    ResponseSize;
} STORAGE_MAPPING_REQUEST_FORM;

//
// The wire form of each sub-command.
//
STATIC CONST STORAGE_MAPPING_REQUEST_FORM  mSetDriveMapQueryForm = {
  STORAGE_MAPPING_OPERATION_SET,
  SUBCMD_SET_DRIVE_MAP_QUERY,
  SET_DRIVE_MAP_QUERY_LENGTH,
  SET_DRIVE_MAP_QUERY_LENGTH,
  SET_DRIVE_MAP_QUERY_REQUEST_SIZE,
  SET_DRIVE_MAP_QUERY_RESPONSE_SIZE
};

STATIC CONST STORAGE_MAPPING_REQUEST_FORM  mGetSystemStorageMappingForm = {
  STORAGE_MAPPING_OPERATION_GET,
  SUBCMD_GET_SYSTEM_STORAGE_MAPPING,
  GET_SYSTEM_STORAGE_MAPPING_LENGTH,
  GET_SYSTEM_STORAGE_MAPPING_PAYLOAD_SIZE,
  GET_SYSTEM_STORAGE_MAPPING_REQUEST_SIZE,
  GET_SYSTEM_STORAGE_MAPPING_RESPONSE_SIZE
};

STATIC CONST STORAGE_MAPPING_REQUEST_FORM  mSetDriveSlotBusMapForm = {
  STORAGE_MAPPING_OPERATION_SET,
  SUBCMD_SET_DRIVE_SLOT_BUS_MAP,
  SET_DRIVE_SLOT_BUS_MAP_LENGTH,
  SET_DRIVE_SLOT_BUS_MAP_LENGTH,
  SET_DRIVE_SLOT_BUS_MAP_REQUEST_SIZE,
  SET_DRIVE_SLOT_BUS_MAP_RESPONSE_SIZE
};

/**
  Builds one request of the given form around Data and sends it.

  @param Transport  The IPMI transport.
  @param Form       Header bytes and sizes of the sub-command.
  @param Data       The payload; Form->PayloadSize bytes are copied.
  @param Response   Receives the response buffer, or NULL when none is handed out.

  @retval EFI_INVALID_PARAMETER  Transport, Data or Response is NULL.
  @retval EFI_OUT_OF_RESOURCES   No buffers; nothing sent.
  @return                        Otherwise the transport's status; *Response
                                 then holds the response buffer.
**/
STATIC
EFI_STATUS
SendStorageMappingRequest (
  IN  OSKAN_IPMI_TRANSPORT_PROTOCOL       *Transport,
  IN  CONST STORAGE_MAPPING_REQUEST_FORM  *Form,
  IN  CONST VOID                          *Data,
  OUT UINT8                               **Response
  )
{
  EFI_STATUS              Status;
  IPMI_OEM_COMMAND_INFO   Info;
  UINT8                   *Request;
  STORAGE_MAPPING_HEADER  *Header;
  UINT8                   ResponseSize;

  Info.NetFn        = IPMI_NETFN_OEM_STORAGE;
  Info.Lun          = IPMI_OEM_STORAGE_LUN;
  Info.Command      = IPMI_CMD_OEM_STORAGE_MAPPING;
  Info.RequestSize  = Form->RequestSize;
  Info.ResponseSize = Form->ResponseSize;

  if (Response == NULL) {
    return EFI_INVALID_PARAMETER;
  }

  *Response = NULL;
  if ((Transport == NULL) || (Data == NULL)) {
    return EFI_INVALID_PARAMETER;
  }

  Status = IpmiCmdAllocateBuffers (&Info, &Request, Response);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  Header              = (STORAGE_MAPPING_HEADER *)Request;
  Header->Operation   = Form->Operation;
  Header->SubCommand  = Form->SubCommand;
  Header->Length      = Form->Length;
  Header->Reserved[0] = 0;
  Header->Reserved[1] = 0;
  Header->Reserved[2] = 0;
  CopyMem (Request + sizeof (STORAGE_MAPPING_HEADER), Data, Form->PayloadSize);

  ResponseSize = Info.ResponseSize;
  Status       = Transport->SendIpmiCommand (
                              Transport,
                              Info.NetFn,
                              Info.Lun,
                              Info.Command,
                              Request,
                              Info.RequestSize,
                              *Response,
                              &ResponseSize
                              );

  FreePool (Request);
  return Status;
}

/**
  Sends Set Drive Map Query (0x35): the drive buses of one connector.

  @param Transport  The IPMI transport.
  @param Data       The 30-byte payload.
  @param Response   Receives the 35-byte response buffer; the caller frees it.

  @retval EFI_INVALID_PARAMETER  Transport or Data is NULL; *Response is NULL.
  @retval EFI_OUT_OF_RESOURCES   No buffers; nothing sent; *Response is NULL.
  @return                        Otherwise the transport's status.
**/
EFI_STATUS
IpmiCmdSetDriveMappingQuery (
  IN  OSKAN_IPMI_TRANSPORT_PROTOCOL  *Transport,
  IN  SET_DRIVE_MAP_QUERY_DATA       *Data,
  OUT UINT8                          **Response
  )
{
  return SendStorageMappingRequest (Transport, &mSetDriveMapQueryForm, Data, Response);
}

/**
  Sends Get System Storage Mapping (0x37): asks the bay and slot of one bus.
  The header's Length is 6 although 2 payload bytes follow it.

  @param Transport  The IPMI transport.
  @param Data       The 2-byte payload.
  @param Response   Receives the 11-byte response buffer (bay at byte 7, slot
                    at byte 8); the caller frees it.

  @retval EFI_INVALID_PARAMETER  Transport or Data is NULL; *Response is NULL.
  @retval EFI_OUT_OF_RESOURCES   No buffers; nothing sent; *Response is NULL.
  @return                        Otherwise the transport's status.
**/
EFI_STATUS
IpmiCmdGetSystemStorageMapping (
  IN  OSKAN_IPMI_TRANSPORT_PROTOCOL    *Transport,
  IN  GET_SYSTEM_STORAGE_MAPPING_DATA  *Data,
  OUT UINT8                            **Response
  )
{
  return SendStorageMappingRequest (Transport, &mGetSystemStorageMappingForm, Data, Response);
}

/**
  Sends Set Drive Slot Bus Map (0x54): the (bus, slot) pairs of one bay.

  @param Transport  The IPMI transport.
  @param Data       The 53-byte payload.
  @param Response   Receives the 7-byte response buffer; the caller frees it.

  @retval EFI_INVALID_PARAMETER  Transport or Data is NULL; *Response is NULL.
  @retval EFI_OUT_OF_RESOURCES   No buffers; nothing sent; *Response is NULL.
  @return                        Otherwise the transport's status.
**/
EFI_STATUS
IpmiCmdSetDriveSlotBusMappingCommand (
  IN  OSKAN_IPMI_TRANSPORT_PROTOCOL  *Transport,
  IN  SET_DRIVE_SLOT_BUS_MAP_DATA    *Data,
  OUT UINT8                          **Response
  )
{
  return SendStorageMappingRequest (Transport, &mSetDriveSlotBusMapForm, Data, Response);
}
