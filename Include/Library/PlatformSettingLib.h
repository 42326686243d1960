/** @file
  PlatformSettingLib: test of a named platform setting, and the slot-number
  hook that the setting "ESISSDSettingCust1" routes slot numbers through.
**/
#ifndef PLATFORM_SETTING_LIB_H_
#define PLATFORM_SETTING_LIB_H_

#include <Uefi.h>

//
// The setting that routes drive slot numbers through CustomizeSsdSlotId, and
// the value that enables it.
//
inline CHAR16  gSsdSlotIdSettingName[]    = u"ESISSDSettingCust1";
inline CHAR16  gSsdSlotIdSettingEnabled[] = u"Enabled";

/**
  TRUE when setting Name holds exactly the ExpectedSize bytes of Expected
  (ExpectedSize NULL: Expected with its terminator).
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

#endif
