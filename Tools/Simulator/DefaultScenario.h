// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The built-in default platform of `bayslot-sim run`: Scenarios/default.json,
// compiled into the binary.
#pragma once

namespace sim {

extern const char* const kDefaultScenario;

}  // namespace sim
