// The JSON trace of a run (--json), in the documented format.
#pragma once

#include <nlohmann/json.hpp>

#include "HostScenario.h"
#include "HostTrace.h"

namespace host {

nlohmann::json TraceToJson(const Scenario& scenario, const Trace& trace);

}  // namespace host
