// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The GUIDs this platform knows by name (named events, protocols, tables),
// and GUID text as PrintLib's %g prints it.
#include <algorithm>
#include <iterator>

#include "HostPlatform.h"

namespace host {
namespace {

struct NamedGuid {
  const EFI_GUID* guid;
  const char* name;
};

// One row serves both directions: GuidName returns the name and IsKnownGuidName accepts it, so the
// string must be spelled exactly as scenarios and traces use it.
const NamedGuid kKnownGuids[] = {
    {&gNvmeTessaroBaySlotDataCompletedGuid, "gNvmeTessaroBaySlotDataCompletedGuid"},
    {&gNvmeLegacyBaySlotDataAvailableGuid, "gNvmeLegacyBaySlotDataAvailableGuid"},
    {&gOskanSetBayAndSlotProtocolGuid, "gOskanSetBayAndSlotProtocolGuid"},
    {&gOskanIpmiTransportProtocolGuid, "gOskanIpmiTransportProtocolGuid"},
    {&gDpiNvmeProtocolGuid, "gDpiNvmeProtocolGuid"},
    {&gDpiPci2ProtocolGuid, "gDpiPci2ProtocolGuid"},
    {&gDsfProtocolGuid, "gDsfProtocolGuid"},
    {&gPlatformSettingProtocolGuid, "gPlatformSettingProtocolGuid"},
    {&gPlatformSettingNamespaceGuid, "gPlatformSettingNamespaceGuid"},
    {&gEfiPciIoProtocolGuid, "gEfiPciIoProtocolGuid"},
    {&gEfiDevicePathProtocolGuid, "gEfiDevicePathProtocolGuid"},
    {&gEfiHobListGuid, "gEfiHobListGuid"},
};

}  // namespace

std::string GuidText(const EFI_GUID& guid) {
  // GUID text is 36 characters (8-4-4-4-12 with hyphens), 37 with the terminator, so 40 bytes hold
  // it whole.
  CHAR8 text[40];
  AsciiSPrint(text, sizeof(text), "%g", &guid);
  return text;
}

std::string GuidName(const EFI_GUID& guid) {
  // Compares GUID values, not addresses, so an image's own copy of a GUID is recognised too.
  for (const NamedGuid& known : kKnownGuids) {
    if (SameGuid(*known.guid, guid)) {
      return known.name;
    }
  }
  return GuidText(guid);
}

// The match is exact and case-sensitive; the text GuidName falls back to for an unknown GUID is
// not accepted.
bool IsKnownGuidName(const std::string& name) {
  return std::any_of(std::begin(kKnownGuids), std::end(kKnownGuids),
                     [&](const NamedGuid& known) { return name == known.name; });
}

}  // namespace host
