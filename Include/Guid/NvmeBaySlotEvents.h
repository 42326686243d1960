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
extern EFI_GUID  gNvmeTessaroBaySlotDataCompletedGuid;

//
// Signalled at the end of every publication to the BMC.
//
extern EFI_GUID  gNvmeLegacyBaySlotDataAvailableGuid;

#endif
