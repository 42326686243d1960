// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The JSON trace of a run (--json), in the documented format.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "HostScenario.h"
#include "HostTrace.h"

namespace host {

nlohmann::json TraceToJson(const Scenario& scenario, const Trace& trace);

// Bytes as the trace writes them: lower-case two-digit bytes separated by
// single spaces ("0a 10 ff").
std::string HexText(const uint8_t* bytes, size_t size);

// A DEBUG level as the trace writes it: "INFO", "ERROR", "INIT", else hex.
std::string LevelName(uint64_t level);

}  // namespace host
