/** @file
  EFI_DEVICE_PATH_PROTOCOL and the node types this project builds and reads
  (UEFI Specification, chapter 10).
**/
#ifndef PROTOCOL_DEVICE_PATH_H_
#define PROTOCOL_DEVICE_PATH_H_

#include <Uefi/UefiBaseType.h>

// Describes device paths as packed byte sequences: each node starts with the common header, whose
// Length leads to the next node, until an end node closes the path. Type and SubType select the
// structure to read a node as. Packing keeps the structures equal to the bytes in memory, which
// the static_asserts check.
inline EFI_GUID  gEfiDevicePathProtocolGuid = {
  0x09576E91, 0x6D3F, 0x11D2, { 0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B }
};

#pragma pack(1)

typedef struct {
  UINT8    Type;
  UINT8    SubType;
  // Low byte first and counting the header: a PCI node stores 6, 0. Nodes may lie at odd
  // addresses, hence bytes and not a UINT16.
  UINT8    Length[2];
} EFI_DEVICE_PATH_PROTOCOL;

#define HARDWARE_DEVICE_PATH  0x01
#define HW_PCI_DP             0x01

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL    Header;
  // Function precedes Device, the reverse of the text form: Pci(0x1,0x0) is stored as 0, 1.
  UINT8                       Function;
  UINT8                       Device;
} PCI_DEVICE_PATH;

#define ACPI_DEVICE_PATH  0x02
#define ACPI_DP           0x01

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL    Header;
  UINT32                      HID;
  UINT32                      UID;
} ACPI_HID_DEVICE_PATH;

#define END_DEVICE_PATH_TYPE                0x7F
#define END_ENTIRE_DEVICE_PATH_SUBTYPE      0xFF
#define END_INSTANCE_DEVICE_PATH_SUBTYPE    0x01
#define END_DEVICE_PATH_LENGTH              (sizeof (EFI_DEVICE_PATH_PROTOCOL))

#pragma pack()

static_assert (sizeof (EFI_DEVICE_PATH_PROTOCOL) == 4, "device path node header");
static_assert (sizeof (PCI_DEVICE_PATH) == 6, "PCI device path node");
static_assert (sizeof (ACPI_HID_DEVICE_PATH) == 12, "ACPI device path node");
static_assert (OFFSET_OF (ACPI_HID_DEVICE_PATH, HID) == 4, "ACPI HID follows the node header");

//
// Compressed EISA PNP identifiers as ACPI HID values.
//
#define PNP_EISA_ID_CONST  0x41D0
#define EISA_ID(_Name, _Num)  ((UINT32)((_Name) | (_Num) << 16))
// 0x0A03 becomes 0x0A030000 | 0x41D0 = 0x0A0341D0, and EISA_ID_TO_NUM shifts it back to 0x0A03.
#define EISA_PNP_ID(_PNPId)   (EISA_ID (PNP_EISA_ID_CONST, (_PNPId)))
#define EISA_ID_TO_NUM(_Id)   ((_Id) >> 16)

#endif
