// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The cost view: per-step counters that add up to the run's, IPMI exchanges
// counted in the step that made them, and latencies stated in the output.
#include <cstdio>
#include <regex>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

#include "Cost.h"
#include "DefaultScenario.h"
#include "SimulatorBoard.h"

namespace {

using simtest::json;

// The counters of the steps are summed field by field and held against the run's totals, so an
// access counted in no step, or in two, shows as a difference. The boards differ in the calls they
// make, which puts different kinds of step through the same sums.
TEST(SimulatorCost, StepsAddUpToTheRunAndIpmiLandsInItsStep) {
  json legacy = simtest::SmallBoard();
  legacy["dsf"] = {{"features", {54}}};
  // A listener's calls run inside the step that signals the event.
  legacy["listeners"] = {{{"event", "gNvmeTessaroBaySlotDataCompletedGuid"}, {"calls", {"ConfigureMaxPayloadSize"}}}};
  // The last argument of json::parse lets the default scenario carry comments; the one before it
  // makes a syntax error throw instead of giving a discarded value.
  const std::pair<const char*, json> boards[] = {
      {"small board", simtest::SmallBoard()},
      {"legacy path with a listener", legacy},
      {"default board", json::parse(sim::kDefaultScenario, nullptr, true, true)},
  };
  for (const auto& [name, board] : boards) {
    sim::Session session = simtest::Run(board);
    host::Counters sum;
    for (size_t i = 0; i < session.trace.steps.size(); i++) {
      const host::Counters& c = session.trace.steps[i].counters;
      sum.configReads += c.configReads;
      sum.configWrites += c.configWrites;
      sum.ioReads += c.ioReads;
      sum.ioWrites += c.ioWrites;
      sum.ipmiExchanges += c.ipmiExchanges;
      sum.logBytes += c.logBytes;
      size_t exchanges = 0;
      // This recount from the trace does not rely on the counters. An exchange booked in the wrong
      // step would leave the sum right and fail here.
      for (const host::IpmiExchange& e : session.trace.ipmi) {
        exchanges += e.step == i ? 1 : 0;
      }
      EXPECT_EQ(c.ipmiExchanges, exchanges) << name << " step " << i;
    }
    const host::Counters& total = session.trace.counters;
    EXPECT_EQ(sum.configReads, total.configReads) << name;
    EXPECT_EQ(sum.configWrites, total.configWrites) << name;
    EXPECT_EQ(sum.ioReads, total.ioReads) << name;
    EXPECT_EQ(sum.ioWrites, total.ioWrites) << name;
    EXPECT_EQ(sum.ipmiExchanges, total.ipmiExchanges) << name;
    EXPECT_EQ(sum.logBytes, total.logBytes) << name;
    // Without any IPMI traffic the comparisons above would hold as 0 == 0 and prove nothing.
    EXPECT_GT(total.ipmiExchanges, 0u) << name;
  }
}

// Writes nanoseconds as milliseconds with three decimals, cut off and not rounded: 10086800 ns
// gives 10 and 10086 % 1000 = 86, so "10.086 ms". The zero padding keeps 86 from reading as .86.
// The text must equal what WriteCost prints, since it goes into the expected headline and row.
std::string Milliseconds(uint64_t ns) {
  char text[32];
  std::snprintf(text, sizeof(text), "%llu.%03llu ms", static_cast<unsigned long long>(ns / 1000000),
                static_cast<unsigned long long>(ns / 1000 % 1000));
  return text;
}

// A release build compiles DEBUG out: the run without DEBUG output makes
// the same hardware accesses, prints nothing after the load and makes no
// device-path texts.
TEST(SimulatorCost, ReleaseRunDiffersOnlyInWhatDebugOutputCosts) {
  json legacy = simtest::SmallBoard();
  legacy["dsf"] = {{"features", {54}}};
  const std::pair<const char*, json> boards[] = {
      {"small board", simtest::SmallBoard()},
      {"legacy path", legacy},
      {"default board", json::parse(sim::kDefaultScenario, nullptr, true, true)},
  };
  for (const auto& [name, board] : boards) {
    sim::Session session = simtest::Run(board);
    host::Trace release = sim::ReleaseRun(session);
    // Both traces are indexed by the same i below, so a different number of steps has to end the
    // test here.
    ASSERT_EQ(release.steps.size(), session.trace.steps.size()) << name;
    for (size_t i = 0; i < release.steps.size(); i++) {
      const host::Counters& r = release.steps[i].counters;
      const host::Counters& d = session.trace.steps[i].counters;
      // The log bytes are left out of the tuples because they are what the two runs may differ in.
      EXPECT_EQ(std::make_tuple(r.configReads, r.configWrites, r.ioReads, r.ioWrites, r.ipmiExchanges),
                std::make_tuple(d.configReads, d.configWrites, d.ioReads, d.ioWrites, d.ipmiExchanges))
          << name << " step " << i;
      // Comparing two truth values checks both directions: a "load" step must have log bytes, and
      // a step with another call must have none.
      EXPECT_EQ(r.logBytes == 0, release.steps[i].call != "load") << name << " step " << i;
    }
    // Both direct-connect walks of these boards write path texts for their rows.
    EXPECT_LT(release.pool.allocations, session.trace.pool.allocations) << name;
  }
}

TEST(SimulatorCost, ReleaseIsTheHeadlineAndEachStepHasBothColumns) {
  sim::Session session = simtest::Run(simtest::SmallBoard());
  host::Trace release = sim::ReleaseRun(session);
  std::ostringstream out;
  sim::WriteCost(out, session.trace, release, sim::Style(false));
  std::string text = out.str();
  uint64_t releaseNs = 0;
  uint64_t debugNs = 0;
  uint64_t logNs = 0;
  // Nanoseconds are added up first and formatted once, so the cut-off in Milliseconds happens on
  // the totals and not step by step.
  for (size_t i = 0; i < release.steps.size(); i++) {
    releaseNs += sim::CostOf("", release.steps[i].counters).ReleaseNs();
    debugNs += sim::CostOf("", session.trace.steps[i].counters).DebugNs();
    logNs += sim::CostOf("", session.trace.steps[i].counters).logNs;
  }
  std::string headline = "Cost per step\n  Release build: " + Milliseconds(releaseNs) + " modelled; debug build: " +
                         Milliseconds(debugNs) + ", " + Milliseconds(logNs) + " of it the serial log\n";
  // Searching backwards from position 0 can match only at the start of the text, so this asks that
  // the output begins with the headline.
  EXPECT_EQ(text.rfind(headline, 0), 0u) << headline << "\n" << text;
  for (const char* figure : {"config read or write    1 µs", "CPLD port access        1 µs",
                             "IPMI exchange           5 ms", "log byte                86.8 µs",
                             "release: the steps run again with DEBUG output off"}) {
    EXPECT_NE(text.find(figure), std::string::npos) << figure << "\n" << text;
  }
  // Two 0x54 messages in step 1: 10 ms of modelled BMC time there in both builds,
  // and the debug build pays for the step's log on top.
  const host::CallRecord& publish = release.steps[1];
  // The checks below are written for this call, so the test stops if the board's calls put another
  // one at index 1.
  ASSERT_EQ(publish.call, "SetPcieSsdBayAndSlotNumbersToBrovik");
  sim::StepCost cost = sim::CostOf(publish.call, publish.counters);
  sim::StepCost debug = sim::CostOf(publish.call, session.trace.steps[1].counters);
  EXPECT_EQ(cost.ipmiNs, 2 * sim::kIpmiExchangeNs);
  // Strictly greater: the step's register accesses must cost something on top of its two
  // exchanges.
  EXPECT_GT(cost.ReleaseNs(), cost.ipmiNs);
  EXPECT_GT(debug.DebugNs(), cost.ReleaseNs());
  // The columns are step, call, config reads, config writes, the fixed 0 and 2 (the two
  // exchanges), release time, log bytes and debug time. " +" takes one or more spaces, so column
  // widths may change without breaking the match, but the order may not.
  std::regex row("\\n  1     SetPcieSsdBayAndSlotNumbersToBrovik +" + std::to_string(publish.counters.configReads) + " +" +
                 std::to_string(publish.counters.configWrites) + " +0 +2 +" + Milliseconds(cost.ReleaseNs()) + " +" +
                 std::to_string(debug.counters.logBytes) + " +" + Milliseconds(debug.DebugNs()) + "\\n");
  EXPECT_TRUE(std::regex_search(text, row)) << text;
  EXPECT_EQ(text.find(" *"), std::string::npos) << text;
}

}  // namespace
