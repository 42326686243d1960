/** @file
  Stand-in platform driver for the QEMU q35 board. A real board's platform
  drivers provide these protocols from their own data; this one takes the
  board description from QEMU's firmware configuration (fw_cfg) files that
  the test run passes with -fw_cfg, so that one firmware image serves every
  emulated topology. It is dispatched from the firmware volume, before any
  caller of the bay/slot driver runs.
**/
#ifndef QEMU_PLATFORM_DXE_H_
#define QEMU_PLATFORM_DXE_H_

#include <OskanUefi.h>

extern "C" {
#include <Library/QemuFwCfgLib.h>
}

//
// The board-description files (fw_cfg names). Tools/Qemu/README.md has
// their format.
//
#define QEMU_DIRECT_PORTS_ITEM    "opt/oskan/dpi-direct-ports"  ///< QEMU_DIRECT_PORT_RECORD array
#define QEMU_SWITCH_PORTS_ITEM    "opt/oskan/dpi-switch-ports"  ///< QEMU_SWITCH_PORT_RECORD array
#define QEMU_PASS_OVER_ITEM       "opt/oskan/dpi-pass-over"     ///< one byte: switch ports to pass over
#define QEMU_DSF_FEATURES_ITEM    "opt/oskan/dsf-features"      ///< one byte per feature that is set
#define QEMU_SETTING_ITEM_PREFIX  "opt/oskan/setting/"          ///< then the setting's name: its value bytes

//
// Longest fw_cfg file name, terminator included (QEMU's FW_CFG_MAX_FILE_PATH).
//
#define QEMU_FW_CFG_MAX_NAME  56

//
// Most rows a board-description table may have.
//
#define QEMU_MAX_TABLE_ROWS  32

#pragma pack(1)

//
// One direct-connect port: a root port directly on root bridge RootUid.
//
typedef struct {
  UINT8    LocationType;
  UINT8    RootUid;
  UINT8    Device;
  UINT8    Function;
  UINT8    Bay;
  UINT8    Slot;
} QEMU_DIRECT_PORT_RECORD;

//
// One switch-attached drive port, named by the root port above it.
//
typedef struct {
  UINT8    LocationId;
  UINT8    Index;
  UINT8    RootPortSegment;
  UINT8    RootPortBus;
  UINT8    RootPortDevice;
  UINT8    RootPortFunction;
  UINT8    Bay;
  UINT8    Slot;
} QEMU_SWITCH_PORT_RECORD;

//
// The device path of one direct-connect port: host bridge, root port, end.
//
typedef struct {
  ACPI_HID_DEVICE_PATH        Root;
  PCI_DEVICE_PATH             Port;
  EFI_DEVICE_PATH_PROTOCOL    End;
} QEMU_ROOT_PORT_DEVICE_PATH;

#pragma pack()

static_assert (sizeof (QEMU_DIRECT_PORT_RECORD) == 6, "QEMU_DIRECT_PORT_RECORD layout");
static_assert (OFFSET_OF (QEMU_DIRECT_PORT_RECORD, RootUid) == 1, "QEMU_DIRECT_PORT_RECORD layout");
static_assert (OFFSET_OF (QEMU_DIRECT_PORT_RECORD, Bay) == 4, "QEMU_DIRECT_PORT_RECORD layout");
static_assert (OFFSET_OF (QEMU_DIRECT_PORT_RECORD, Slot) == 5, "QEMU_DIRECT_PORT_RECORD layout");
static_assert (sizeof (QEMU_SWITCH_PORT_RECORD) == 8, "QEMU_SWITCH_PORT_RECORD layout");
static_assert (OFFSET_OF (QEMU_SWITCH_PORT_RECORD, RootPortSegment) == 2, "QEMU_SWITCH_PORT_RECORD layout");
static_assert (OFFSET_OF (QEMU_SWITCH_PORT_RECORD, Bay) == 6, "QEMU_SWITCH_PORT_RECORD layout");
static_assert (OFFSET_OF (QEMU_SWITCH_PORT_RECORD, Slot) == 7, "QEMU_SWITCH_PORT_RECORD layout");
static_assert (sizeof (QEMU_ROOT_PORT_DEVICE_PATH) == 22, "QEMU_ROOT_PORT_DEVICE_PATH layout");
static_assert (OFFSET_OF (QEMU_ROOT_PORT_DEVICE_PATH, Root.HID) == 4, "host bridge HID at byte 4 of the path");

/**
  Reads a board-description file into Buffer.

  @param Name        The file's fw_cfg name.
  @param Buffer      Receives the contents.
  @param BufferSize  Size of Buffer.
  @param DataSize    Receives the number of bytes read; 0 when the file is
                     absent or does not fit.

  @retval EFI_SUCCESS           The file was read.
  @retval EFI_NOT_FOUND         It is absent, or fw_cfg is not there.
  @retval EFI_BUFFER_TOO_SMALL  It is larger than BufferSize.
**/
EFI_STATUS
ReadBoardItem (
  IN  CONST CHAR8  *Name,
  OUT VOID         *Buffer,
  IN  UINTN        BufferSize,
  OUT UINTN        *DataSize
  );

/**
  Reads the direct-connect and switch tables and builds the device paths.

  @retval EFI_SUCCESS           Tables read (absent tables are empty).
  @retval EFI_OUT_OF_RESOURCES  A device path could not be allocated.
**/
EFI_STATUS
InitializeDpiPci2 (
  VOID
  );

/**
  Reads the pass-over count of GetDpiPortInfo.
**/
VOID
InitializeDpiNvme (
  VOID
  );

/**
  Reads the set feature numbers of DSF_PROTOCOL.
**/
VOID
InitializeDsf (
  VOID
  );

/**
  Entry point: installs the platform protocols. The module's generated
  AutoGen.c calls it by its C name.
**/
extern "C"
EFI_STATUS
EFIAPI
QemuPlatformDxeEntryPoint (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  );

extern DPI_PCI2_PROTOCOL              mQemuDpiPci2;
extern DPI_NVME_PROTOCOL              mQemuDpiNvme;
extern DSF_PROTOCOL                   mQemuDsf;
extern OSKAN_IPMI_TRANSPORT_PROTOCOL  mQemuKcsIpmiTransport;
extern PLATFORM_SETTING_PROTOCOL      mQemuPlatformSetting;

#endif
