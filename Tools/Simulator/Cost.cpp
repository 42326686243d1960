// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The cost table: the per-step access counters of a release run (DEBUG
// output off) and of the debug run, priced per access.
#include "Cost.h"

#include <cstdio>

#include "HostRun.h"

namespace sim {

namespace {

// Prices access counters and prints them as a table. CostOf multiplies the counters by the
// latencies in the header, and WriteCost applies it to the totals of both traces and then to each
// pair of steps, which it matches by index. Row prints one such pair and stars the debug time when
// DEBUG output changed the hardware accesses. ReleaseRun produces the trace without DEBUG output
// that the comparison needs. Times are cut, not rounded, to whole microseconds: 86806 ns prints as
// 0.086 ms.
std::string Milliseconds(uint64_t ns) {
  char text[32];
  std::snprintf(text, sizeof(text), "%llu.%03llu ms", static_cast<unsigned long long>(ns / 1000000),
                static_cast<unsigned long long>(ns / 1000 % 1000));
  return text;
}

host::Counters Sum(const host::Counters& a, const host::Counters& b) {
  // The values are passed by position, so their order matters: a swapped pair would compile and
  // silently mix two counters.
  return {a.configReads + b.configReads, a.configWrites + b.configWrites, a.ioReads + b.ioReads,
          a.ioWrites + b.ioWrites,       a.ipmiExchanges + b.ipmiExchanges, a.logBytes + b.logBytes};
}

// Whether DEBUG output changed what the step did to the hardware.
bool SameAccesses(const host::Counters& a, const host::Counters& b) {
  // logBytes is left out on purpose: it is expected to differ between the two runs, and comparing
  // it would star steps merely for logging.
  return a.configReads == b.configReads && a.configWrites == b.configWrites && a.ioReads == b.ioReads &&
         a.ioWrites == b.ioWrites && a.ipmiExchanges == b.ipmiExchanges;
}

// Shared by the heading and the rows so that the columns line up. All nine columns are strings, so
// numbers have to be turned into text first. The widths are minimums: a long call name pushes the
// later columns right instead of being cut.
const char* const kRowFormat = "  %-5s %-37s %8s %8s %8s %6s %13s %10s %14s\n";

void Row(std::ostream& out, const std::string& step, const std::string& call, const StepCost& release,
         const StepCost& debug) {
  char line[256];
  const host::Counters& c = release.counters;
  bool same = SameAccesses(release.counters, debug.counters);
  // The access columns come from the release run; only the log bytes and the last time come from
  // the debug run. The c_str() pointers refer to temporaries that live until the snprintf call
  // ends, so they must not be moved into separate pointer variables.
  std::snprintf(line, sizeof(line), kRowFormat, step.c_str(), call.c_str(), std::to_string(c.configReads).c_str(),
                std::to_string(c.configWrites).c_str(), std::to_string(c.ioReads + c.ioWrites).c_str(),
                std::to_string(c.ipmiExchanges).c_str(), Milliseconds(release.ReleaseNs()).c_str(),
                std::to_string(debug.counters.logBytes).c_str(),
                (Milliseconds(debug.DebugNs()) + (same ? "" : " *")).c_str());
  out << line;
}

}  // namespace

StepCost CostOf(const std::string& call, const host::Counters& counters) {
  StepCost cost;
  cost.call = call;
  cost.counters = counters;
  // Reads and writes cost the same: 3 reads and 1 write give 4 * 1000 = 4000 ns.
  cost.configNs = (counters.configReads + counters.configWrites) * kConfigAccessNs;
  cost.portNs = (counters.ioReads + counters.ioWrites) * kPortAccessNs;
  cost.ipmiNs = counters.ipmiExchanges * kIpmiExchangeNs;
  // Kept apart from the other times, so that one StepCost can answer both ReleaseNs and DebugNs.
  cost.logNs = counters.logBytes * kSerialByteNs;
  return cost;
}

host::Trace ReleaseRun(const Session& session) {
  // WriteCost pairs steps by their index, which only makes sense when both traces come from the
  // same scenario, so this run takes the session's own scenario and image.
  return host::RunScenario(session.scenario, session.image, host::DebugOutput::Off, host::Crashes::Reported);
}

void WriteCost(std::ostream& out, const host::Trace& debug, const host::Trace& release, const Style& style) {
  host::Counters debugTotal;
  host::Counters releaseTotal;
  // The totals are needed before the table because the headline shows them. They are summed as
  // counters and priced once, which gives the same result as adding up priced steps.
  for (const host::CallRecord& step : debug.steps) {
    debugTotal = Sum(debugTotal, step.counters);
  }
  for (const host::CallRecord& step : release.steps) {
    releaseTotal = Sum(releaseTotal, step.counters);
  }
  // The call name stays empty because only the times and counters are used; the totals row gets
  // its label from the Row call below.
  StepCost releaseAll = CostOf("", releaseTotal);
  StepCost debugAll = CostOf("", debugTotal);
  out << style.Heading("Cost per step") << "\n"
      << "  Release build: " << Milliseconds(releaseAll.ReleaseNs()) << " modelled; debug build: "
      << Milliseconds(debugAll.DebugNs()) << ", " << Milliseconds(debugAll.logNs) << " of it the serial log\n\n"
      << "  Modelled time per access (figures assumed for a typical server board, not measured):\n"
      << "    config read or write    1 µs     ECAM: one non-posted memory read or write that the root\n"
      << "                                     complex turns into a configuration request\n"
      << "    CPLD port access        1 µs     one LPC I/O cycle (33 MHz, about 17 clocks with sync\n"
      << "                                     waits) plus the chipset's bridge latency\n"
      << "    IPMI exchange           5 ms     KCS moves request and response a byte at a time with\n"
      << "                                     status polling, and the BMC answers in milliseconds\n"
      << "    log byte                86.8 µs  the serial console at 115200 baud, 8N1: 10 bits a byte,\n"
      << "                                     and DEBUG output waits for the UART (debug builds only)\n"
      << "  release: the steps run again with DEBUG output off, as a release build compiles DEBUG out: no\n"
      << "           log lines, and no device-path texts made for them: " << release.pool.allocations
      << " pool allocations against " << debug.pool.allocations << "\n"
      << "  debug:   the run as the report shows it, with every log byte on the serial console\n"
      << "  Accesses are the driver image's own (listener calls inside a step count for the step); the\n"
      << "  columns are the release run's, the log bytes the debug run's.\n\n";
  char head[256];
  std::snprintf(head, sizeof(head), kRowFormat, "step", "call", "cfg rd", "cfg wr", "CPLD io", "IPMI", "release",
                "log bytes", "debug");
  out << head;
  bool changed = false;
  // Stops at the end of the shorter trace, since a row needs both sides. The totals above still
  // cover every step of each trace.
  for (size_t i = 0; i < release.steps.size() && i < debug.steps.size(); i++) {
    const host::CallRecord& step = release.steps[i];
    Row(out, std::to_string(i), step.call, CostOf(step.call, step.counters),
        CostOf(step.call, debug.steps[i].counters));
    // Stays true once any step differs, so that the footnote explaining the star is printed after
    // the table.
    changed = changed || !SameAccesses(step.counters, debug.steps[i].counters);
  }
  // Here the star depends on the totals alone. Differences that cancel out, such as one read more
  // in one step and one fewer in another, star those rows but not this one.
  Row(out, "all", "", releaseAll, debugAll);
  out << "  release: config " << Milliseconds(releaseAll.configNs) << ", CPLD " << Milliseconds(releaseAll.portNs)
      << ", IPMI " << Milliseconds(releaseAll.ipmiNs) << "; debug adds the serial log, "
      << Milliseconds(debugAll.logNs) << "\n";
  if (changed) {
    out << "  * DEBUG output changes the step's hardware accesses; its debug time is priced on the debug run's\n";
  }
}

}  // namespace sim
