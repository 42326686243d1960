// What each service step costs in hardware accesses, and the time that
// would take on a real board under stated per-access latencies.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "HostTrace.h"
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
  uint64_t TotalNs() const { return configNs + portNs + ipmiNs + logNs; }
};

StepCost CostOf(const std::string& call, const host::Counters& counters);

// The header with the latencies and their reasons, one row per step, and
// the total.
void WriteCost(std::ostream& out, const host::Trace& trace, const Style& style);

}  // namespace sim
