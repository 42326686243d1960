/** @file
  Storage of the bus-to-bay/slot map. Zero at load; the builder fills it once
  and other drivers read it through the address that GetNVMeBaySlotMap hands
  out, so nothing here is ever freed or moved.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "OskanSetBayAndSlotDxe.h"

NVME_BUS_BAY_SLOT_MAP   mNvmeBusBaySlotMap;
NVME_DRIVE_PORT_ENTRY   mNvmeDrivePortTable[MAX_NVME_MAP_ENTRIES];
NVME_BRIDGE_PORT_ENTRY  mNvmeSwitchLinkPortTable[MAX_NVME_MAP_ENTRIES];
NVME_BRIDGE_PORT_ENTRY  mNvmeRootPortTable[MAX_NVME_MAP_ENTRIES];
BOOLEAN                 mNvmeBaySlotMapBuildStarted;
BOOLEAN                 mNvmeBaySlotMapReady;
