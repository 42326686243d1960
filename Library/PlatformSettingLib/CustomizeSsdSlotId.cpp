/** @file
  The hook that slot numbers pass through while "ESISSDSettingCust1" is
  enabled. This platform keeps its slot numbers as they are.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Library/PlatformSettingLib.h>

/**
  Gives the slot number to use in place of SlotId.

  @param SlotId  The slot number as the platform or the BMC reported it.

  @return  SlotId, unchanged.
**/
UINT8
CustomizeSsdSlotId (
  IN UINT8  SlotId
  )
{
  return SlotId;
}
