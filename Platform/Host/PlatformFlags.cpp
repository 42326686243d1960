// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The platform's feature flags (DSF) and named settings (PLATFORM_SETTING).
#include "HostPlatform.h"

namespace host {

// A failed query answers the opposite of the flag.
BOOLEAN HostPlatform::IsFeatureSet(UINTN feature) {
  // Without a dsf section no feature counts as set. The range test must come before the cast, or
  // 0x100000005 would narrow to 5 and match feature 5.
  bool set = scenario_.dsf.has_value() && feature <= UINT32_MAX &&
             scenario_.dsf->features.count(static_cast<uint32_t>(feature)) != 0;
  if (Intercept(PlatformCall::IsFeatureSet, {}) != nullptr) {
    set = !set;
  }
  return set ? TRUE : FALSE;
}

EFI_STATUS HostPlatform::SettingValue(const EFI_GUID* nameSpace, const CHAR16* name, UINT16* size, void** value) {
  // Size and value are written on success alone, so each error return leaves the caller's
  // variables as they were.
  if (nameSpace == nullptr || name == nullptr || size == nullptr || value == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (const CallFault* fault = Intercept(PlatformCall::GetSettingValue, {})) {
    return FaultStatus(*fault, EFI_DEVICE_ERROR);
  }
  // An unknown namespace and an unknown name give the same status.
  if (!SameGuid(*nameSpace, gPlatformSettingNamespaceGuid)) {
    return EFI_NOT_FOUND;
  }
  auto stored = scenario_.settings->find(Utf16(name));
  if (stored == scenario_.settings->end()) {
    return EFI_NOT_FOUND;
  }
  *value = HandOver(stored->second.data(), stored->second.size());
  *size = static_cast<UINT16>(stored->second.size());
  return EFI_SUCCESS;
}

}  // namespace host
