/** @file
  Private declarations of the bay/slot driver: the private record, the five
  services, the map storage, and the internal operations its files share.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef OSKAN_SET_BAY_AND_SLOT_DXE_H_
#define OSKAN_SET_BAY_AND_SLOT_DXE_H_

#include <OskanUefi.h>

//
// The PCI vendor ID under which the platform maker's own switches and storage
// controllers enumerate; a build setting.
//
#define PLATFORM_PCI_VENDOR_ID  FixedPcdGet16 (PcdPlatformPciVendorId)

//
// Other vendor IDs that mark the platform's switches and ports.
//
#define LSI_PCI_VENDOR_ID  0x1000
#define PLX_PCI_VENDOR_ID  0x10B5

#define SET_BAY_AND_SLOT_PRIVATE_SIGNATURE  SIGNATURE_32 ('B', 'A', 'S', 'T')

typedef struct {
  UINT64                             Signature;
  EFI_HANDLE                         Handle;
  OSKAN_SET_BAY_AND_SLOT_PROTOCOL    Protocol;
} SET_BAY_AND_SLOT_PRIVATE;

static_assert (OFFSET_OF (SET_BAY_AND_SLOT_PRIVATE, Signature) == 0x00, "SET_BAY_AND_SLOT_PRIVATE layout");
static_assert (OFFSET_OF (SET_BAY_AND_SLOT_PRIVATE, Handle) == 0x08, "SET_BAY_AND_SLOT_PRIVATE layout");
static_assert (OFFSET_OF (SET_BAY_AND_SLOT_PRIVATE, Protocol) == 0x10, "SET_BAY_AND_SLOT_PRIVATE layout");
static_assert (sizeof (SET_BAY_AND_SLOT_PRIVATE) == 0x40, "SET_BAY_AND_SLOT_PRIVATE layout");

//
// Image entry point, run by the entry glue after the library constructors.
// The module's generated AutoGen.c calls it by its C name.
//
extern "C"
EFI_STATUS
EFIAPI
OskanSetBayAndSlotEntryPoint (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  );

//
// The five services, in the order of the protocol record.
//
EFI_STATUS
EFIAPI
SetPcieSsdBayAndSlotNumbersToBrovik (
  VOID
  );

EFI_STATUS
EFIAPI
GetPcieSsdSlotInfoList (
  OUT PCIE_SSD_SLOT_INFO  **SlotInfoList
  );

EFI_STATUS
EFIAPI
PrepareNVMeBusToBaySlotMap (
  VOID
  );

EFI_STATUS
EFIAPI
GetNVMeBaySlotMap (
  OUT NVME_BUS_BAY_SLOT_MAP  **Map
  );

EFI_STATUS
EFIAPI
ConfigureMaxPayloadSize (
  VOID
  );

//
// The bus-to-bay/slot map: driver-global, zero at load, filled once, never freed.
//
extern NVME_BUS_BAY_SLOT_MAP   mNvmeBusBaySlotMap;
extern NVME_DRIVE_PORT_ENTRY   mNvmeDrivePortTable[MAX_NVME_MAP_ENTRIES];
extern NVME_BRIDGE_PORT_ENTRY  mNvmeSwitchLinkPortTable[MAX_NVME_MAP_ENTRIES];
extern NVME_BRIDGE_PORT_ENTRY  mNvmeRootPortTable[MAX_NVME_MAP_ENTRIES];
extern BOOLEAN                 mNvmeBaySlotMapBuildStarted;
extern BOOLEAN                 mNvmeBaySlotMapReady;

//
// What port qualification looks at, shared by the switch walk of the map
// builder and the slot-information list so that both agree on drive ports.
//
typedef struct {
  UINTN      Segment;
  UINTN      Bus;
  UINTN      Device;
  UINTN      Function;
  UINT8      PcieCapOffset;
  UINT8      PortType;
  BOOLEAN    HotPlugCapable;
  BOOLEAN    PlatformSubsystemVendor;  ///< SSVID is PLATFORM_PCI_VENDOR_ID or 0x1000
} DRIVE_PORT_FACTS;

/**
  TRUE when the function's bridge subsystem vendor ID capability names
  PLATFORM_PCI_VENDOR_ID or 0x1000; a function without it matches neither.

  @param[in] PciIo  The function's PCI I/O.

  @retval TRUE   The subsystem vendor ID is PLATFORM_PCI_VENDOR_ID or 0x1000.
  @retval FALSE  It is another value, or there is no such capability.
**/
BOOLEAN
IsPlatformSubsystemVendor (
  IN EFI_PCI_IO_PROTOCOL  *PciIo
  );

/**
  Reads the header type, location, PCI Express capability, port type,
  subsystem vendor and hot-plug bit of one function, in that order.

  @param[in]  PciIo  The function's PCI I/O.
  @param[out] Facts  What was read; complete only when TRUE is returned.

  @retval FALSE  The function is passed over before qualification: a zero
                 header type or no PCI Express capability.
**/
BOOLEAN
ReadDrivePortFacts (
  IN  EFI_PCI_IO_PROTOCOL  *PciIo,
  OUT DRIVE_PORT_FACTS     *Facts
  );

/**
  A hot-plug switch downstream port of the platform's subsystem vendor.

  @param[in] Facts  The port's facts from ReadDrivePortFacts.

  @retval TRUE   Port type 6, hot-plug capable, subsystem vendor matches.
  @retval FALSE  Otherwise.
**/
BOOLEAN
IsVendorDownstreamPort (
  IN CONST DRIVE_PORT_FACTS  *Facts
  );

/**
  A port that can hold a drive: a vendor downstream port, or a hot-plug
  root port whose own bus is not 0.

  @param[in] Facts  The port's facts from ReadDrivePortFacts.

  @retval TRUE   The port is a drive candidate.
  @retval FALSE  Otherwise.
**/
BOOLEAN
IsDriveCandidatePort (
  IN CONST DRIVE_PORT_FACTS  *Facts
  );

/**
  Calls GetDpiPortInfo (0, ...) once.

  @param[in]  DpiNvme        The located DPI_NVME_PROTOCOL.
  @param[out] PassOverCount  The record's first byte, or 0 when the call
                             handed out no record.

  @retval TRUE   It succeeded; *PassOverCount is the record's first byte, or 0
                 when it handed out no record.
  @retval FALSE  It failed; no port is passed over.
**/
BOOLEAN
GetSwitchPortsToPassOver (
  IN  DPI_NVME_PROTOCOL  *DpiNvme,
  OUT UINT8              *PassOverCount
  );

/**
  The pass-over rule for one port, with its log lines. *PassedOver runs over
  the whole walk.

  @param[in]     Facts           The port's facts.
  @param[in]     PassOverActive  GetSwitchPortsToPassOver returned TRUE.
  @param[in]     PassOverCount   Its count.
  @param[in,out] PassedOver      Ports passed over so far in this walk.

  @retval TRUE  The port is passed over.
**/
BOOLEAN
PassOverVendorPort (
  IN     CONST DRIVE_PORT_FACTS  *Facts,
  IN     BOOLEAN                 PassOverActive,
  IN     UINT8                   PassOverCount,
  IN OUT UINT64                  *PassedOver
  );

/**
  TRUE when function 0 of device 0 on (Segment, SecondaryBus) is a switch
  upstream port; logs "A upstream port bridge is found at Bus ..." then.
  The capability walk is bounded.

  @param[in] Segment       PCI segment of the port.
  @param[in] SecondaryBus  The port's secondary bus.

  @retval TRUE   A switch upstream port sits behind the port; logged.
  @retval FALSE  Otherwise.
**/
BOOLEAN
IsUpstreamPortBehind (
  IN UINTN  Segment,
  IN UINT8  SecondaryBus
  );

/**
  Every PCI I/O handle, in handle-buffer order; EFI_NOT_FOUND (nothing handed
  out) when the search finds none.

  @param[out] HandleCount   The number of handles.
  @param[out] HandleBuffer  The handles; the caller frees the buffer.

  @retval EFI_SUCCESS    At least one handle was found.
  @retval EFI_NOT_FOUND  The search found no handle; nothing is handed out.
  @retval others         The search's failure.
**/
EFI_STATUS
LocatePciIoHandles (
  OUT UINTN       *HandleCount,
  OUT EFI_HANDLE  **HandleBuffer
  );

//
// The largest device path the driver accepts from the platform, end node
// included; a path without an end node within it is malformed.
//
#define NVME_MAX_DEVICE_PATH_SIZE  0x10000

UINTN
GetPlatformDevicePathSize (
  IN CONST EFI_DEVICE_PATH_PROTOCOL  *DevicePath
  );

//
// Device-path lookups of PCI I/O handles.
//
BOOLEAN
IsDevicePathEqual (
  IN EFI_DEVICE_PATH_PROTOCOL  *A,
  IN EFI_DEVICE_PATH_PROTOCOL  *B
  );

EFI_STATUS
FindPciIoHandleByDevicePath (
  IN  EFI_DEVICE_PATH_PROTOCOL  *DevicePath,
  OUT EFI_HANDLE                *Handle
  );

EFI_PCI_IO_PROTOCOL *
GetPciIoFromDevicePath (
  IN EFI_DEVICE_PATH_PROTOCOL  *DevicePath
  );

EFI_HANDLE
GetRootPortHandle (
  IN EFI_HANDLE  PciHandle
  );

//
// Physical Slot Number composed from a bay and a slot (13 bits):
// slot bits 4:0, bay bits 1:0 at 6:5, bit 7 set, bay bit 2 at 8.
//
#define PHYSICAL_SLOT_NUMBER_VALUE(Bay, Slot)            \
  ((UINT32)(((Slot) & 0x1F) |                            \
            (((Bay) & 0x3) << 5) |                       \
            0x80 |                                       \
            ((((Bay) >> 2) & 0x1) << 8)))

/**
  Writes PHYSICAL_SLOT_NUMBER_VALUE (Bay, Slot) into bits 31:19 of the port's
  Slot Capabilities and keeps bits 18:0. Passes over a NULL PciIo, a port
  without a PCI Express capability and a failed read.

  @param PciIo  The port (a root port or a switch downstream port); NULL
                passes the port over.
  @param Bay    The drive's bay; bits above 2 are lost.
  @param Slot   The drive's slot; bits above 4 are lost.
**/
VOID
UpdatePhysicalSlotNumber (
  IN EFI_PCI_IO_PROTOCOL  *PciIo,
  IN UINT8                Bay,
  IN UINT8                Slot
  );

//
// Slot-bus map path (OEM sub-command 0x54).
//
EFI_STATUS
SendBaySlotDataToBrovik (
  IN NVME_BUS_BAY_SLOT_MAP          *Map,
  IN OSKAN_IPMI_TRANSPORT_PROTOCOL  *Transport
  );

VOID
SetSlotNumUsingBaySlot (
  IN NVME_BUS_BAY_SLOT_MAP  *Map
  );

//
// Legacy path (OEM sub-commands 0x35 and 0x37).
//
#define MAX_DSP_PER_CONNECTOR_GROUP  12

typedef struct {
  EFI_PCI_IO_PROTOCOL    *PciIo;
  UINT8                  ValidEntry;
  UINT8                  Busnum;
  UINT8                  BayId;
  UINT8                  SlotId;
  UINT8                  DspSlotNum;
} CONNECTOR_DSP_ENTRY;

typedef struct {
  UINT8                  ConnectorNum  : 7;
  UINT8                  ConnectorType : 1;
  CONNECTOR_DSP_ENTRY    Dsp[MAX_DSP_PER_CONNECTOR_GROUP];
  UINT8                  DspCount;
} CONNECTOR_DSP_LIST;

EFI_STATUS
PopulateActiveNvmeList (
  IN  NVME_BUS_BAY_SLOT_MAP  *Map,
  OUT ACTIVE_NVME_LIST       **List
  );

/**
  Releases the four pool blocks of a list that PopulateActiveNvmeList handed out.

  @param List  The list; NULL does nothing.
**/
VOID
FreeActiveNvmeList (
  IN ACTIVE_NVME_LIST  *List
  );

EFI_STATUS
SetPcieSsdBayAndSlotNumbersToBrovikHelper (
  IN ACTIVE_NVME_LIST               *List,
  IN OSKAN_IPMI_TRANSPORT_PROTOCOL  *Transport
  );

EFI_STATUS
SetBayAndSlotToBrovik (
  IN CONNECTOR_DSP_LIST             *Group,
  IN OSKAN_IPMI_TRANSPORT_PROTOCOL  *Transport
  );

EFI_STATUS
GetBayAndSlotIdFromBrovik (
  IN CONNECTOR_DSP_LIST             *Group,
  IN OSKAN_IPMI_TRANSPORT_PROTOCOL  *Transport
  );

VOID
OverridePhysicalSlotId (
  IN CONNECTOR_DSP_LIST  *Group
  );

//
// Switch upstream-port lock.
//
EFI_STATUS
ConfigureSwitchUpstreamPortLock (
  IN BOOLEAN  Unlock
  );

#endif
