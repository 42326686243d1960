// Warnings about a platform's tables that the driver tolerates without a
// word: entries it cannot use, ports it cannot pair, slot numbers that
// collide, bays and buses out of the range that was tested.
#pragma once

#include <string>
#include <vector>

#include "Session.h"
#include "Style.h"

namespace sim {

struct Warning {
  std::string rule;  // a short stable name, such as "slot-number-collision"
  std::string text;
};

std::vector<Warning> Lint(const Session& session);

// "warning: TEXT [RULE]" lines, or "no warnings".
void WriteWarnings(std::ostream& out, const std::vector<Warning>& warnings, const Style& style);

}  // namespace sim
