/** @file
  The QEMU board's description files, as a run hands them to QEMU with
  -fw_cfg name=opt/oskan/...,file=...: their names and record layouts, shared
  by the stand-in platform driver (the board's tables, BMC transport,
  features and settings) and the test driver (the steps to run). The host
  side that writes them is bayslot-sim (Tools/Simulator/QemuBoardFiles.cpp);
  Tools/Qemu/README.md describes them for a reader.

  Every multi-byte field is little-endian and no record has padding. An
  absent file means an absent table (its count call fails), a failing
  member, no feature, no setting, or every protocol installed.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef BOARD_FILES_H_
#define BOARD_FILES_H_

#include <OskanUefi.h>

//
// fw_cfg names.
//
#define BOARD_FILE_PROTOCOLS       "opt/oskan/protocols"         ///< one byte of BOARD_PROTOCOL_* bits
#define BOARD_FILE_DIRECT_PORTS    "opt/oskan/dpi-direct-ports"  ///< BOARD_DIRECT_PORT_RECORD and its path, repeated
#define BOARD_FILE_SWITCH_PORTS    "opt/oskan/dpi-switch-ports"  ///< BOARD_SWITCH_PORT_RECORD array
#define BOARD_FILE_PORT_INFO       "opt/oskan/dpi-port-info"     ///< one byte: switch ports to pass over
#define BOARD_FILE_NVME_LIST       "opt/oskan/dpi-nvme-list"     ///< BOARD_NVME_LIST_HEADER, its connectors and entries
#define BOARD_FILE_SWIZZLE         "opt/oskan/dpi-nvme-swizzle"  ///< BOARD_SWIZZLE_RECORD
#define BOARD_FILE_DSF_FEATURES    "opt/oskan/dsf-features"      ///< UINT32 per feature that is set
#define BOARD_FILE_SETTING_PREFIX  "opt/oskan/setting/"          ///< then the setting's name: its stored bytes
#define BOARD_FILE_TEST_STEPS      "opt/oskan/test-steps"        ///< one BOARD_TEST_CALL byte per step after the load
#define BOARD_FILE_TEST_LISTENERS  "opt/oskan/test-listeners"    ///< BOARD_LISTENER_CALL array
#define BOARD_FILE_TEST_WINDOW     "opt/oskan/test-window"       ///< selected as the steps begin and as they end
#define BOARD_FILE_SMBIOS_VERSION  "opt/oskan/smbios-version"    ///< two bytes: the SMBIOS major and minor version
#define BOARD_FILE_E3S_BAY         "opt/oskan/e3s-bay"           ///< one byte: the bay whose records come out as an E3.S bay's

//
// Longest fw_cfg file name, terminator included (QEMU's FW_CFG_MAX_FILE_PATH).
//
#define BOARD_FILE_MAX_NAME  56

//
// The platform protocols the stand-in installs (BOARD_FILE_PROTOCOLS).
//
#define BOARD_PROTOCOL_DPI_PCI2          BIT0
#define BOARD_PROTOCOL_DPI_NVME          BIT1
#define BOARD_PROTOCOL_IPMI_TRANSPORT    BIT2
#define BOARD_PROTOCOL_DSF               BIT3
#define BOARD_PROTOCOL_PLATFORM_SETTING  BIT4
#define BOARD_PROTOCOL_ALL               0x1F

//
// What SwizzleNvmeEntries does (BOARD_SWIZZLE_RECORD.Mode).
//
#define BOARD_SWIZZLE_IDENTITY          0
#define BOARD_SWIZZLE_REVERSE           1
#define BOARD_SWIZZLE_INVALIDATE_FIRST  2
#define BOARD_SWIZZLE_FAIL              3

//
// A call of the test driver: the service's place in the protocol record,
// and whether the records it hands out are kept instead of freed.
//
#define BOARD_TEST_CALL_SERVICE_MASK  0x07
#define BOARD_TEST_CALL_KEEP_RECORDS  BIT7

#define BOARD_SERVICE_SET_BAY_AND_SLOT     1
#define BOARD_SERVICE_GET_SLOT_INFO_LIST   2
#define BOARD_SERVICE_PREPARE_MAP          3
#define BOARD_SERVICE_GET_MAP              4
#define BOARD_SERVICE_CONFIGURE_PAYLOAD    5

//
// The two named events a listener can wait for (BOARD_LISTENER_CALL.Event).
//
#define BOARD_EVENT_MAP_COMPLETED   0
#define BOARD_EVENT_DATA_AVAILABLE  1
#define BOARD_EVENT_COUNT           2

#pragma pack(1)

//
// One direct-connect entry; PathSize bytes of its device path follow (none:
// the entry hands out a NULL path).
//
typedef struct {
  UINT32    LocationType;
  UINT8     Bay;
  UINT8     Slot;
  UINT16    PathSize;
} BOARD_DIRECT_PORT_RECORD;

//
// One switch-attached drive port, named by the root port above it.
//
typedef struct {
  UINT32    LocationId;
  UINT8     Index;
  UINT8     RootPortSegment;
  UINT8     RootPortBus;
  UINT8     RootPortDevice;
  UINT8     RootPortFunction;
  UINT8     Bay;
  UINT8     Slot;
} BOARD_SWITCH_PORT_RECORD;

//
// The DPI NVMe drive list: this header, then ConnectorCount times a
// BOARD_NVME_CONNECTOR_RECORD followed by its BOARD_NVME_ENTRY_RECORDs.
//
typedef struct {
  UINT8    DriveCount;
  UINT8    ConnectorCount;
} BOARD_NVME_LIST_HEADER;

typedef struct {
  UINT8    ConnectorNum;
  UINT8    ConnectorType;
  UINT8    EntryCount;
} BOARD_NVME_CONNECTOR_RECORD;

//
// An entry's port is the PCI I/O of the function at the location, when
// HasPort is set.
//
typedef struct {
  UINT8     Bus;
  UINT8     Valid;
  UINT8     DspSlotNum;
  UINT8     HasPort;
  UINT16    PortSegment;
  UINT8     PortBus;
  UINT8     PortDevice;
  UINT8     PortFunction;
} BOARD_NVME_ENTRY_RECORD;

typedef struct {
  UINT8     Mode;
  UINT64    FailStatus;   ///< what a failing swizzle returns
} BOARD_SWIZZLE_RECORD;

typedef struct {
  UINT8    Event;
  UINT8    Call;          ///< a BOARD_TEST_CALL byte
} BOARD_LISTENER_CALL;

#pragma pack()

static_assert (sizeof (BOARD_DIRECT_PORT_RECORD) == 8, "BOARD_DIRECT_PORT_RECORD layout");
static_assert (OFFSET_OF (BOARD_DIRECT_PORT_RECORD, Bay) == 4, "BOARD_DIRECT_PORT_RECORD layout");
static_assert (OFFSET_OF (BOARD_DIRECT_PORT_RECORD, PathSize) == 6, "BOARD_DIRECT_PORT_RECORD layout");
static_assert (sizeof (BOARD_SWITCH_PORT_RECORD) == 11, "BOARD_SWITCH_PORT_RECORD layout");
static_assert (OFFSET_OF (BOARD_SWITCH_PORT_RECORD, Index) == 4, "BOARD_SWITCH_PORT_RECORD layout");
static_assert (OFFSET_OF (BOARD_SWITCH_PORT_RECORD, Bay) == 9, "BOARD_SWITCH_PORT_RECORD layout");
static_assert (sizeof (BOARD_NVME_LIST_HEADER) == 2, "BOARD_NVME_LIST_HEADER layout");
static_assert (sizeof (BOARD_NVME_CONNECTOR_RECORD) == 3, "BOARD_NVME_CONNECTOR_RECORD layout");
static_assert (sizeof (BOARD_NVME_ENTRY_RECORD) == 9, "BOARD_NVME_ENTRY_RECORD layout");
static_assert (OFFSET_OF (BOARD_NVME_ENTRY_RECORD, PortSegment) == 4, "BOARD_NVME_ENTRY_RECORD layout");
static_assert (sizeof (BOARD_SWIZZLE_RECORD) == 9, "BOARD_SWIZZLE_RECORD layout");
static_assert (sizeof (BOARD_LISTENER_CALL) == 2, "BOARD_LISTENER_CALL layout");

/**
  Reads a whole board file into a new pool buffer.

  @param Name      The file's fw_cfg name.
  @param Data      Receives the buffer (NULL for an empty file); the caller frees it.
  @param DataSize  Receives the file's size.

  @retval EFI_SUCCESS           The file was read.
  @retval EFI_NOT_FOUND         It is absent, or fw_cfg is not there.
  @retval EFI_OUT_OF_RESOURCES  No pool for its contents.
**/
EFI_STATUS
ReadBoardFile (
  IN  CONST CHAR8  *Name,
  OUT VOID         **Data,
  OUT UINTN        *DataSize
  );

/**
  Reads a board file that holds at most BufferSize bytes into Buffer.

  @param DataSize  Receives the number of bytes read; 0 when the file is
                   absent or too large.

  @retval EFI_SUCCESS           The file was read.
  @retval EFI_NOT_FOUND         It is absent, or fw_cfg is not there.
  @retval EFI_BUFFER_TOO_SMALL  It is larger than BufferSize.
**/
EFI_STATUS
ReadSmallBoardFile (
  IN  CONST CHAR8  *Name,
  OUT VOID         *Buffer,
  IN  UINTN        BufferSize,
  OUT UINTN        *DataSize
  );

#endif
