/** @file
  Checks a device path that the platform hands over before any device-path
  library code walks it. The library's helpers trust a path: they walk until
  an end node and read each node's fields by its type, so a node shorter than
  its structure, a string without its terminator or a missing end node makes
  them read past the path (or never stop). The platform's tables are outside
  input, so the driver checks them first.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "OskanSetBayAndSlotDxe.h"

typedef struct {
  UINT8     Type;
  UINT8     SubType;
  UINT16    MinimumLength;  ///< the bytes the node's text form reads
} NODE_LENGTH_RULE;

//
// Every node kind whose text form reads fields past the header. A node of
// another kind prints as its raw bytes, within its own length. A USB WWID
// node needs a character of serial number: the text form terminates a serial
// number that ends without one in a copy, but prints an empty one in place,
// reading on past the node for its terminator.
//
STATIC CONST NODE_LENGTH_RULE  mNodeLengthRules[] = {
  { HARDWARE_DEVICE_PATH,  HW_PCI_DP,                      sizeof (PCI_DEVICE_PATH)                                },
  { HARDWARE_DEVICE_PATH,  HW_PCCARD_DP,                   sizeof (PCCARD_DEVICE_PATH)                             },
  { HARDWARE_DEVICE_PATH,  HW_MEMMAP_DP,                   sizeof (MEMMAP_DEVICE_PATH)                             },
  { HARDWARE_DEVICE_PATH,  HW_VENDOR_DP,                   sizeof (VENDOR_DEVICE_PATH)                             },
  { HARDWARE_DEVICE_PATH,  HW_CONTROLLER_DP,               sizeof (CONTROLLER_DEVICE_PATH)                         },
  { HARDWARE_DEVICE_PATH,  HW_BMC_DP,                      sizeof (BMC_DEVICE_PATH)                                },
  { ACPI_DEVICE_PATH,      ACPI_DP,                        sizeof (ACPI_HID_DEVICE_PATH)                           },
  { ACPI_DEVICE_PATH,      ACPI_EXTENDED_DP,               sizeof (ACPI_EXTENDED_HID_DEVICE_PATH)                  },
  { ACPI_DEVICE_PATH,      ACPI_ADR_DP,                    sizeof (ACPI_ADR_DEVICE_PATH)                           },
  { MESSAGING_DEVICE_PATH, MSG_ATAPI_DP,                   sizeof (ATAPI_DEVICE_PATH)                              },
  { MESSAGING_DEVICE_PATH, MSG_SCSI_DP,                    sizeof (SCSI_DEVICE_PATH)                               },
  { MESSAGING_DEVICE_PATH, MSG_FIBRECHANNEL_DP,            sizeof (FIBRECHANNEL_DEVICE_PATH)                       },
  { MESSAGING_DEVICE_PATH, MSG_FIBRECHANNELEX_DP,          sizeof (FIBRECHANNELEX_DEVICE_PATH)                     },
  { MESSAGING_DEVICE_PATH, MSG_SASEX_DP,                   sizeof (SASEX_DEVICE_PATH)                              },
  { MESSAGING_DEVICE_PATH, MSG_NVME_NAMESPACE_DP,          sizeof (NVME_NAMESPACE_DEVICE_PATH)                     },
  { MESSAGING_DEVICE_PATH, MSG_UFS_DP,                     sizeof (UFS_DEVICE_PATH)                                },
  { MESSAGING_DEVICE_PATH, MSG_SD_DP,                      sizeof (SD_DEVICE_PATH)                                 },
  { MESSAGING_DEVICE_PATH, MSG_EMMC_DP,                    sizeof (EMMC_DEVICE_PATH)                               },
  { MESSAGING_DEVICE_PATH, MSG_1394_DP,                    sizeof (F1394_DEVICE_PATH)                              },
  { MESSAGING_DEVICE_PATH, MSG_USB_DP,                     sizeof (USB_DEVICE_PATH)                                },
  { MESSAGING_DEVICE_PATH, MSG_USB_WWID_DP,                sizeof (USB_WWID_DEVICE_PATH) + sizeof (CHAR16)         },
  { MESSAGING_DEVICE_PATH, MSG_DEVICE_LOGICAL_UNIT_DP,     sizeof (DEVICE_LOGICAL_UNIT_DEVICE_PATH)                },
  { MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP,               sizeof (USB_CLASS_DEVICE_PATH)                          },
  { MESSAGING_DEVICE_PATH, MSG_SATA_DP,                    sizeof (SATA_DEVICE_PATH)                               },
  { MESSAGING_DEVICE_PATH, MSG_I2O_DP,                     sizeof (I2O_DEVICE_PATH)                                },
  { MESSAGING_DEVICE_PATH, MSG_MAC_ADDR_DP,                sizeof (MAC_ADDR_DEVICE_PATH)                           },
  { MESSAGING_DEVICE_PATH, MSG_IPv4_DP,                    OFFSET_OF (IPv4_DEVICE_PATH, GatewayIpAddress)          },
  { MESSAGING_DEVICE_PATH, MSG_IPv6_DP,                    OFFSET_OF (IPv6_DEVICE_PATH, PrefixLength)              },
  { MESSAGING_DEVICE_PATH, MSG_INFINIBAND_DP,              sizeof (INFINIBAND_DEVICE_PATH)                         },
  { MESSAGING_DEVICE_PATH, MSG_UART_DP,                    sizeof (UART_DEVICE_PATH)                               },
  { MESSAGING_DEVICE_PATH, MSG_VENDOR_DP,                  sizeof (VENDOR_DEVICE_PATH)                             },
  { MESSAGING_DEVICE_PATH, MSG_ISCSI_DP,                   sizeof (ISCSI_DEVICE_PATH)                              },
  { MESSAGING_DEVICE_PATH, MSG_VLAN_DP,                    sizeof (VLAN_DEVICE_PATH)                               },
  { MESSAGING_DEVICE_PATH, MSG_DNS_DP,                     OFFSET_OF (DNS_DEVICE_PATH, DnsServerIp)                },
  { MESSAGING_DEVICE_PATH, MSG_URI_DP,                     sizeof (URI_DEVICE_PATH)                                },
  { MESSAGING_DEVICE_PATH, MSG_BLUETOOTH_DP,               sizeof (BLUETOOTH_DEVICE_PATH)                          },
  { MESSAGING_DEVICE_PATH, MSG_WIFI_DP,                    sizeof (WIFI_DEVICE_PATH)                               },
  { MESSAGING_DEVICE_PATH, MSG_BLUETOOTH_LE_DP,            sizeof (BLUETOOTH_LE_DEVICE_PATH)                       },
  { MEDIA_DEVICE_PATH,     MEDIA_HARDDRIVE_DP,             sizeof (HARDDRIVE_DEVICE_PATH)                          },
  { MEDIA_DEVICE_PATH,     MEDIA_CDROM_DP,                 sizeof (CDROM_DEVICE_PATH)                              },
  { MEDIA_DEVICE_PATH,     MEDIA_VENDOR_DP,                sizeof (VENDOR_DEVICE_PATH)                             },
  { MEDIA_DEVICE_PATH,     MEDIA_PROTOCOL_DP,              sizeof (MEDIA_PROTOCOL_DEVICE_PATH)                     },
  { MEDIA_DEVICE_PATH,     MEDIA_FILEPATH_DP,              sizeof (FILEPATH_DEVICE_PATH)                           },
  { MEDIA_DEVICE_PATH,     MEDIA_PIWG_FW_VOL_DP,           sizeof (MEDIA_FW_VOL_DEVICE_PATH)                       },
  { MEDIA_DEVICE_PATH,     MEDIA_PIWG_FW_FILE_DP,          sizeof (MEDIA_FW_VOL_FILEPATH_DEVICE_PATH)              },
  { MEDIA_DEVICE_PATH,     MEDIA_RELATIVE_OFFSET_RANGE_DP, sizeof (MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH)        },
  { MEDIA_DEVICE_PATH,     MEDIA_RAM_DISK_DP,              sizeof (MEDIA_RAM_DISK_DEVICE_PATH)                     },
  { BBS_DEVICE_PATH,       BBS_BBS_DP,                     sizeof (BBS_BBS_DEVICE_PATH)                            },
};

/**
  The number of NUL-terminated ASCII strings that start at offset Start of the
  node and end inside it.

  @param[in] Node    The node's bytes.
  @param[in] Start   Offset of the first string.
  @param[in] Length  The node's length.

  @return The number of strings that end before Length.
**/
STATIC
UINTN
CountAsciiStringsInNode (
  IN CONST UINT8  *Node,
  IN UINTN        Start,
  IN UINTN        Length
  )
{
  UINTN  Offset;
  UINTN  Strings;

  Strings = 0;
  for (Offset = Start; Offset < Length; Offset++) {
    if (Node[Offset] == 0) {
      Strings++;
    }
  }

  return Strings;
}

/**
  Whether a UTF-16 string that starts at offset Start of the node ends in a
  whole character of 0 inside it. Characters are read as bytes: a node's
  strings need not be aligned.

  @param[in] Node    The node's bytes.
  @param[in] Start   Offset of the string.
  @param[in] Length  The node's length.

  @retval TRUE   The string ends inside the node.
  @retval FALSE  It runs past the node's end.
**/
STATIC
BOOLEAN
IsUnicodeStringInNode (
  IN CONST UINT8  *Node,
  IN UINTN        Start,
  IN UINTN        Length
  )
{
  UINTN  Offset;

  for (Offset = Start; Offset + sizeof (CHAR16) <= Length; Offset += sizeof (CHAR16)) {
    if ((Node[Offset] == 0) && (Node[Offset + 1] == 0)) {
      return TRUE;
    }
  }

  return FALSE;
}

/**
  Whether a node with a valid header holds what its text form reads: its
  type's structure, and the strings that the structure leads into.

  @param[in] Node    The node, its header already checked.
  @param[in] Length  The node's length.

  @retval TRUE   The node holds its structure and strings.
  @retval FALSE  It is too short for them.
**/
STATIC
BOOLEAN
IsNodeLongEnough (
  IN CONST EFI_DEVICE_PATH_PROTOCOL  *Node,
  IN UINTN                           Length
  )
{
  UINTN        Index;
  CONST UINT8  *Bytes;

  for (Index = 0; Index < ARRAY_SIZE (mNodeLengthRules); Index++) {
    if ((mNodeLengthRules[Index].Type == Node->Type) && (mNodeLengthRules[Index].SubType == Node->SubType)) {
      if (Length < mNodeLengthRules[Index].MinimumLength) {
        return FALSE;
      }

      break;
    }
  }

  //
  // The strings are read up to their terminators: HID, UID and CID of an
  // expanded ACPI node, the target name of an iSCSI node and the description
  // of a BBS node (ASCII), the path name of a file path node (UTF-16: whole
  // characters, one of them 0; MdePkg's own check also wants the node's last
  // two bytes 0, and reads them as a character).
  //
  Bytes = (CONST UINT8 *)Node;
  if ((Node->Type == ACPI_DEVICE_PATH) && (Node->SubType == ACPI_EXTENDED_DP)) {
    return (BOOLEAN)(CountAsciiStringsInNode (Bytes, sizeof (ACPI_EXTENDED_HID_DEVICE_PATH), Length) >= 3);
  }

  if ((Node->Type == MESSAGING_DEVICE_PATH) && (Node->SubType == MSG_ISCSI_DP)) {
    return (BOOLEAN)(CountAsciiStringsInNode (Bytes, sizeof (ISCSI_DEVICE_PATH), Length) >= 1);
  }

  if ((Node->Type == BBS_DEVICE_PATH) && (Node->SubType == BBS_BBS_DP)) {
    return (BOOLEAN)(CountAsciiStringsInNode (Bytes, OFFSET_OF (BBS_BBS_DEVICE_PATH, String), Length) >= 1);
  }

  if ((Node->Type == MEDIA_DEVICE_PATH) && (Node->SubType == MEDIA_FILEPATH_DP)) {
    return (BOOLEAN)(((Length - OFFSET_OF (FILEPATH_DEVICE_PATH, PathName)) % sizeof (CHAR16) == 0) &&
                     (Bytes[Length - 1] == 0) && (Bytes[Length - 2] == 0) &&
                     IsUnicodeStringInNode (Bytes, OFFSET_OF (FILEPATH_DEVICE_PATH, PathName), Length));
  }

  return TRUE;
}

/**
  Size in bytes of a device path from the platform, end node included, after
  checking every node: its header, the structure of its kind, its strings, and
  an end node of END_DEVICE_PATH_LENGTH bytes within
  NVME_MAX_DEVICE_PATH_SIZE bytes of the start.

  @param[in] DevicePath  The path; NULL gives 0.

  @return The path's size, or 0 when it is NULL or malformed.
**/
UINTN
GetPlatformDevicePathSize (
  IN CONST EFI_DEVICE_PATH_PROTOCOL  *DevicePath
  )
{
  CONST UINT8                     *Start;
  CONST EFI_DEVICE_PATH_PROTOCOL  *Node;
  UINTN                           Offset;
  UINTN                           Length;

  if (DevicePath == NULL) {
    return 0;
  }

  Start  = (CONST UINT8 *)DevicePath;
  Offset = 0;
  for ( ; ;) {
    //
    // The header must fit before the node's length can be read.
    //
    if (Offset + sizeof (EFI_DEVICE_PATH_PROTOCOL) > NVME_MAX_DEVICE_PATH_SIZE) {
      return 0;
    }

    Node   = (CONST EFI_DEVICE_PATH_PROTOCOL *)(Start + Offset);
    Length = DevicePathNodeLength (Node);
    if ((Length < sizeof (EFI_DEVICE_PATH_PROTOCOL)) || (Length > NVME_MAX_DEVICE_PATH_SIZE - Offset)) {
      return 0;
    }

    if (IsDevicePathEnd (Node)) {
      return (Length == END_DEVICE_PATH_LENGTH) ? Offset + Length : 0;
    }

    if (!IsNodeLongEnough (Node, Length)) {
      return 0;
    }

    Offset += Length;
  }
}
