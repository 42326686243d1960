// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The UEFI declarations the simulated platform works with: MdePkg's and the
// package's, through the package's prelude, and the HOB list that a DXE
// platform's system table carries. Also the step between MdePkg's CHAR16 (a
// 16-bit integer) and the char16_t strings of host code.
#pragma once

#include <string>

#include <OskanUefi.h>

extern "C" {
#include <Pi/PiMultiPhase.h>
#include <Guid/HobList.h>
#include <Library/UefiRuntimeServicesTableLib.h>

// The constructors of the table libraries, which code linked straight into a
// test binary runs as an image's entry glue would.
EFI_STATUS EFIAPI UefiBootServicesTableLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE* SystemTable);
EFI_STATUS EFIAPI UefiRuntimeServicesTableLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE* SystemTable);
}

namespace host {

inline const char16_t* AsUtf16(const CHAR16* text) { return reinterpret_cast<const char16_t*>(text); }
inline CHAR16* AsChar16(char16_t* text) { return reinterpret_cast<CHAR16*>(text); }
inline const CHAR16* AsChar16(const char16_t* text) { return reinterpret_cast<const CHAR16*>(text); }

// A NUL-terminated CHAR16 string as host text; "" for NULL.
inline std::u16string Utf16(const CHAR16* text) { return text != nullptr ? std::u16string(AsUtf16(text)) : u""; }

}  // namespace host
