// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Two runs of one board, the simulator's and the firmware's in QEMU, part by
// part of the trace: every difference, with those that are QEMU's own
// marked (a register QEMU keeps read-only shows the write in its trace but
// not in a read-back).
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Session.h"
#include "Style.h"

namespace sim {

struct Difference {
  std::string text;
  bool qemusOwn = false;  // a fact of QEMU's, not counted
};

struct ComparedPart {
  explicit ComparedPart(std::string partName) : name(std::move(partName)) {}

  std::string name;     // "map", "slot records", ...
  size_t compared = 0;  // items compared on the simulator's side
  std::vector<Difference> differences;
};

// The parts in the order they are printed: the map, the slot records, the
// IPMI exchanges, the configuration writes, the log lines, the events, the
// statuses, the asserts, and the board itself (where the firmware run's own
// observations disagree with the scenario or with each other).
std::vector<ComparedPart> CompareRuns(const Session& simulator, const Session& firmware,
                                      const std::vector<std::string>& boardProblems);

// Differences that are not QEMU's own.
size_t Counted(const std::vector<ComparedPart>& parts);

void WriteComparison(std::ostream& out, const std::vector<ComparedPart>& parts, const Style& style);

}  // namespace sim
