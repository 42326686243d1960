/** @file
  OSKAN_SET_BAY_AND_SLOT_PROTOCOL: the bay/slot services this driver publishes,
  with the layouts that callers read: the bus-to-bay/slot map handed out by
  GetNVMeBaySlotMap and the PCIE_SSD_SLOT_INFO records of GetPcieSsdSlotInfoList.

  Other drivers are built separately against this header, so every layout is
  fixed to the byte (little-endian, x64).

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef PROTOCOL_OSKAN_SET_BAY_AND_SLOT_H_
#define PROTOCOL_OSKAN_SET_BAY_AND_SLOT_H_

#include <Uefi.h>
#include <Protocol/PciIo.h>

#define OSKAN_SET_BAY_AND_SLOT_PROTOCOL_GUID \
  { 0xF3AF31AA, 0xD035, 0x4254, { 0xAA, 0xA2, 0x2E, 0x39, 0xD3, 0x02, 0x5D, 0x1A } }

// Sets the binary contract between the driver that publishes the bay/slot services and the callers
// that locate them by this GUID. One structure of function pointers leads to two kinds of result:
// a map of three counted tables that ties PCI buses to bays and slots, and linked records modelled
// on an SMBIOS structure. The map types use natural x64 alignment while the record is byte-packed,
// so the two cannot share a packing setting. Compile-time checks after the types stop the build
// when an edit moves a field or changes a size.
extern EFI_GUID  gOskanSetBayAndSlotProtocolGuid;

#define OSKAN_SET_BAY_AND_SLOT_PROTOCOL_REVISION  1

//
// Capacity of each of the map's three tables.
//
#define MAX_NVME_MAP_ENTRIES  50

//
// One hot-plug drive port: where the drive enumerates and where it sits.
//
typedef struct {
  // Segments that differ only above bit 7 look alike here: 0x0102 is kept as 0x02. The 16-bit
  // SegmentGroupNum in PCIE_SSD_SLOT_INFO has room for the full number.
  UINT8                  Segment;   ///< low 8 bits of the port's PCI segment
  UINT8                  Bus;       ///< the port's secondary bus: the drive's bus
  // Natural alignment leaves six unused bytes after Bus, which puts this pointer at 0x08.
  // ACTIVE_NVME_ENTRY is packed and has its PciIo at offset 1, so entries of the two types cannot
  // be cast or block-copied into each other.
  EFI_PCI_IO_PROTOCOL    *PciIo;    ///< the port (root port or switch downstream port)
  // The platform's tables use 0xFF (DPI_NO_BAY_OR_SLOT) for a port without a bay or slot, so that
  // value is not a position.
  UINT8                  Bay;       ///< backplane bay, as the platform's table gives it
  UINT8                  Slot;      ///< slot within the bay, as the platform's table gives it
} NVME_DRIVE_PORT_ENTRY;

// 2 bytes, 6 of padding, an 8-byte pointer, 2 bytes and 6 of tail padding make 24. Callers step
// through the table by this size, so entry 2 starts at byte 48.
STATIC_ASSERT (sizeof (NVME_DRIVE_PORT_ENTRY) == 24, "NVME_DRIVE_PORT_ENTRY layout");
STATIC_ASSERT (OFFSET_OF (NVME_DRIVE_PORT_ENTRY, Segment) == 0x00, "NVME_DRIVE_PORT_ENTRY layout");
STATIC_ASSERT (OFFSET_OF (NVME_DRIVE_PORT_ENTRY, Bus) == 0x01, "NVME_DRIVE_PORT_ENTRY layout");
STATIC_ASSERT (OFFSET_OF (NVME_DRIVE_PORT_ENTRY, PciIo) == 0x08, "NVME_DRIVE_PORT_ENTRY layout");
STATIC_ASSERT (OFFSET_OF (NVME_DRIVE_PORT_ENTRY, Bay) == 0x10, "NVME_DRIVE_PORT_ENTRY layout");
STATIC_ASSERT (OFFSET_OF (NVME_DRIVE_PORT_ENTRY, Slot) == 0x11, "NVME_DRIVE_PORT_ENTRY layout");

//
// One bridge on the way to switch-attached drives.
//
typedef struct {
  UINT8                  Bus;
  EFI_PCI_IO_PROTOCOL    *PciIo;
} NVME_BRIDGE_PORT_ENTRY;

STATIC_ASSERT (sizeof (NVME_BRIDGE_PORT_ENTRY) == 16, "NVME_BRIDGE_PORT_ENTRY layout");
STATIC_ASSERT (OFFSET_OF (NVME_BRIDGE_PORT_ENTRY, Bus) == 0x00, "NVME_BRIDGE_PORT_ENTRY layout");
STATIC_ASSERT (OFFSET_OF (NVME_BRIDGE_PORT_ENTRY, PciIo) == 0x08, "NVME_BRIDGE_PORT_ENTRY layout");

// Each count belongs to the pointer right after it and bounds the walk of that table;
// MAX_NVME_MAP_ENTRIES is the capacity, not the number of entries in use. Switch link ports and
// root ports share one entry type, so only the table an entry sits in tells them apart.
typedef struct {
  UINTN                     DrivePortCount;
  NVME_DRIVE_PORT_ENTRY     *DrivePorts;
  UINTN                     SwitchLinkPortCount;
  NVME_BRIDGE_PORT_ENTRY    *SwitchLinkPorts;
  UINTN                     RootPortCount;
  NVME_BRIDGE_PORT_ENTRY    *RootPorts;
} NVME_BUS_BAY_SLOT_MAP;

STATIC_ASSERT (sizeof (NVME_BUS_BAY_SLOT_MAP) == 48, "NVME_BUS_BAY_SLOT_MAP layout");
STATIC_ASSERT (OFFSET_OF (NVME_BUS_BAY_SLOT_MAP, DrivePortCount) == 0x00, "NVME_BUS_BAY_SLOT_MAP layout");
STATIC_ASSERT (OFFSET_OF (NVME_BUS_BAY_SLOT_MAP, DrivePorts) == 0x08, "NVME_BUS_BAY_SLOT_MAP layout");
STATIC_ASSERT (OFFSET_OF (NVME_BUS_BAY_SLOT_MAP, SwitchLinkPortCount) == 0x10, "NVME_BUS_BAY_SLOT_MAP layout");
STATIC_ASSERT (OFFSET_OF (NVME_BUS_BAY_SLOT_MAP, SwitchLinkPorts) == 0x18, "NVME_BUS_BAY_SLOT_MAP layout");
STATIC_ASSERT (OFFSET_OF (NVME_BUS_BAY_SLOT_MAP, RootPortCount) == 0x20, "NVME_BUS_BAY_SLOT_MAP layout");
STATIC_ASSERT (OFFSET_OF (NVME_BUS_BAY_SLOT_MAP, RootPorts) == 0x28, "NVME_BUS_BAY_SLOT_MAP layout");

//
// SMBIOS System Slots (Type 9) based record for one drive port.
//
#pragma pack(1)
typedef struct _PCIE_SSD_SLOT_INFO PCIE_SSD_SLOT_INFO;
// Packing is needed because SlotID falls on the odd offset 0x09; with natural alignment it would
// move to 0x0A and shift the fields behind it.
struct _PCIE_SSD_SLOT_INFO {
  UINT8                 Type;
  UINT8                 Length;
  UINT16                Handle;
  UINT8                 SlotDesignation;
  UINT8                 SlotType;
  UINT8                 SlotDataBusWidth;
  UINT8                 CurrentUsage;
  UINT8                 SlotLength;
  UINT16                SlotID;
  UINT8                 SlotCharacteristics1;
  UINT8                 SlotCharacteristics2;
  UINT16                SegmentGroupNum;
  UINT8                 BusNum;
  // In the SMBIOS encoding the device is in bits 7:3 and the function in bits 2:0, so device 3,
  // function 1 is 0x19.
  UINT8                 DevFuncNum;
  UINT8                 DataBusWidth;
  UINT8                 PeerGroupingCount;
  // SMBIOS gives each peer group five bytes and lets their number vary, which moves the fields
  // behind them. Here the room is fixed at one group, so SlotInformation stays at 0x13 + 5 = 0x18
  // whatever PeerGroupingCount holds.
  UINT8                 PeerGroups[5];
  UINT8                 SlotInformation;
  UINT8                 SlotPhysicalWidth;
  UINT16                SlotPitch;
  // Fills 0x1C to 0x1F so that Next lands on an 8-byte boundary even though the structure is
  // packed.
  UINT8                 Reserved[4];
  // From here on the fields are not part of the SMBIOS structure: a link to another record, and
  // the bay, for which Type 9 has no field.
  PCIE_SSD_SLOT_INFO    *Next;
  UINT8                 BayId;
  // Brings the record to 0x29 + 7 = 0x30, or 48 bytes, a multiple of 8, so Next would also stay
  // aligned in an array of records.
  UINT8                 Reserved2[7];
};
#pragma pack()

STATIC_ASSERT (sizeof (PCIE_SSD_SLOT_INFO) == 48, "PCIE_SSD_SLOT_INFO layout");
STATIC_ASSERT (OFFSET_OF (PCIE_SSD_SLOT_INFO, Type) == 0x00, "PCIE_SSD_SLOT_INFO layout");
STATIC_ASSERT (OFFSET_OF (PCIE_SSD_SLOT_INFO, Length) == 0x01, "PCIE_SSD_SLOT_INFO layout");
STATIC_ASSERT (OFFSET_OF (PCIE_SSD_SLOT_INFO, Handle) == 0x02, "PCIE_SSD_SLOT_INFO layout");
STATIC_ASSERT (OFFSET_OF (PCIE_SSD_SLOT_INFO, SlotDesignation) == 0x04, "PCIE_SSD_SLOT_INFO layout");
STATIC_ASSERT (OFFSET_OF (PCIE_SSD_SLOT_INFO, SlotType) == 0x05, "PCIE_SSD_SLOT_INFO layout");
STATIC_ASSERT (OFFSET_OF (PCIE_SSD_SLOT_INFO, SlotDataBusWidth) == 0x06, "PCIE_SSD_SLOT_INFO layout");
STATIC_ASSERT (OFFSET_OF (PCIE_SSD_SLOT_INFO, CurrentUsage) == 0x07, "PCIE_SSD_SLOT_INFO layout");
STATIC_ASSERT (OFFSET_OF (PCIE_SSD_SLOT_INFO, SlotLength) == 0x08, "PCIE_SSD_SLOT_INFO layout");
STATIC_ASSERT (OFFSET_OF (PCIE_SSD_SLOT_INFO, SlotID) == 0x09, "PCIE_SSD_SLOT_INFO layout");
STATIC_ASSERT (OFFSET_OF (PCIE_SSD_SLOT_INFO, SlotCharacteristics1) == 0x0B, "PCIE_SSD_SLOT_INFO layout");
STATIC_ASSERT (OFFSET_OF (PCIE_SSD_SLOT_INFO, SlotCharacteristics2) == 0x0C, "PCIE_SSD_SLOT_INFO layout");
STATIC_ASSERT (OFFSET_OF (PCIE_SSD_SLOT_INFO, SegmentGroupNum) == 0x0D, "PCIE_SSD_SLOT_INFO layout");
STATIC_ASSERT (OFFSET_OF (PCIE_SSD_SLOT_INFO, BusNum) == 0x0F, "PCIE_SSD_SLOT_INFO layout");
STATIC_ASSERT (OFFSET_OF (PCIE_SSD_SLOT_INFO, DevFuncNum) == 0x10, "PCIE_SSD_SLOT_INFO layout");
STATIC_ASSERT (OFFSET_OF (PCIE_SSD_SLOT_INFO, DataBusWidth) == 0x11, "PCIE_SSD_SLOT_INFO layout");
STATIC_ASSERT (OFFSET_OF (PCIE_SSD_SLOT_INFO, PeerGroupingCount) == 0x12, "PCIE_SSD_SLOT_INFO layout");
STATIC_ASSERT (OFFSET_OF (PCIE_SSD_SLOT_INFO, PeerGroups) == 0x13, "PCIE_SSD_SLOT_INFO layout");
STATIC_ASSERT (OFFSET_OF (PCIE_SSD_SLOT_INFO, SlotInformation) == 0x18, "PCIE_SSD_SLOT_INFO layout");
STATIC_ASSERT (OFFSET_OF (PCIE_SSD_SLOT_INFO, SlotPhysicalWidth) == 0x19, "PCIE_SSD_SLOT_INFO layout");
STATIC_ASSERT (OFFSET_OF (PCIE_SSD_SLOT_INFO, SlotPitch) == 0x1A, "PCIE_SSD_SLOT_INFO layout");
STATIC_ASSERT (OFFSET_OF (PCIE_SSD_SLOT_INFO, Reserved) == 0x1C, "PCIE_SSD_SLOT_INFO layout");
STATIC_ASSERT (OFFSET_OF (PCIE_SSD_SLOT_INFO, Next) == 0x20, "PCIE_SSD_SLOT_INFO layout");
STATIC_ASSERT (OFFSET_OF (PCIE_SSD_SLOT_INFO, BayId) == 0x28, "PCIE_SSD_SLOT_INFO layout");
STATIC_ASSERT (OFFSET_OF (PCIE_SSD_SLOT_INFO, Reserved2) == 0x29, "PCIE_SSD_SLOT_INFO layout");

//
// The five services. None takes a This pointer; a caller reaches them through
// the interface that LocateProtocol gives for gOskanSetBayAndSlotProtocolGuid,
// after PCI enumeration.
//

/**
  Tells the BMC where the drives are and writes each drive's bay and slot
  into the Physical Slot Number of the port above it. With the map built
  (PrepareNVMeBusToBaySlotMap) and the platform's feature flag clear, the map
  goes to the BMC as Set Drive Slot Bus Map messages; otherwise the platform's
  DPI NVMe drive list goes as Set Drive Map Query messages, and the BMC's
  answers give the slot numbers. The platform's switch upstream ports are
  unlocked around the exchange. At the end gNvmeLegacyBaySlotDataAvailableGuid
  is signalled. A failed IPMI exchange is logged and does not change the
  result.

  @retval EFI_SUCCESS    The publication ran and its event was signalled.
  @retval EFI_NOT_FOUND  DPI_NVME_PROTOCOL or OSKAN_IPMI_TRANSPORT_PROTOCOL is
                         not installed; nothing was sent or signalled.
  @return                Otherwise the status of signalling the event.
**/
typedef
EFI_STATUS
(EFIAPI *OSKAN_SET_PCIE_SSD_BAY_AND_SLOT_NUMBERS_TO_BROVIK)(
  VOID
  );

/**
  Builds a list of SMBIOS Type 9 style slot records, one per hot-plug drive
  port that qualifies, in PCI I/O handle order.

  @param[out] SlotInfoList  Receives the head of the list, linked through
                            Next, or NULL when no port qualified. Written only
                            on success. The caller owns the records and frees
                            each with FreePool.

  @retval EFI_SUCCESS           The list is complete.
  @retval EFI_NOT_FOUND         No PCI I/O handle exists, or DPI_NVME_PROTOCOL
                                is not installed.
  @retval EFI_OUT_OF_RESOURCES  A record could not be allocated; the records
                                built so far are freed.
  @return                       The status of LocateHandleBuffer when the
                                search for PCI I/O handles failed.
**/
typedef
EFI_STATUS
(EFIAPI *OSKAN_GET_PCIE_SSD_SLOT_INFO_LIST)(
  OUT PCIE_SSD_SLOT_INFO  **SlotInfoList
  );

/**
  Builds the bus-to-bay/slot map from the platform's DPI PCI-2 tables, once
  per boot, and signals gNvmeTessaroBaySlotDataCompletedGuid when the first
  build ends. A later call does nothing.

  @retval EFI_SUCCESS      The map is published and both tables had entries,
                           or a build had already been started.
  @retval 1                A warning, not an error: the map is published, but
                           the direct-connect or switch table was missing or
                           empty.
  @retval EFI_NOT_FOUND    DPI_PCI2_PROTOCOL is not installed; the map stays
                           unpublished.
  @retval EFI_UNSUPPORTED  The tables gave no drive port, or more than
                           MAX_NVME_MAP_ENTRIES; the map stays unpublished.
**/
typedef
EFI_STATUS
(EFIAPI *OSKAN_PREPARE_NVME_BUS_TO_BAY_SLOT_MAP)(
  VOID
  );

/**
  Hands out the bus-to-bay/slot map, building it first when no build has
  been started.

  @param[out] Map  Receives the address of the driver's own map: the caller
                   reads it and never frees it. Untouched on failure.

  @retval EFI_SUCCESS      *Map is the published map.
  @retval EFI_UNSUPPORTED  The build failed, now or at an earlier call; it is
                           not retried.
**/
typedef
EFI_STATUS
(EFIAPI *OSKAN_GET_NVME_BAY_SLOT_MAP)(
  OUT NVME_BUS_BAY_SLOT_MAP  **Map
  );

/**
  Sets Max_Payload_Size to 256 bytes on every port of the map: drive ports,
  switch-link ports and root ports. Before the map is ready it does nothing.

  @retval EFI_SUCCESS    Every port was set, or there was nothing to set.
  @retval EFI_NOT_READY  A table of the map counts entries but has no
                         address; the other tables were still set.
**/
typedef
EFI_STATUS
(EFIAPI *OSKAN_CONFIGURE_MAX_PAYLOAD_SIZE)(
  VOID
  );

// Callers reach a service by its offset, so the order of the members is part of the contract.
// Revision and five 8-byte pointers make the 48 bytes checked below; adding a member fails that
// check.
typedef struct {
  UINT64                                              Revision;
  OSKAN_SET_PCIE_SSD_BAY_AND_SLOT_NUMBERS_TO_BROVIK    SetPcieSsdBayAndSlotNumbersToBrovik;
  OSKAN_GET_PCIE_SSD_SLOT_INFO_LIST                   GetPcieSsdSlotInfoList;
  OSKAN_PREPARE_NVME_BUS_TO_BAY_SLOT_MAP              PrepareNVMeBusToBaySlotMap;
  OSKAN_GET_NVME_BAY_SLOT_MAP                         GetNVMeBaySlotMap;
  OSKAN_CONFIGURE_MAX_PAYLOAD_SIZE                    ConfigureMaxPayloadSize;
} OSKAN_SET_BAY_AND_SLOT_PROTOCOL;

STATIC_ASSERT (sizeof (OSKAN_SET_BAY_AND_SLOT_PROTOCOL) == 48, "OSKAN_SET_BAY_AND_SLOT_PROTOCOL layout");
STATIC_ASSERT (OFFSET_OF (OSKAN_SET_BAY_AND_SLOT_PROTOCOL, Revision) == 0x00, "OSKAN_SET_BAY_AND_SLOT_PROTOCOL layout");
// Three of the services share the signature EFI_STATUS (VOID), so swapping two of them would still
// compile and make callers run the wrong one. These offset checks are what catches it.
STATIC_ASSERT (OFFSET_OF (OSKAN_SET_BAY_AND_SLOT_PROTOCOL, SetPcieSsdBayAndSlotNumbersToBrovik) == 0x08, "OSKAN_SET_BAY_AND_SLOT_PROTOCOL layout");
STATIC_ASSERT (OFFSET_OF (OSKAN_SET_BAY_AND_SLOT_PROTOCOL, GetPcieSsdSlotInfoList) == 0x10, "OSKAN_SET_BAY_AND_SLOT_PROTOCOL layout");
STATIC_ASSERT (OFFSET_OF (OSKAN_SET_BAY_AND_SLOT_PROTOCOL, PrepareNVMeBusToBaySlotMap) == 0x18, "OSKAN_SET_BAY_AND_SLOT_PROTOCOL layout");
STATIC_ASSERT (OFFSET_OF (OSKAN_SET_BAY_AND_SLOT_PROTOCOL, GetNVMeBaySlotMap) == 0x20, "OSKAN_SET_BAY_AND_SLOT_PROTOCOL layout");
STATIC_ASSERT (OFFSET_OF (OSKAN_SET_BAY_AND_SLOT_PROTOCOL, ConfigureMaxPayloadSize) == 0x28, "OSKAN_SET_BAY_AND_SLOT_PROTOCOL layout");

#endif
