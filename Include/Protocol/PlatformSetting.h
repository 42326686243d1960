/** @file
  PLATFORM_SETTING_PROTOCOL: the platform's named settings. Only member 1 is
  called; the value buffer it hands out is pool that the caller frees.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef PROTOCOL_PLATFORM_SETTING_H_
#define PROTOCOL_PLATFORM_SETTING_H_

#include <Uefi.h>

#define PLATFORM_SETTING_PROTOCOL_GUID \
  { 0x19603B03, 0xD8DA, 0x4575, { 0x89, 0x16, 0x46, 0xCA, 0xB0, 0x2B, 0xF6, 0x38 } }

extern EFI_GUID  gPlatformSettingProtocolGuid;

//
// The namespace the bay/slot driver's settings live in.
//
#define PLATFORM_SETTING_NAMESPACE_GUID \
  { 0xDB4B9AA9, 0x459A, 0x488C, { 0xA3, 0xE6, 0x07, 0xE6, 0x3C, 0xF2, 0x03, 0x08 } }

extern EFI_GUID  gPlatformSettingNamespaceGuid;

typedef struct _PLATFORM_SETTING_PROTOCOL PLATFORM_SETTING_PROTOCOL;

/**
  Gives the stored value of one named setting.

  @param[in]  This       The protocol.
  @param[in]  Namespace  The namespace the setting lives in.
  @param[in]  Name       The setting's name, a null-terminated string.
  @param[out] Size       On success, the value's length in bytes.
  @param[out] Value      On success, a pool buffer holding the value, which
                         the caller frees with FreePool.

  @retval EFI_SUCCESS  *Value and *Size describe the value.
  @return              An error status when the setting has no value; the
                       bay/slot driver then takes the setting as not equal to
                       anything and frees nothing.
**/
typedef
EFI_STATUS
(EFIAPI *PLATFORM_SETTING_GET_VALUE)(
  IN PLATFORM_SETTING_PROTOCOL  *This,
  IN EFI_GUID                   *Namespace,
  IN CHAR16                     *Name,
  OUT UINT16                    *Size,
  OUT VOID                      **Value
  );

struct _PLATFORM_SETTING_PROTOCOL {
  UINT64                        Revision;
  PLATFORM_SETTING_GET_VALUE    GetSettingValue;
};

STATIC_ASSERT (OFFSET_OF (PLATFORM_SETTING_PROTOCOL, GetSettingValue) == 1 * 8, "PLATFORM_SETTING_PROTOCOL member positions");

#endif
