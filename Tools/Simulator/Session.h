// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// One simulator run as every sub-command needs it: the scenario, the trace
// and its JSON, and the bus-to-bay/slot map the driver hands out.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "HostScenario.h"
#include "HostTrace.h"

namespace sim {

// Exit status of a scenario the loader refuses.
constexpr int kBadScenario = 2;
// Exit status of `run` when the driver crashed (the report says where).
constexpr int kDriverCrashed = 3;

struct Session {
  host::Scenario scenario;
  host::Trace trace;
  nlohmann::json json;
  // The map: the last one a step or listener handed out, else what
  // GetNVMeBaySlotMap hands out when it is called once more after the
  // scenario's steps (in a second run, so the trace stays the scenario's).
  std::optional<host::MapSnapshot> map;
  std::string mapSource;  // where the map came from, or why there is none
  std::string image;      // the driver image the run loaded
  // With injected faults: the run of the same scenario without them, and its JSON.
  std::optional<host::Trace> faultFree;
  nlohmann::json faultFreeJson;
  // The image's PcdPlatformPciVendorId, as the views judge ports by it.
  uint16_t platformVendorId = OSKAN_PLATFORM_PCI_VENDOR_ID;
};

// Loads FILE, or the built-in default platform when FILE is empty. On failure
// writes the loader's message to err and returns nothing.
std::optional<host::Scenario> LoadScenario(const std::string& file, std::ostream& err);

// Runs the scenario against fresh images of imagePath ("" = this build's).
Session RunSession(host::Scenario scenario, const std::string& imagePath = "");

// Sets the session's map to the last one a step handed out, else the first
// a listener got; false when none did.
bool FindHandedOutMap(Session& session);

// Sets the session's map to what GetNVMeBaySlotMap handed out (or the status
// it returned) when called once more after the steps.
void SetMapAfterSteps(Session& session, const std::optional<host::MapSnapshot>& map, uint64_t status);

}  // namespace sim
