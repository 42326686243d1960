/** @file
  The bus-to-bay/slot map build: the once-per-boot frame around the two walks,
  the appends to the map's tables, the final check that publishes or rejects
  the map, the completion event, and the accessor that hands the map out.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "NvmeMapBuilder.h"

/**
  TRUE when the drive-port table holds MAX_NVME_MAP_ENTRIES records.

  @param[in] Build  The build's counts.

  @retval TRUE   The table is full.
  @retval FALSE  It has room.
**/
BOOLEAN
IsDrivePortTableFull (
  IN CONST NVME_MAP_BUILD  *Build
  )
{
  return (BOOLEAN)(Build->DrivePortCount >= MAX_NVME_MAP_ENTRIES);
}

/**
  Counts one drive port and, while the table has room, writes its record
  field by field (the alignment gaps keep their zeros). A count above
  MAX_NVME_MAP_ENTRIES makes the final check reject the build.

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
  )
{
  NVME_DRIVE_PORT_ENTRY  *Entry;

  if (!IsDrivePortTableFull (Build)) {
    Entry          = &mNvmeDrivePortTable[Build->DrivePortCount];
    Entry->Segment = Segment;
    Entry->Bus     = Bus;
    Entry->PciIo   = PciIo;
    Entry->Bay     = Bay;
    Entry->Slot    = Slot;
  }

  Build->DrivePortCount++;
}

/**
  Appends one bridge record to a bridge table, or drops it with a message
  when the table is full.

  @param[in,out] Table      The bridge table.
  @param[in,out] Count      Its running count.
  @param[in]     TableName  The table's name for the message.
  @param[in]     Bus        The record's bus.
  @param[in]     PciIo      The bridge's PCI I/O, borrowed.
**/
STATIC
VOID
AppendBridgePort (
  IN OUT NVME_BRIDGE_PORT_ENTRY  *Table,
  IN OUT UINTN                   *Count,
  IN     CONST CHAR8             *TableName,
  IN     UINT8                   Bus,
  IN     EFI_PCI_IO_PROTOCOL     *PciIo
  )
{
  if (*Count >= MAX_NVME_MAP_ENTRIES) {
    DEBUG ((DEBUG_INFO, "%a: %a table full, port on bus 0x%x not recorded\n", NVME_MAP_BUILD_NAME, TableName, (UINT32)Bus));
    return;
  }

  Table[*Count].Bus   = Bus;
  Table[*Count].PciIo = PciIo;
  *Count             += 1;
}

/**
  Appends a port behind which a further switch sits to SwitchLinkPorts.

  @param[in,out] Build  The build's counts.
  @param[in]     Bus    The port's secondary bus.
  @param[in]     PciIo  The port's PCI I/O, borrowed.
**/
VOID
AppendSwitchLinkPort (
  IN OUT NVME_MAP_BUILD       *Build,
  IN     UINT8                Bus,
  IN     EFI_PCI_IO_PROTOCOL  *PciIo
  )
{
  AppendBridgePort (mNvmeSwitchLinkPortTable, &Build->SwitchLinkPortCount, "SwitchLinkPorts", Bus, PciIo);
}

/**
  Appends a root port to RootPorts unless the last record already names it
  by bus or by PCI I/O; only the last record is compared.

  @param[in,out] Build  The build's counts.
  @param[in]     Bus    The root port's own bus.
  @param[in]     PciIo  The root port's PCI I/O, borrowed.
**/
VOID
AppendRootPortUnlessRepeated (
  IN OUT NVME_MAP_BUILD       *Build,
  IN     UINT8                Bus,
  IN     EFI_PCI_IO_PROTOCOL  *PciIo
  )
{
  NVME_BRIDGE_PORT_ENTRY  *Last;

  if (Build->RootPortCount > 0) {
    Last = &mNvmeRootPortTable[Build->RootPortCount - 1];
    if ((Last->Bus == Bus) || (Last->PciIo == PciIo)) {
      return;
    }
  }

  AppendBridgePort (mNvmeRootPortTable, &Build->RootPortCount, "RootPorts", Bus, PciIo);
}

/**
  Publishes the map when the walks found between 1 and MAX_NVME_MAP_ENTRIES
  drive ports.

  @param[in] Build         The build's counts.
  @param[in] DirectStatus  The direct-connect walk's status.
  @param[in] SwitchStatus  The switch walk's status.

  @retval EFI_SUCCESS             Published; both walks found their tables.
  @retval NVME_MAP_BUILD_PARTIAL  Published; a walk found no table or did not run.
  @retval EFI_UNSUPPORTED         No drive port, or too many; not published.
**/
STATIC
EFI_STATUS
PublishNvmeMap (
  IN CONST NVME_MAP_BUILD  *Build,
  IN EFI_STATUS            DirectStatus,
  IN EFI_STATUS            SwitchStatus
  )
{
  if ((Build->DrivePortCount == 0) || (Build->DrivePortCount > MAX_NVME_MAP_ENTRIES)) {
    DEBUG ((DEBUG_INFO, "%a: Invalid PciNvmePort value %d \n", NVME_MAP_BUILD_NAME, (UINT32)Build->DrivePortCount));
    return EFI_UNSUPPORTED;
  }

  mNvmeBusBaySlotMap.DrivePortCount      = Build->DrivePortCount;
  mNvmeBusBaySlotMap.DrivePorts          = mNvmeDrivePortTable;
  mNvmeBusBaySlotMap.SwitchLinkPortCount = Build->SwitchLinkPortCount;
  mNvmeBusBaySlotMap.SwitchLinkPorts     = mNvmeSwitchLinkPortTable;
  mNvmeBusBaySlotMap.RootPortCount       = Build->RootPortCount;
  mNvmeBusBaySlotMap.RootPorts           = mNvmeRootPortTable;

  //
  // Ready before the completion event, so that listeners get the finished map.
  //
  mNvmeBaySlotMapReady = TRUE;

  if ((DirectStatus != EFI_SUCCESS) || (SwitchStatus != EFI_SUCCESS)) {
    return NVME_MAP_BUILD_PARTIAL;
  }

  return EFI_SUCCESS;
}

/**
  Announces the end of the first build, successful or not. A failed signal is
  logged and changes nothing.
**/
STATIC
VOID
SignalNvmeMapBuildCompleted (
  VOID
  )
{
  EFI_STATUS  Status;

  DEBUG ((
    DEBUG_INFO,
    "%a: Calling EfiNamedEventSignal gNvmeTessaroBaySlotDataCompletedGuid %g\n",
    NVME_MAP_BUILD_NAME,
    &gNvmeTessaroBaySlotDataCompletedGuid
    ));
  Status = EfiNamedEventSignal (&gNvmeTessaroBaySlotDataCompletedGuid);
  if (EFI_ERROR (Status)) {
    DEBUG ((
      DEBUG_ERROR,
      "%a: ERROR %r from EfiNamedEventSignal gNvmeTessaroBaySlotDataCompletedGuid %g\n",
      NVME_MAP_BUILD_NAME,
      Status,
      &gNvmeTessaroBaySlotDataCompletedGuid
      ));
  }
}

/**
  The first build: locates DPI_PCI2_PROTOCOL, runs both walks and the final
  check, then signals gNvmeTessaroBaySlotDataCompletedGuid, whatever the
  outcome.

  @retval EFI_SUCCESS             Published; both walks found their tables.
  @retval NVME_MAP_BUILD_PARTIAL  Published; a walk found no table or did not run.
  @retval EFI_NOT_FOUND           DPI_PCI2_PROTOCOL is not installed.
  @retval EFI_UNSUPPORTED         No drive port, or more than 50.
**/
STATIC
EFI_STATUS
BuildNvmeMap (
  VOID
  )
{
  EFI_STATUS         Status;
  EFI_STATUS         DirectStatus;
  EFI_STATUS         SwitchStatus;
  DPI_PCI2_PROTOCOL  *DpiPci2;
  NVME_MAP_BUILD     Build;

  DpiPci2 = NULL;
  Status  = gBS->LocateProtocol (&gDpiPci2ProtocolGuid, NULL, (VOID **)&DpiPci2);
  if (EFI_ERROR (Status) || (DpiPci2 == NULL)) {
    Status = EFI_NOT_FOUND;
  } else {
    Build.DrivePortCount      = 0;
    Build.SwitchLinkPortCount = 0;
    Build.RootPortCount       = 0;

    DirectStatus = NvmeMapDirectPortWalk (DpiPci2, &Build);
    SwitchStatus = NvmeMapSwitchPortWalk (DpiPci2, &Build);
    Status       = PublishNvmeMap (&Build, DirectStatus, SwitchStatus);
  }

  SignalNvmeMapBuildCompleted ();
  return Status;
}

/**
  Builds the bus-to-bay/slot map, once per boot: the direct-connect walk,
  then the switch walk, then the final check; then signals
  gNvmeTessaroBaySlotDataCompletedGuid. A later call does nothing.

  @retval EFI_SUCCESS             The map is published and both walks found
                                  their tables; or a build was already started.
  @retval EFI_WARN_UNKNOWN_GLYPH  The map is published, but a walk found its
                                  table missing or empty, or did not run.
  @retval EFI_NOT_FOUND           DPI_PCI2_PROTOCOL is not installed.
  @retval EFI_UNSUPPORTED         The walks found no drive port, or more than 50.
**/
EFI_STATUS
EFIAPI
PrepareNVMeBusToBaySlotMap (
  VOID
  )
{
  EFI_STATUS  Status;

  DEBUG ((DEBUG_INFO, "%a: Start\n", NVME_MAP_BUILD_NAME));

  if (mNvmeBaySlotMapBuildStarted) {
    Status = EFI_SUCCESS;
  } else {
    //
    // Set before any call out of the driver: a listener that re-enters finds it.
    //
    mNvmeBaySlotMapBuildStarted = TRUE;
    Status                      = BuildNvmeMap ();
  }

  DEBUG ((DEBUG_INFO, "%a: End\n", NVME_MAP_BUILD_NAME));
  return Status;
}

/**
  Hands out the address of the bus-to-bay/slot map, building it first when no
  build was attempted yet. A failed build is not retried.

  @param[out] Map  The map's address (driver-global storage; not to be freed).

  @retval EFI_SUCCESS            *Map is set.
  @retval EFI_INVALID_PARAMETER  Map is NULL; nothing is built.
  @retval EFI_UNSUPPORTED        The build failed, now or earlier; *Map untouched.
**/
EFI_STATUS
EFIAPI
GetNVMeBaySlotMap (
  OUT NVME_BUS_BAY_SLOT_MAP  **Map
  )
{
  EFI_STATUS  Status;

  if (Map == NULL) {
    return EFI_INVALID_PARAMETER;
  }

  if (mNvmeBaySlotMapReady) {
    *Map = &mNvmeBusBaySlotMap;
    return EFI_SUCCESS;
  }

  if (mNvmeBaySlotMapBuildStarted) {
    return EFI_UNSUPPORTED;
  }

  Status = PrepareNVMeBusToBaySlotMap ();
  if (EFI_ERROR (Status)) {
    return EFI_UNSUPPORTED;
  }

  *Map = &mNvmeBusBaySlotMap;
  return EFI_SUCCESS;
}
