/** @file
  Tells whether a named platform setting holds a given UTF-16 string, byte
  for byte. The setting protocol is located once and kept for the life of
  the driver.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Library/PlatformSettingLib.h>

//
// Set on the first successful location; an interface of NULL is never kept.
//
STATIC PLATFORM_SETTING_PROTOCOL  *mPlatformSetting;

/**
  TRUE when setting Name holds exactly the expected bytes: same length, same
  content. A missing setting protocol, a setting that cannot be read and a
  value of another length or content all give FALSE.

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
  )
{
  EFI_STATUS                 Status;
  PLATFORM_SETTING_PROTOCOL  *Setting;
  UINT16                     Size;
  VOID                       *Value;
  UINTN                      ExpectedLength;
  BOOLEAN                    Equal;

  if ((Name == NULL) || (Expected == NULL)) {
    return FALSE;
  }

  if (mPlatformSetting == NULL) {
    Setting = NULL;
    Status  = gBS->LocateProtocol (&gPlatformSettingProtocolGuid, NULL, (VOID **)&Setting);
    if (EFI_ERROR (Status) || (Setting == NULL)) {
      return FALSE;
    }

    mPlatformSetting = Setting;
  }

  Size   = 0;
  Value  = NULL;
  Status = mPlatformSetting->GetSettingValue (
                               mPlatformSetting,
                               &gPlatformSettingNamespaceGuid,
                               Name,
                               &Size,
                               &Value
                               );

  ExpectedLength = (ExpectedSize != NULL) ? *ExpectedSize : StrSize (Expected);
  Equal          = (BOOLEAN)(!EFI_ERROR (Status) &&
                             (Value != NULL) &&
                             (ExpectedLength == Size) &&
                             (CompareMem (Expected, Value, ExpectedLength) == 0));

  if (Value != NULL) {
    FreePool (Value);
  }

  return Equal;
}
