/** @file
  Named events of the bay/slot driver. Drivers that wait for them register a
  protocol notification on the GUID.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef GUID_NVME_BAY_SLOT_EVENTS_H_
#define GUID_NVME_BAY_SLOT_EVENTS_H_

#include <Uefi/UefiBaseType.h>

//
// Signalled once per boot, when the first build of the bus-to-bay/slot map
// has ended (successfully or not).
//
#define NVME_TESSARO_BAY_SLOT_DATA_COMPLETED_GUID \
  { 0xDD83A556, 0x2A38, 0x41F2, { 0x9D, 0x3E, 0xED, 0xE3, 0x2A, 0x2C, 0x69, 0x5B } }

extern EFI_GUID  gNvmeTessaroBaySlotDataCompletedGuid;

//
// Signalled at the end of every publication to the BMC.
//
#define NVME_LEGACY_BAY_SLOT_DATA_AVAILABLE_GUID \
  { 0x6D1BA782, 0xF557, 0x49E4, { 0xAC, 0xA8, 0xFA, 0xD5, 0x42, 0x58, 0x91, 0xE9 } }

extern EFI_GUID  gNvmeLegacyBaySlotDataAvailableGuid;

#endif
