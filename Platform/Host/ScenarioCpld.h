// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The backplane CPLD of a scenario: the register file that the platform's
// I/O ports 0x900/0x901/0x904 reach.
#pragma once

#include <vector>

#include "ScenarioJson.h"

namespace host::scenario {

// The 64 KiB register file for the value of "cpld".
std::vector<uint8_t> LoadCpld(const Value& value);

}  // namespace host::scenario
