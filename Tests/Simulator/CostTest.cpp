// The cost view: per-step counters that add up to the run's, IPMI exchanges
// counted in the step that made them, and latencies stated in the output.
#include <sstream>

#include <gtest/gtest.h>

#include "Cost.h"
#include "DefaultScenario.h"
#include "SimulatorBoard.h"

namespace {

using simtest::json;

TEST(SimulatorCost, StepsAddUpToTheRunAndIpmiLandsInItsStep) {
  json legacy = simtest::SmallBoard();
  legacy["dsf"] = {{"features", {54}}};
  // A listener's calls run inside the step that signals the event.
  legacy["listeners"] = {{{"event", "gNvmeTessaroBaySlotDataCompletedGuid"}, {"calls", {"ConfigureMaxPayloadSize"}}}};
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
    EXPECT_GT(total.ipmiExchanges, 0u) << name;
  }
}

TEST(SimulatorCost, TableStatesItsLatenciesAndPricesEachStep) {
  sim::Session session = simtest::Run(simtest::SmallBoard());
  std::ostringstream out;
  sim::WriteCost(out, session.trace, sim::Style(false));
  std::string text = out.str();
  for (const char* figure : {"config read or write    1 µs", "CPLD port access        1 µs",
                             "IPMI exchange           5 ms", "log byte                86.8 µs"}) {
    EXPECT_NE(text.find(figure), std::string::npos) << figure << "\n" << text;
  }
  // Two 0x54 messages in step 1: at least 10 ms of modelled BMC time there.
  const host::CallRecord& publish = session.trace.steps[1];
  ASSERT_EQ(publish.call, "SetPcieSsdBayAndSlotNumbersToBrovik");
  sim::StepCost cost = sim::CostOf(publish.call, publish.counters);
  EXPECT_EQ(cost.ipmiNs, 2 * sim::kIpmiExchangeNs);
  EXPECT_GT(cost.TotalNs(), cost.ipmiNs);
  EXPECT_NE(text.find("  1     SetPcieSsdBayAndSlotNumbersToBrovik"), std::string::npos) << text;
}

}  // namespace
