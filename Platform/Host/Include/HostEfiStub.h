// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// A typed EFIAPI stand-in for a service or member the simulated platform
// does not model: it takes the member's exact parameters and returns
// EFI_UNSUPPORTED, so an image that calls it sees a plain failure.
#pragma once

#include "HostUefi.h"

namespace host {

template <typename Service>
struct Unsupported;

template <typename... Args>
struct Unsupported<EFI_STATUS (EFIAPI *)(Args...)> {
  static EFI_STATUS EFIAPI Call(Args...) { return EFI_UNSUPPORTED; }
};

template <typename Service>
void SetUnsupported(Service& slot) {
  slot = &Unsupported<Service>::Call;
}

}  // namespace host
