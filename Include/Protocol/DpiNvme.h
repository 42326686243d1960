/** @file
  DPI_NVME_PROTOCOL: the platform's own view of its NVMe drive ports, and the
  ACTIVE_NVME_LIST layout that both this protocol and the bay/slot driver
  produce. Members are called by position; none takes an interface pointer.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef PROTOCOL_DPI_NVME_H_
#define PROTOCOL_DPI_NVME_H_

#include <Uefi.h>
#include <Protocol/PciIo.h>

#define DPI_NVME_PROTOCOL_GUID \
  { 0x3B94B5F4, 0xF26F, 0x4672, { 0x9E, 0x1D, 0x04, 0x79, 0x04, 0x2D, 0x5A, 0x0E } }

extern EFI_GUID  gDpiNvmeProtocolGuid;

#pragma pack(1)

typedef struct {
  UINT8                  Busnum;      ///< the drive's bus (the port's secondary bus)
  EFI_PCI_IO_PROTOCOL    *PciIo;      ///< the port above the drive; may be NULL
  UINT8                  ValidEntry;  ///< 0: passed over
} ACTIVE_NVME_ENTRY;

typedef struct {
  UINT8     ConnectorNum;
  UINT8     EntriesPerConnector;
  UINT8     ConnectorType;
  UINT64    ConnectorContext;
} ACTIVE_NVME_CONNECTOR;

typedef struct {
  UINT8                    ConnectorCount;
  ACTIVE_NVME_CONNECTOR    *Connectors;
  UINT8                    DriveCount;
  ACTIVE_NVME_ENTRY        *Entries;
  UINT8                    *DspSlotNums;
} ACTIVE_NVME_LIST;

#pragma pack()

STATIC_ASSERT (sizeof (ACTIVE_NVME_ENTRY) == 10, "ACTIVE_NVME_ENTRY layout");
STATIC_ASSERT (OFFSET_OF (ACTIVE_NVME_ENTRY, Busnum) == 0, "ACTIVE_NVME_ENTRY layout");
STATIC_ASSERT (OFFSET_OF (ACTIVE_NVME_ENTRY, PciIo) == 1, "ACTIVE_NVME_ENTRY layout");
STATIC_ASSERT (OFFSET_OF (ACTIVE_NVME_ENTRY, ValidEntry) == 9, "ACTIVE_NVME_ENTRY layout");
STATIC_ASSERT (sizeof (ACTIVE_NVME_CONNECTOR) == 11, "ACTIVE_NVME_CONNECTOR layout");
STATIC_ASSERT (OFFSET_OF (ACTIVE_NVME_CONNECTOR, ConnectorNum) == 0, "ACTIVE_NVME_CONNECTOR layout");
STATIC_ASSERT (OFFSET_OF (ACTIVE_NVME_CONNECTOR, EntriesPerConnector) == 1, "ACTIVE_NVME_CONNECTOR layout");
STATIC_ASSERT (OFFSET_OF (ACTIVE_NVME_CONNECTOR, ConnectorType) == 2, "ACTIVE_NVME_CONNECTOR layout");
STATIC_ASSERT (OFFSET_OF (ACTIVE_NVME_CONNECTOR, ConnectorContext) == 3, "ACTIVE_NVME_CONNECTOR layout");
STATIC_ASSERT (sizeof (ACTIVE_NVME_LIST) == 26, "ACTIVE_NVME_LIST layout");
STATIC_ASSERT (OFFSET_OF (ACTIVE_NVME_LIST, ConnectorCount) == 0, "ACTIVE_NVME_LIST layout");
STATIC_ASSERT (OFFSET_OF (ACTIVE_NVME_LIST, Connectors) == 1, "ACTIVE_NVME_LIST layout");
STATIC_ASSERT (OFFSET_OF (ACTIVE_NVME_LIST, DriveCount) == 9, "ACTIVE_NVME_LIST layout");
STATIC_ASSERT (OFFSET_OF (ACTIVE_NVME_LIST, Entries) == 10, "ACTIVE_NVME_LIST layout");
STATIC_ASSERT (OFFSET_OF (ACTIVE_NVME_LIST, DspSlotNums) == 18, "ACTIVE_NVME_LIST layout");

/**
  Reorders a drive list into the platform's connector order, in place. The
  array is read afterwards as one connector of Count records.

  @param[in]      Count    The number of records.
  @param[in, out] Entries  Count packed records; the function may reorder
                           them and rewrite their fields.

  @retval EFI_SUCCESS  The records are in order.
  @return              A negative status: the bay/slot driver sends no drive
                       list to the BMC.
**/
typedef
EFI_STATUS
(EFIAPI *DPI_NVME_SWIZZLE_NVME_ENTRIES)(
  IN     UINTN              Count,
  IN OUT ACTIVE_NVME_ENTRY  *Entries
  );

/**
  Gives the platform's own list of NVMe drives.

  @param[out] DriveCount  Receives the number of drives (one byte), which the
                          bay/slot driver only logs.
  @param[out] List        On success, receives the list; the caller keeps no
                          pointer to it.

  @retval EFI_SUCCESS  *List is the drive list; a count of 0 means no drives.
  @return              A negative status: no drives.
**/
typedef
EFI_STATUS
(EFIAPI *DPI_NVME_GET_NVME_BUS_SEQUENCE)(
  OUT UINT8             *DriveCount,
  OUT ACTIVE_NVME_LIST  **List
  );

/**
  Gives the platform's port record; its first byte is a DPI_NVME_PORT_INFO.

  @param[in]  Index  The record; the bay/slot driver asks for 0.
  @param[out] Info   On success, receives the record, which the caller
                     neither keeps nor frees.

  @retval EFI_SUCCESS  *Info is the record.
  @return              A negative status: no switch port is passed over.
**/
typedef
EFI_STATUS
(EFIAPI *DPI_NVME_GET_DPI_PORT_INFO)(
  IN  UINTN  Index,
  OUT VOID   **Info
  );

//
// Only members 2, 3 and 7 are called; the others are the platform's.
//
typedef struct {
  VOID                              *Member0;
  VOID                              *Member1;
  DPI_NVME_SWIZZLE_NVME_ENTRIES     SwizzleNvmeEntries;
  DPI_NVME_GET_NVME_BUS_SEQUENCE    GetNvmeBusSequence;
  VOID                              *Member4;
  VOID                              *Member5;
  VOID                              *Member6;
  DPI_NVME_GET_DPI_PORT_INFO        GetDpiPortInfo;
} DPI_NVME_PROTOCOL;

STATIC_ASSERT (OFFSET_OF (DPI_NVME_PROTOCOL, SwizzleNvmeEntries) == 2 * 8, "DPI_NVME_PROTOCOL member positions");
STATIC_ASSERT (OFFSET_OF (DPI_NVME_PROTOCOL, GetNvmeBusSequence) == 3 * 8, "DPI_NVME_PROTOCOL member positions");
STATIC_ASSERT (OFFSET_OF (DPI_NVME_PROTOCOL, GetDpiPortInfo) == 7 * 8, "DPI_NVME_PROTOCOL member positions");

//
// The first byte of the GetDpiPortInfo record: how many qualifying switch
// downstream ports are passed over before any is taken.
//
typedef struct {
  UINT8    SwitchPortsToPassOver;
} DPI_NVME_PORT_INFO;

#endif
