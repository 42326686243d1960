/** @file
  PLATFORM_SETTING_PROTOCOL: the platform's named settings. Only member 1 is
  called; the value buffer it hands out is pool that the caller frees.
**/
#ifndef PROTOCOL_PLATFORM_SETTING_H_
#define PROTOCOL_PLATFORM_SETTING_H_

#include <Uefi.h>

inline EFI_GUID  gPlatformSettingProtocolGuid = {
  0x19603B03, 0xD8DA, 0x4575, { 0x89, 0x16, 0x46, 0xCA, 0xB0, 0x2B, 0xF6, 0x38 }
};

//
// The namespace the bay/slot driver's settings live in.
//
inline EFI_GUID  gPlatformSettingNamespaceGuid = {
  0xDB4B9AA9, 0x459A, 0x488C, { 0xA3, 0xE6, 0x07, 0xE6, 0x3C, 0xF2, 0x03, 0x08 }
};

typedef struct _PLATFORM_SETTING_PROTOCOL PLATFORM_SETTING_PROTOCOL;

typedef EFI_STATUS (EFIAPI *PLATFORM_SETTING_GET_VALUE)(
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

static_assert (OFFSET_OF (PLATFORM_SETTING_PROTOCOL, GetSettingValue) == 1 * 8, "PLATFORM_SETTING_PROTOCOL member positions");

#endif
