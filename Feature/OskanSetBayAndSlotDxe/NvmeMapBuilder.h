/** @file
  Internal interface of the bus-to-bay/slot map builder: the build's running
  counts, the appends to the map's tables, the two walks, and the small
  configuration reads they share.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef NVME_MAP_BUILDER_H_
#define NVME_MAP_BUILDER_H_

#include "OskanSetBayAndSlotDxe.h"

#include <Library/OskanNvmeLib.h>

//
// The name that the builder's messages carry, whichever walk prints them.
//
#define NVME_MAP_BUILD_NAME  "PrepareNVMeBusToBaySlotMap"

//
// Host-bridge HIDs of a direct-connect port's first device-path node: the
// platform's tables use PNP0A03; some host bridges enumerate with the other.
//
#define NVME_HOST_BRIDGE_HID_PNP0A03    0x0A0341D0u
#define NVME_HOST_BRIDGE_HID_ALTERNATE  0x00168E09u

//
// Location types of direct-connect table entries that are drive ports.
//
#define DPI_LOCATION_TYPE_DRIVE_PORT_12  0x12u
#define DPI_LOCATION_TYPE_DRIVE_PORT_13  0x13u
#define DPI_LOCATION_TYPE_DRIVE_PORT_15  0x15u
#define DPI_LOCATION_TYPE_DRIVE_PORT_16  0x16u

//
// Bytes of a PCI Express capability that the driver reads or writes: up to
// the end of Slot Capabilities. A capability placed closer than this to the
// end of the standard space counts as absent.
//
#define NVME_PCIE_CAPABILITY_USED_BYTES  (OFFSET_OF (PCI_CAPABILITY_PCIEXP, SlotCapability) + sizeof (UINT32))

//
// Result of a published build in which a walk found its table missing or
// empty, or did not run. Service 4 takes it as success.
//
#define NVME_MAP_BUILD_PARTIAL  EFI_WARN_UNKNOWN_GLYPH

//
// Running counts of one build. DrivePortCount counts every drive port found,
// also those the full table can no longer hold, so the final check sees the
// real total; the bridge counts never exceed the tables.
//
typedef struct {
  UINTN    DrivePortCount;
  UINTN    SwitchLinkPortCount;
  UINTN    RootPortCount;
} NVME_MAP_BUILD;

/**
  TRUE when the drive-port table holds MAX_NVME_MAP_ENTRIES records.

  @param[in] Build  The build's counts.

  @retval TRUE   The table is full.
  @retval FALSE  It has room.
**/
BOOLEAN
IsDrivePortTableFull (
  IN CONST NVME_MAP_BUILD  *Build
  );

/**
  Counts one drive port and stores its record while the table has room.

  @param[in,out] Build    The build's counts.
  @param[in]     Segment  Low 8 bits of the PCI segment.
  @param[in]     Bus      The bus the drive enumerates on.
  @param[in]     PciIo    The port's PCI I/O, borrowed.
  @param[in]     Bay      Bay from the platform's table.
  @param[in]     Slot     Slot from the platform's table.
**/
VOID
AppendDrivePort (
  IN OUT NVME_MAP_BUILD       *Build,
  IN     UINT8                Segment,
  IN     UINT8                Bus,
  IN     EFI_PCI_IO_PROTOCOL  *PciIo,
  IN     UINT8                Bay,
  IN     UINT8                Slot
  );

/**
  Appends a port behind which a further switch sits to SwitchLinkPorts. A
  full table drops the record with a message; the build goes on.

  @param[in,out] Build  The build's counts.
  @param[in]     Bus    The port's secondary bus.
  @param[in]     PciIo  The port's PCI I/O, borrowed.
**/
VOID
AppendSwitchLinkPort (
  IN OUT NVME_MAP_BUILD       *Build,
  IN     UINT8                Bus,
  IN     EFI_PCI_IO_PROTOCOL  *PciIo
  );

/**
  Appends the root port above a switch-attached drive port to RootPorts,
  unless the last record already names it by bus or by PCI I/O. A full table
  drops the record with a message; the build goes on.

  @param[in,out] Build  The build's counts.
  @param[in]     Bus    The root port's own bus.
  @param[in]     PciIo  The root port's PCI I/O, borrowed.
**/
VOID
AppendRootPortUnlessRepeated (
  IN OUT NVME_MAP_BUILD       *Build,
  IN     UINT8                Bus,
  IN     EFI_PCI_IO_PROTOCOL  *PciIo
  );

/**
  The direct-connect walk (EFI_SUCCESS, or EFI_NOT_FOUND for a missing or
  empty table).

  @param[in]     DpiPci2  The located DPI_PCI2_PROTOCOL.
  @param[in,out] Build    The build's counts.

  @retval EFI_SUCCESS    The table was walked, whatever was taken.
  @retval EFI_NOT_FOUND  The table is missing or empty.
**/
EFI_STATUS
NvmeMapDirectPortWalk (
  IN     DPI_PCI2_PROTOCOL  *DpiPci2,
  IN OUT NVME_MAP_BUILD     *Build
  );

/**
  The switch walk (EFI_SUCCESS, EFI_NOT_FOUND, or a failed handle search's
  status).

  @param[in]     DpiPci2  The located DPI_PCI2_PROTOCOL.
  @param[in,out] Build    The build's counts.

  @retval EFI_SUCCESS    The walk ran.
  @retval EFI_NOT_FOUND  The switch table is missing or empty, there are no
                         PCI I/O handles, or DPI_NVME_PROTOCOL is missing.
  @retval others         The status of a failed PCI I/O handle search.
**/
EFI_STATUS
NvmeMapSwitchPortWalk (
  IN     DPI_PCI2_PROTOCOL  *DpiPci2,
  IN OUT NVME_MAP_BUILD     *Build
  );

#endif
