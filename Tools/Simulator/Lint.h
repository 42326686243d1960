// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Warnings about a platform that the driver tolerates without a word:
// entries it cannot use, ports it cannot pair, slot numbers that collide in
// the tables or in what it wrote, bus ranges that split the tree from the
// device paths, switches it never unlocks, bays and buses out of the range
// that was tested; and notes on what it changed of a real dump.
#pragma once

#include <string>
#include <vector>

#include "Session.h"
#include "Style.h"

namespace sim {

struct Warning {
  std::string rule;  // a short stable name, such as "slot-number-collision"
  std::string text;
  bool note = false;  // informational: worth knowing, not wrong
};

// Every rule Lint applies, in the order of the README's table.
struct LintRule {
  const char* name;
  const char* what;
  bool note;
};
const std::vector<LintRule>& LintRules();

std::vector<Warning> Lint(const Session& session);

// Whether any of them is a warning rather than a note.
bool AnyWarning(const std::vector<Warning>& warnings);

// "2 warnings, 1 note", "0 warnings".
std::string CountText(const std::vector<Warning>& warnings);

// "warning: TEXT [RULE]" and "note: TEXT [RULE]" lines, or "no warnings".
void WriteWarnings(std::ostream& out, const std::vector<Warning>& warnings, const Style& style);

}  // namespace sim
