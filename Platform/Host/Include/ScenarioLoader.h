// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Scenario files (version 1): JSON with comments, validated key by key.
#pragma once

#include <string>
#include <string_view>

#include "HostScenario.h"

namespace host {

// Parses and validates a scenario. On failure returns false and sets error to
// a message that names the key path, such as
// "pci.functions[3].secondaryBus: expected 0..255, got 300".
bool LoadScenarioText(std::string_view text, Scenario& scenario, std::string& error);
bool LoadScenarioFile(const std::string& path, Scenario& scenario, std::string& error);

}  // namespace host
