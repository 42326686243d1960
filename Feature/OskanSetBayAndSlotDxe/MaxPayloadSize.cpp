/** @file
  ConfigureMaxPayloadSize: 256-byte max payload on every port the
  bus-to-bay/slot map knows, drive ports first, then the switch-link ports,
  then the root ports above switch-attached drives.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "OskanSetBayAndSlotDxe.h"

#include <Library/OskanNvmeLib.h>

/**
  Sets 256 bytes on every port of one bridge table. A count without a table
  makes the service's result EFI_NOT_READY.

  @param[in]      Count   The table's record count.
  @param[in]      Table   The table, or NULL.
  @param[in, out] Result  The service's result; set to EFI_NOT_READY for a
                          count without a table.
**/
STATIC
VOID
ConfigureBridgeTable (
  IN     UINTN                   Count,
  IN     NVME_BRIDGE_PORT_ENTRY  *Table,
  IN OUT EFI_STATUS              *Result
  )
{
  UINTN  Index;

  for (Index = 0; Index < Count; Index++) {
    if (Table == NULL) {
      *Result = EFI_NOT_READY;
      continue;
    }

    SetPortMaxPayloadSize (Table[Index].PciIo, PCIE_MAX_PAYLOAD_SIZE_256B);
  }
}

/**
  Service 5: sets Max_Payload_Size to 256 bytes on the drive ports, the
  switch-link ports and the root ports of the map, in that order. Before the
  map is ready, or with no drive port, nothing is touched.

  @retval EFI_SUCCESS    Every listed port was visited (ports that could not
                         be set included; their statuses are not examined).
  @retval EFI_NOT_READY  A table with records has no table address; the other
                         tables were still visited.
**/
EFI_STATUS
EFIAPI
ConfigureMaxPayloadSize (
  VOID
  )
{
  EFI_STATUS  Result;
  UINTN       Index;

  DEBUG ((DEBUG_INFO, "%a() Start\n", "ConfigureMaxPayloadSize"));
  Result = EFI_SUCCESS;

  if (mNvmeBaySlotMapReady && (mNvmeBusBaySlotMap.DrivePortCount != 0)) {
    for (Index = 0; Index < mNvmeBusBaySlotMap.DrivePortCount; Index++) {
      if (mNvmeBusBaySlotMap.DrivePorts == NULL) {
        Result = EFI_NOT_READY;
        continue;
      }

      SetPortMaxPayloadSize (mNvmeBusBaySlotMap.DrivePorts[Index].PciIo, PCIE_MAX_PAYLOAD_SIZE_256B);
    }

    ConfigureBridgeTable (mNvmeBusBaySlotMap.SwitchLinkPortCount, mNvmeBusBaySlotMap.SwitchLinkPorts, &Result);
    ConfigureBridgeTable (mNvmeBusBaySlotMap.RootPortCount, mNvmeBusBaySlotMap.RootPorts, &Result);
  }

  DEBUG ((DEBUG_INFO, "%a() End\n", "ConfigureMaxPayloadSize"));
  return Result;
}
