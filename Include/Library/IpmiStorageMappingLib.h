/** @file
  IpmiStorageMappingLib: the OEM storage-mapping command (NetFn 0x30,
  command 0xD5) and its three sub-commands, built byte for byte and sent
  through OSKAN_IPMI_TRANSPORT_PROTOCOL.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef IPMI_STORAGE_MAPPING_LIB_H_
#define IPMI_STORAGE_MAPPING_LIB_H_

#include <OskanUefi.h>

#ifdef __cplusplus
extern "C" {
#endif

#define IPMI_NETFN_OEM_STORAGE        0x30
#define IPMI_OEM_STORAGE_LUN          0x00
#define IPMI_CMD_OEM_STORAGE_MAPPING  0xD5

#define SUBCMD_SET_DRIVE_MAP_QUERY         0x35
#define SUBCMD_GET_SYSTEM_STORAGE_MAPPING  0x37
#define SUBCMD_SET_DRIVE_SLOT_BUS_MAP      0x54

#define STORAGE_MAPPING_OPERATION_SET  0
#define STORAGE_MAPPING_OPERATION_GET  1

#define MAX_DSP_PER_CONNECTOR       12
#define MAX_DRIVES_PER_BAY_MESSAGE  24

//
// Request and response lengths per sub-command.
//
#define SET_DRIVE_MAP_QUERY_LENGTH            30
#define SET_DRIVE_MAP_QUERY_REQUEST_SIZE      36
#define SET_DRIVE_MAP_QUERY_RESPONSE_SIZE     35
#define SET_DRIVE_SLOT_BUS_MAP_LENGTH         53
#define SET_DRIVE_SLOT_BUS_MAP_REQUEST_SIZE   59
#define SET_DRIVE_SLOT_BUS_MAP_RESPONSE_SIZE  7
#define GET_SYSTEM_STORAGE_MAPPING_LENGTH         6
#define GET_SYSTEM_STORAGE_MAPPING_PAYLOAD_SIZE   2
#define GET_SYSTEM_STORAGE_MAPPING_REQUEST_SIZE   8
#define GET_SYSTEM_STORAGE_MAPPING_RESPONSE_SIZE  11

//
// Bytes of the Get System Storage Mapping response that carry the answer.
//
#define GET_SYSTEM_STORAGE_MAPPING_RESPONSE_BAY_OFFSET   7
#define GET_SYSTEM_STORAGE_MAPPING_RESPONSE_SLOT_OFFSET  8

typedef struct {
  UINT8    NetFn;
  UINT8    Lun;
  UINT8    Command;
  UINT8    RequestSize;
  UINT8    ResponseSize;
} IPMI_OEM_COMMAND_INFO;

#pragma pack(1)

typedef struct {
  UINT8    Operation;
  UINT8    SubCommand;
  UINT8    Length;
  UINT8    Reserved[3];
} STORAGE_MAPPING_HEADER;

typedef struct {
  UINT8    ValidEntry;
  UINT8    Busnum;
} SET_DRIVE_MAP_QUERY_DRIVE;

typedef struct {
  UINT16                       PayloadSize;
  UINT8                        ConnectorNum  : 7;
  UINT8                        ConnectorType : 1;
  SET_DRIVE_MAP_QUERY_DRIVE    Drive[MAX_DSP_PER_CONNECTOR];
  UINT8                        Reserved[3];
} SET_DRIVE_MAP_QUERY_DATA;

typedef struct {
  UINT8    Bus;
  UINT8    Slot  : 7;
  UINT8    Valid : 1;
} SET_DRIVE_SLOT_BUS_MAP_DRIVE;

typedef struct {
  UINT16                          PayloadSize;
  UINT8                           Bay;
  SET_DRIVE_SLOT_BUS_MAP_DRIVE    Drive[MAX_DRIVES_PER_BAY_MESSAGE];
  UINT8                           Reserved[2];
} SET_DRIVE_SLOT_BUS_MAP_DATA;

typedef struct {
  UINT8    Busnum;
  UINT8    Reserved;
} GET_SYSTEM_STORAGE_MAPPING_DATA;

#pragma pack()

STATIC_ASSERT (sizeof (STORAGE_MAPPING_HEADER) == 6, "STORAGE_MAPPING_HEADER layout");
STATIC_ASSERT (OFFSET_OF (STORAGE_MAPPING_HEADER, SubCommand) == 1, "STORAGE_MAPPING_HEADER layout");
STATIC_ASSERT (OFFSET_OF (STORAGE_MAPPING_HEADER, Length) == 2, "STORAGE_MAPPING_HEADER layout");
STATIC_ASSERT (OFFSET_OF (STORAGE_MAPPING_HEADER, Reserved) == 3, "STORAGE_MAPPING_HEADER layout");
STATIC_ASSERT (sizeof (SET_DRIVE_MAP_QUERY_DATA) == SET_DRIVE_MAP_QUERY_LENGTH, "SET_DRIVE_MAP_QUERY_DATA layout");
STATIC_ASSERT (OFFSET_OF (SET_DRIVE_MAP_QUERY_DATA, Drive) == 3, "SET_DRIVE_MAP_QUERY_DATA layout");
STATIC_ASSERT (OFFSET_OF (SET_DRIVE_MAP_QUERY_DATA, Reserved) == 27, "SET_DRIVE_MAP_QUERY_DATA layout");
STATIC_ASSERT (sizeof (SET_DRIVE_SLOT_BUS_MAP_DATA) == SET_DRIVE_SLOT_BUS_MAP_LENGTH, "SET_DRIVE_SLOT_BUS_MAP_DATA layout");
STATIC_ASSERT (OFFSET_OF (SET_DRIVE_SLOT_BUS_MAP_DATA, Bay) == 2, "SET_DRIVE_SLOT_BUS_MAP_DATA layout");
STATIC_ASSERT (OFFSET_OF (SET_DRIVE_SLOT_BUS_MAP_DATA, Drive) == 3, "SET_DRIVE_SLOT_BUS_MAP_DATA layout");
STATIC_ASSERT (OFFSET_OF (SET_DRIVE_SLOT_BUS_MAP_DATA, Reserved) == 51, "SET_DRIVE_SLOT_BUS_MAP_DATA layout");
STATIC_ASSERT (sizeof (GET_SYSTEM_STORAGE_MAPPING_DATA) == GET_SYSTEM_STORAGE_MAPPING_PAYLOAD_SIZE, "GET_SYSTEM_STORAGE_MAPPING_DATA layout");
STATIC_ASSERT (sizeof (STORAGE_MAPPING_HEADER) + SET_DRIVE_MAP_QUERY_LENGTH == SET_DRIVE_MAP_QUERY_REQUEST_SIZE, "0x35 request size");
STATIC_ASSERT (sizeof (STORAGE_MAPPING_HEADER) + SET_DRIVE_SLOT_BUS_MAP_LENGTH == SET_DRIVE_SLOT_BUS_MAP_REQUEST_SIZE, "0x54 request size");
STATIC_ASSERT (sizeof (STORAGE_MAPPING_HEADER) + GET_SYSTEM_STORAGE_MAPPING_PAYLOAD_SIZE == GET_SYSTEM_STORAGE_MAPPING_REQUEST_SIZE, "0x37 request size");

/**
  Allocates zero-filled request and response buffers of the sizes in Info
  (a size of 0 gives NULL).

  @param Info      The command, with its RequestSize and ResponseSize.
  @param Request   Receives the request buffer.
  @param Response  Receives the response buffer.

  @retval EFI_OUT_OF_RESOURCES  Either allocation failed; nothing stays allocated.
**/
EFI_STATUS
IpmiCmdAllocateBuffers (
  IN  IPMI_OEM_COMMAND_INFO  *Info,
  OUT UINT8                  **Request,
  OUT UINT8                  **Response
  );

/**
  Sends Set Drive Map Query (0x35). The response buffer goes to the caller,
  who frees it.

  @param Transport  The IPMI transport.
  @param Data       The 30-byte payload.
  @param Response   Receives the 35-byte response buffer; the caller frees it.

  @retval EFI_INVALID_PARAMETER  Transport or Data is NULL.
  @retval EFI_OUT_OF_RESOURCES   No buffers; nothing sent.
  @return                        Otherwise the transport's status.
**/
EFI_STATUS
IpmiCmdSetDriveMappingQuery (
  IN  OSKAN_IPMI_TRANSPORT_PROTOCOL  *Transport,
  IN  SET_DRIVE_MAP_QUERY_DATA       *Data,
  OUT UINT8                          **Response
  );

/**
  Sends Get System Storage Mapping (0x37); as IpmiCmdSetDriveMappingQuery.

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
  );

/**
  Sends Set Drive Slot Bus Map (0x54); as IpmiCmdSetDriveMappingQuery.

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
  );

#ifdef __cplusplus
}
#endif

#endif
