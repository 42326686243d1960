// The human-readable report of a run: steps with statuses, the map and slot
// records as tables, IPMI exchanges, config writes, events, asserts, log
// lines, pool and counters.
#pragma once

#include <ostream>

#include <nlohmann/json.hpp>

#include "HostScenario.h"
#include "HostTrace.h"

namespace sim {

// Writes the report of one run, read from the run's JSON trace; what the
// platform refused or could not model comes from the trace itself.
void WriteReport(std::ostream& out, const host::Scenario& scenario, const host::Trace& run, const nlohmann::json& trace);

}  // namespace sim
