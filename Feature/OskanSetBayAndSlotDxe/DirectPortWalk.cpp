/** @file
  The map builder's direct-connect walk: drive ports on root ports, taken
  from the platform's direct-connect table by device path, with the table
  printed at DEBUG_INFO as it is walked.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "NvmeMapBuilder.h"

#include <Library/OskanNvmeLib.h>

//
// Frame of the printed table.
//
#define DIRECT_TABLE_SEPARATOR \
  "\n================================================================================================"

/**
  TRUE for the location types that are drive ports.

  @param[in] LocationType  The entry's LocationType.

  @retval TRUE   A drive port's location type.
  @retval FALSE  Any other.
**/
STATIC
BOOLEAN
IsDriveLocationType (
  IN UINT32  LocationType
  )
{
  return (BOOLEAN)((LocationType == DPI_LOCATION_TYPE_DRIVE_PORT_12) ||
                   (LocationType == DPI_LOCATION_TYPE_DRIVE_PORT_13) ||
                   (LocationType == DPI_LOCATION_TYPE_DRIVE_PORT_15) ||
                   (LocationType == DPI_LOCATION_TYPE_DRIVE_PORT_16));
}

/**
  The ACPI node at the start of DevicePath when it carries a HID and is long
  enough to hold it, else NULL. Only two sub-types carry one: ACPI_DP, and
  the expanded form, which keeps its HID right after the node header too.
  The four bytes there mean something else in an _ADR or an NVDIMM node, and
  the path is the platform's own buffer, so those are never touched.

  @param[in] DevicePath  The platform's path of the port.

  @return The node, or NULL.
**/
STATIC
ACPI_HID_DEVICE_PATH *
GetHostBridgeNode (
  IN EFI_DEVICE_PATH_PROTOCOL  *DevicePath
  )
{
  if ((DevicePathType (DevicePath) != ACPI_DEVICE_PATH) ||
      ((DevicePathSubType (DevicePath) != ACPI_DP) && (DevicePathSubType (DevicePath) != ACPI_EXTENDED_DP)) ||
      (DevicePathNodeLength (DevicePath) < OFFSET_OF (ACPI_HID_DEVICE_PATH, UID)))
  {
    return NULL;
  }

  return (ACPI_HID_DEVICE_PATH *)DevicePath;
}

/**
  The PCI I/O of the port that the entry's path names. When the platform's
  path gives the host bridge as PNP0A03 and no function has that path, the
  HID is rewritten in place to the alternate value (the path belongs to the
  platform and keeps it) and the lookup is repeated once.

  @param[in] DevicePath  The entry's path, or NULL.

  @return The port's PCI I/O, or NULL (logged) when none is found; NULL
          without a lookup for a NULL path.
**/
STATIC
EFI_PCI_IO_PROTOCOL *
FindDirectPortPciIo (
  IN EFI_DEVICE_PATH_PROTOCOL  *DevicePath
  )
{
  EFI_PCI_IO_PROTOCOL   *PciIo;
  ACPI_HID_DEVICE_PATH  *HostBridge;

  PciIo = NULL;
  if (DevicePath != NULL) {
    PciIo = GetPciIoFromDevicePath (DevicePath);
    if (PciIo == NULL) {
      HostBridge = GetHostBridgeNode (DevicePath);
      if ((HostBridge != NULL) && (HostBridge->HID == NVME_HOST_BRIDGE_HID_PNP0A03)) {
        HostBridge->HID = NVME_HOST_BRIDGE_HID_ALTERNATE;
      }

      PciIo = GetPciIoFromDevicePath (DevicePath);
    }
  }

  if (PciIo == NULL) {
    DEBUG ((DEBUG_INFO, "    ::PciIo not found for the path.\n"));
  }

  return PciIo;
}

/**
  Takes one qualifying port: reads its secondary bus, appends its drive-port
  record and ends its table line.

  @param[in, out] Build  The map build.
  @param[in]      PciIo  The port.
  @param[in]      Entry  The port's direct-connect entry, for its bay and slot.
**/
STATIC
VOID
TakeDirectPort (
  IN OUT NVME_MAP_BUILD               *Build,
  IN     EFI_PCI_IO_PROTOCOL          *PciIo,
  IN     CONST DPI_DIRECT_PORT_ENTRY  *Entry
  )
{
  UINTN  Segment;
  UINTN  Bus;
  UINTN  Device;
  UINTN  Function;
  UINT8  SecondaryBus;

  Segment  = 0;
  Bus      = 0;
  Device   = 0;
  Function = 0;
  PciIo->GetLocation (PciIo, &Segment, &Bus, &Device, &Function);
  SecondaryBus = PciSegmentRead8 (PCI_SEGMENT_LIB_ADDRESS (Segment, Bus, Device, Function, PCI_BRIDGE_SECONDARY_BUS_REGISTER_OFFSET));

  AppendDrivePort (Build, (UINT8)Segment, SecondaryBus, PciIo, Entry->Bay, Entry->Slot);
  DEBUG ((
    DEBUG_INFO,
    " | ->(%d,%d) | 0x%x:0x%x:0x%x:0x%x | 0x%x|",
    (UINT32)Entry->Bay,
    (UINT32)Entry->Slot,
    (UINT32)Segment,
    (UINT32)Bus,
    (UINT32)Device,
    (UINT32)Function,
    (UINT32)SecondaryBus
    ));
}

/**
  The direct-connect walk: every hot-plug root port of the platform's
  direct-connect table with a known bay and slot becomes a drive-port record,
  in table order, until the drive-port table is full.

  The index is wider than the table's 16-bit count, so that the walk, which
  also asks for index count itself, ends for any count.

  @param[in]     DpiPci2  The located DPI_PCI2_PROTOCOL.
  @param[in,out] Build    The build's counts.

  @retval EFI_SUCCESS    The table was walked, whatever was taken.
  @retval EFI_NOT_FOUND  The table is missing or empty.
**/
EFI_STATUS
NvmeMapDirectPortWalk (
  IN     DPI_PCI2_PROTOCOL  *DpiPci2,
  IN OUT NVME_MAP_BUILD     *Build
  )
{
  EFI_STATUS                Status;
  UINT16                    Count;
  UINT32                    Index;
  DPI_DIRECT_PORT_ENTRY     Entry;
  EFI_DEVICE_PATH_PROTOCOL  *DevicePath;
  EFI_PCI_IO_PROTOCOL       *PciIo;
  CHAR16                    *PathText;
  BOOLEAN                   KnownBaySlot;
  BOOLEAN                   Taken;
  BOOLEAN                   TableFull;

  Count  = 0;
  Status = DpiPci2->GetDirectPortEntry (DpiPci2, 0, NULL, &Count);
  if ((Status != EFI_SUCCESS) || (Count == 0)) {
    DEBUG ((DEBUG_INFO, "%a: No Direct Connect slots found \n", NVME_MAP_BUILD_NAME));
    return EFI_NOT_FOUND;
  }

  DEBUG ((DEBUG_INFO, "%a: NVMe Table Direct Connect \n", NVME_MAP_BUILD_NAME));
  DEBUG ((DEBUG_INFO, "%a: Pci Ports DpiPCI entries: %d\n", NVME_MAP_BUILD_NAME, (UINT32)Count));
  DEBUG ((DEBUG_INFO, DIRECT_TABLE_SEPARATOR));
  DEBUG ((DEBUG_INFO, "\n| Index | LocationType | Bay | Slot |NVMeSlot ->(Bay,Slot)|NVMeInfo -> RP Seg,Bus,Dev,Func| Sec Bus|"));

  TableFull = FALSE;
  for (Index = 0; (Index <= Count) && !TableFull; Index++) {
    ZeroMem (&Entry, sizeof (Entry));
    Status = DpiPci2->GetDirectPortEntry (DpiPci2, (UINT16)Index, &Entry, &Count);
    if (EFI_ERROR (Status)) {
      continue;
    }

    //
    // A malformed path from the table is neither printed nor looked up: it
    // counts as no path. The text form is for the debug lines only; it is
    // pool memory.
    //
    DevicePath = (GetPlatformDevicePathSize (Entry.DevicePath) != 0) ? Entry.DevicePath : NULL;
    PathText   = NULL;
    if ((DevicePath != NULL) && DebugPrintLevelEnabled (DEBUG_INFO)) {
      PathText = ConvertDevicePathToText (DevicePath, FALSE, FALSE);
    }

    DEBUG ((
      DEBUG_INFO,
      "\n|  %d  |  %d  |  %d  | %d  |%s |",
      Index,
      Entry.LocationType,
      (UINT32)Entry.Bay,
      (UINT32)Entry.Slot,
      PathText
      ));

    if (IsDriveLocationType (Entry.LocationType)) {
      PciIo        = FindDirectPortPciIo (DevicePath);
      KnownBaySlot = (BOOLEAN)((Entry.Bay != DPI_NO_BAY_OR_SLOT) && (Entry.Slot != DPI_NO_BAY_OR_SLOT));
      Taken        = (BOOLEAN)((PciIo != NULL) && IsPortHotPlugCapable (PciIo) && KnownBaySlot);

      if (!Taken) {
        if (!KnownBaySlot) {
          DEBUG ((DEBUG_INFO, "\n Cannot find Bay/Slot ID for Hotplug port at  %s", PathText));
        }
      } else if (IsDrivePortTableFull (Build)) {
        TableFull = TRUE;
      } else {
        TakeDirectPort (Build, PciIo, &Entry);
      }
    }

    if (PathText != NULL) {
      FreePool (PathText);
    }
  }

  DEBUG ((DEBUG_INFO, DIRECT_TABLE_SEPARATOR "\n"));
  return EFI_SUCCESS;
}
