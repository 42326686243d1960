/** @file
  PlatformSettingLib: test of a named platform setting, and the slot-number
  hook that the setting "ESISSDSettingCust1" routes slot numbers through.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef PLATFORM_SETTING_LIB_H_
#define PLATFORM_SETTING_LIB_H_

#include <OskanUefi.h>

#ifdef __cplusplus
extern "C" {
#endif

//
// The setting that routes drive slot numbers through CustomizeSsdSlotId, and
// the value that enables it.
//
#define SSD_SLOT_ID_SETTING_NAME     ((CHAR16 *)L"ESISSDSettingCust1")
#define SSD_SLOT_ID_SETTING_ENABLED  ((CHAR16 *)L"Enabled")

/**
  TRUE when setting Name holds exactly the ExpectedSize bytes of Expected
  (ExpectedSize NULL: Expected with its terminator).

  @param Name          The setting's name.
  @param Expected      The string to compare with.
  @param ExpectedSize  Bytes of Expected to compare; NULL: the size of
                       Expected with its terminator.

  @retval TRUE   The stored value is exactly the expected bytes.
  @retval FALSE  Otherwise, or Name or Expected is NULL.
**/
BOOLEAN
IsSettingStringEqual (
  IN CHAR16  *Name,
  IN CHAR16  *Expected,
  IN UINT16  *ExpectedSize OPTIONAL
  );

UINT8
CustomizeSsdSlotId (
  IN UINT8  SlotId
  );

#ifdef __cplusplus
}
#endif

#endif
