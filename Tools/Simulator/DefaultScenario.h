// The built-in default platform of `bayslot-sim run`: Scenarios/default.json,
// compiled into the binary.
#pragma once

namespace sim {

extern const char* const kDefaultScenario;

}  // namespace sim
