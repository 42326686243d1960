// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Driver tests through scenarios: a scenario text is the fixture, the trace
// of its run is what the test checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "HostRun.h"
#include "HostTrace.h"

namespace test {

// Loads the scenario and runs it against the driver image (the build's, or
// another one). A scenario the loader refuses fails the test with the
// loader's message and gives an empty trace.
host::Trace RunScenarioText(std::string_view scenarioJson, const std::string& imagePath = host::DefaultImagePath());

// The --json trace of the same run (null when the loader refuses it).
nlohmann::json RunScenarioJson(std::string_view scenarioJson);

// The texts of the run's log lines, of one DEBUG level or of all.
std::vector<std::string> LogTexts(const host::Trace& trace, std::optional<uint64_t> level = std::nullopt);

}  // namespace test
