/** @file
  Configuration-space registers and capability fields that this project reads
  or writes (PCI Local Bus 3.0 and PCI Express Base specifications).
**/
#ifndef INDUSTRY_STANDARD_PCI_H_
#define INDUSTRY_STANDARD_PCI_H_

#include <Base.h>

//
// Type 0 / type 1 common header.
//
#define PCI_VENDOR_ID_OFFSET               0x00
#define PCI_DEVICE_ID_OFFSET               0x02
#define PCI_COMMAND_OFFSET                 0x04
#define PCI_REVISION_ID_OFFSET             0x08
#define PCI_CLASSCODE_OFFSET               0x09
#define PCI_HEADER_TYPE_OFFSET             0x0E
#define PCI_CAPBILITY_POINTER_OFFSET       0x34
#define PCI_CARDBUS_CAPABILITY_POINTER_OFFSET  0x14
#define PCI_BRIDGE_PRIMARY_BUS_OFFSET      0x18
#define PCI_BRIDGE_SECONDARY_BUS_OFFSET    0x19
#define PCI_BRIDGE_SUBORDINATE_BUS_OFFSET  0x1A

#define HEADER_LAYOUT_CODE              0x7F
#define HEADER_TYPE_DEVICE              0x00
#define HEADER_TYPE_PCI_TO_PCI_BRIDGE   0x01
#define HEADER_TYPE_CARDBUS_BRIDGE      0x02
#define HEADER_TYPE_MULTI_FUNCTION      0x80

#define PCI_CAPABILITY_POINTER_MASK     0xFC
//
// The capability list lives above the 64-byte header and below the
// extended space; a well-formed list has at most 48 entries of 4 bytes.
//
#define PCI_CAPABILITY_LIST_FIRST       0x40
#define PCI_CAPABILITY_LIST_LAST        0xFC
#define PCI_MAX_CAPABILITY_LIST_ENTRIES 48
#define PCI_CONFIG_SPACE_SIZE           0x100
#define PCI_EXPRESS_CONFIG_SPACE_SIZE   0x1000

#define PCI_MAX_DEVICE    31
#define PCI_MAX_FUNC      7

//
// Capability IDs.
//
#define EFI_PCI_CAPABILITY_ID_SSID      0x0D
#define EFI_PCI_CAPABILITY_ID_PCIEXP    0x10

//
// Bridge Subsystem Vendor ID capability.
//
#define PCI_SSID_CAPABILITY_SUBSYSTEM_VENDOR_ID_OFFSET  0x04
#define PCI_SSID_CAPABILITY_SUBSYSTEM_ID_OFFSET         0x06

//
// PCI Express capability structure, offsets from the capability.
//
#define PCI_EXPRESS_CAPABILITIES_OFFSET    0x02
#define PCI_EXPRESS_DEVICE_CAPABILITIES_OFFSET  0x04
#define PCI_EXPRESS_DEVICE_CONTROL_OFFSET  0x08
#define PCI_EXPRESS_LINK_CAPABILITIES_OFFSET  0x0C
#define PCI_EXPRESS_SLOT_CAPABILITIES_OFFSET  0x14

//
// PCI Express Capabilities register: device/port type in bits 7:4.
//
#define PCIE_CAPABILITIES_PORT_TYPE_SHIFT  4
#define PCIE_CAPABILITIES_PORT_TYPE_MASK   0x0F
#define PCIE_DEVICE_PORT_TYPE_PCIE_ENDPOINT         0x0
#define PCIE_DEVICE_PORT_TYPE_LEGACY_PCIE_ENDPOINT  0x1
#define PCIE_DEVICE_PORT_TYPE_ROOT_PORT             0x4
#define PCIE_DEVICE_PORT_TYPE_UPSTREAM_PORT         0x5
#define PCIE_DEVICE_PORT_TYPE_DOWNSTREAM_PORT       0x6
#define PCIE_DEVICE_PORT_TYPE_PCIE_TO_PCI_BRIDGE    0x7
#define PCIE_DEVICE_PORT_TYPE_PCI_TO_PCIE_BRIDGE    0x8

//
// Device Control: Max_Payload_Size in bits 7:5.
//
#define PCIE_DEVICE_CONTROL_MAX_PAYLOAD_SHIFT  5
#define PCIE_DEVICE_CONTROL_MAX_PAYLOAD_MASK   0xE0
#define PCIE_MAX_PAYLOAD_128B   0
#define PCIE_MAX_PAYLOAD_256B   1
#define PCIE_MAX_PAYLOAD_512B   2
#define PCIE_MAX_PAYLOAD_1024B  3
#define PCIE_MAX_PAYLOAD_2048B  4
#define PCIE_MAX_PAYLOAD_4096B  5

//
// Link Capabilities: Max Link Speed bits 3:0, Maximum Link Width bits 9:4.
//
#define PCIE_LINK_CAPABILITIES_MAX_SPEED_MASK   0x0000000Fu
#define PCIE_LINK_CAPABILITIES_MAX_WIDTH_SHIFT  4
#define PCIE_LINK_CAPABILITIES_MAX_WIDTH_MASK   0x3Fu

//
// Slot Capabilities: Hot-Plug Capable bit 6, Physical Slot Number bits 31:19.
//
#define PCIE_SLOT_CAPABILITIES_HOT_PLUG_CAPABLE      BIT6
#define PCIE_SLOT_CAPABILITIES_PHYSICAL_SLOT_SHIFT   19
#define PCIE_SLOT_CAPABILITIES_PHYSICAL_SLOT_MASK    0x1FFFu
#define PCIE_SLOT_CAPABILITIES_BELOW_SLOT_NUMBER     0x0007FFFFu

#endif
