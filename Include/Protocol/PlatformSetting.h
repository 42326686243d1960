/** @file
  PLATFORM_SETTING_PROTOCOL: the platform's named settings. Only member 1 is
  called; the value buffer it hands out is pool that the caller frees.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef PROTOCOL_PLATFORM_SETTING_H_
#define PROTOCOL_PLATFORM_SETTING_H_

#include <Uefi.h>

extern EFI_GUID  gPlatformSettingProtocolGuid;

//
// The namespace the bay/slot driver's settings live in.
//
extern EFI_GUID  gPlatformSettingNamespaceGuid;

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

STATIC_ASSERT (OFFSET_OF (PLATFORM_SETTING_PROTOCOL, GetSettingValue) == 1 * 8, "PLATFORM_SETTING_PROTOCOL member positions");

#endif
