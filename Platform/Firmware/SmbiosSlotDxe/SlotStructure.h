/** @file
  One PCIE_SSD_SLOT_INFO record as an SMBIOS System Slots (Type 9)
  structure, for the SMBIOS version the table is built for. Pure bytes in,
  bytes out, with no service or library call: the reference producer
  (SmbiosSlotDxe) and bayslot-sim compile this same source, so the two
  follow the same rules.

  The layout by version (DMTF SMBIOS Reference Specification, 7.10):
    2.6 to 3.1  Length 0x11: through Device/Function Number (0x10);
    3.2, 3.3    Length 0x13 + 5n: Data Bus Width (0x11), Peer Grouping
                Count n (0x12) and n peer groups of 5 bytes;
    3.4         Length 0x17 + 5n: then Slot Information, Slot Physical
                Width and Slot Pitch (a word) after the peer groups;
    3.5 on      Length 0x18 + 5n: then Slot Height.
  The record keeps Slot Information and Slot Pitch at 0x18 and 0x1A, where
  they would be with one peer group; the structure puts them where the
  count it writes implies.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef SMBIOS_SLOT_STRUCTURE_H_
#define SMBIOS_SLOT_STRUCTURE_H_

#include <OskanUefi.h>

//
// Lengths of the formatted area, with no peer group.
//
#define SLOT_STRUCTURE_LENGTH_2_6  0x11
#define SLOT_STRUCTURE_LENGTH_3_2  0x13
#define SLOT_STRUCTURE_LENGTH_3_4  0x17
#define SLOT_STRUCTURE_LENGTH_3_5  0x18

//
// Offsets of the fields that move with the version and the peer-group count.
//
#define SLOT_STRUCTURE_DATA_BUS_WIDTH       0x11
#define SLOT_STRUCTURE_PEER_GROUPING_COUNT  0x12
#define SLOT_STRUCTURE_SLOT_INFORMATION     0x13
#define SLOT_STRUCTURE_PHYSICAL_WIDTH       0x14
#define SLOT_STRUCTURE_SLOT_PITCH           0x15
#define SLOT_STRUCTURE_SLOT_HEIGHT          0x17

//
// The designation string, "Bay B Slot S" with decimal numbers, its NUL and
// the NUL that ends the string set.
//
#define SLOT_STRUCTURE_MAX_DESIGNATION  sizeof ("Bay 255 Slot 65535")

//
// The largest structure this builder writes.
//
#define SLOT_STRUCTURE_MAX_SIZE  (SLOT_STRUCTURE_LENGTH_3_5 + SLOT_STRUCTURE_MAX_DESIGNATION + 1)

/**
  Length of the formatted area of a Type 9 structure for an SMBIOS version,
  with no peer group.

  @param MajorVersion  The table's SMBIOS major version.
  @param MinorVersion  The table's SMBIOS minor version.
  @return              0x11, 0x13, 0x17 or 0x18.
**/
UINT8
SlotStructureLength (
  IN UINT8  MajorVersion,
  IN UINT8  MinorVersion
  );

/**
  Writes the Type 9 structure of one record: the formatted area (handle
  SMBIOS_HANDLE_PI_RESERVED, which EFI_SMBIOS_PROTOCOL.Add replaces), the
  designation string "Bay B Slot S" and the double NUL that ends the
  structure.

  @param Record        The record, as GetPcieSsdSlotInfoList hands it out.
  @param MajorVersion  The table's SMBIOS major version.
  @param MinorVersion  The table's SMBIOS minor version.
  @param Buffer        Receives the structure; SLOT_STRUCTURE_MAX_SIZE bytes.
  @return              The structure's size, strings included.
**/
UINTN
BuildSlotStructure (
  IN  CONST PCIE_SSD_SLOT_INFO  *Record,
  IN  UINT8                     MajorVersion,
  IN  UINT8                     MinorVersion,
  OUT UINT8                     *Buffer
  );

#endif
