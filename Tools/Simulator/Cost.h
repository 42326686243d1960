// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// What each service step costs in hardware accesses, and the time that
// would take on a real board under stated per-access latencies: as a release
// build runs it (DEBUG compiled out), the headline, and as a debug build
// does, with the serial log of its DEBUG lines.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "HostTrace.h"
#include "Session.h"
#include "Style.h"

namespace sim {

// Modelled latencies, in nanoseconds.
constexpr uint64_t kConfigAccessNs = 1000;     // one ECAM configuration read or write
constexpr uint64_t kPortAccessNs = 1000;       // one LPC I/O cycle to the CPLD
constexpr uint64_t kIpmiExchangeNs = 5000000;  // one KCS request and response
constexpr uint64_t kSerialByteNs = 86806;      // 10 bits at 115200 baud

struct StepCost {
  std::string call;
  host::Counters counters;
  uint64_t configNs = 0;
  uint64_t portNs = 0;
  uint64_t ipmiNs = 0;
  uint64_t logNs = 0;
  // Without the serial log, as a release build spends it.
  uint64_t ReleaseNs() const { return configNs + portNs + ipmiNs; }
  uint64_t DebugNs() const { return ReleaseNs() + logNs; }
};

StepCost CostOf(const std::string& call, const host::Counters& counters);

// The session's scenario run once more with DEBUG output off.
host::Trace ReleaseRun(const Session& session);

// The headline (the release total), the latencies and what the two builds
// are, one row per step with the release run's accesses and both times, and
// the totals. debug is the run as the report shows it, release the same
// steps with DEBUG output off.
void WriteCost(std::ostream& out, const host::Trace& debug, const host::Trace& release, const Style& style);

}  // namespace sim
