// The human-readable report of a run: steps with statuses, the map and slot
// records as tables, IPMI exchanges, config writes, events, asserts, log
// lines, pool and counters.
#pragma once

#include <ostream>

#include <nlohmann/json.hpp>

#include "HostScenario.h"

namespace sim {

// Writes the report of one run, read from the run's JSON trace.
void WriteReport(std::ostream& out, const host::Scenario& scenario, const nlohmann::json& trace);

}  // namespace sim
