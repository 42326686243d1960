// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Service 1 after the one map build of the boot, whoever started it: a
// published map sends 0x54 messages, a rejected one (no drive port, or more
// than 50) sends the platform's list, and neither is ever built again.
#include <cstdio>

#include "EdgeBoard.h"

namespace {

using edge::json;
using edge::kInfo;

std::string Location(unsigned bus, unsigned n) {
  char text[16];
  std::snprintf(text, sizeof(text), "0000:%02X:%02X.%X", bus, 1 + n / 8, n % 8);
  return text;
}

// `direct` hot-plug root ports on bus 0 in the direct-connect table (bays 0
// and 1, 20 ports each), and `switched` hot-plug root ports on bus 0x80, each
// its own drive port under a switch entry (bay 2). The platform's list holds
// the drive on bus 1.
json Board(unsigned direct, unsigned switched) {
  json functions = json::array();
  json directEntries = json::array();
  json switchEntries = json::array();
  for (unsigned i = 0; i < direct; ++i) {
    const std::string name = "d" + std::to_string(i);
    functions.push_back({{"name", name}, {"location", Location(0, i)}, {"type", "rootPort"}, {"hotPlug", true},
                         {"secondaryBus", 1 + i}});
    directEntries.push_back({{"locationType", 0x12}, {"port", name}, {"bay", i / 20}, {"slot", i}});
  }
  for (unsigned i = 0; i < switched; ++i) {
    functions.push_back({{"name", "s" + std::to_string(i)}, {"location", Location(0x80, i)}, {"type", "rootPort"},
                         {"hotPlug", true}, {"secondaryBus", 0x81 + i}});
    switchEntries.push_back({{"rootPort", Location(0x80, i)}, {"bay", 2}, {"slot", i}});
  }
  json drive = {{"bus", 1}};
  if (direct > 0) drive["port"] = "d0";
  return {{"pci",
           {{"hostBridges", json::array({{{"name", "hb0"}, {"segment", 0}, {"bus", 0}, {"uid", 0}},
                                         {{"name", "hb80"}, {"segment", 0}, {"bus", 0x80}, {"uid", 1}}})},
            {"functions", functions}}},
          {"dpiPci2", {{"direct", directEntries}, {"switch", switchEntries}}},
          {"dpiNvme",
           {{"busSequence", {{"connectors", json::array({{{"entries", json::array({drive})}}})}}}}},
          {"bmc", json::object()},
          {"listeners", json::array({{{"event", edge::kCompleted}, {"calls", {"GetNVMeBaySlotMap"}}}})}};
}

struct OutcomeCase {
  const char* name;
  unsigned direct;
  unsigned switched;
  std::vector<std::string> steps;     // after "load"
  std::vector<std::string> statuses;  // of those steps
  std::string listenerStatus;
  size_t messagesPerSend;  // 0x54 messages of each service 1 call; 0: the platform's list is sent
};

void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class EdgeFlowBuildOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(EdgeFlowBuildOutcome, OneBuildDecidesEveryPublication) {
  const OutcomeCase& c = GetParam();
  json scenario = Board(c.direct, c.switched);
  scenario["steps"] = json::array({"load"});
  for (const auto& step : c.steps) scenario["steps"].push_back(step);
  const host::Trace trace = test::RunScenarioText(scenario.dump());
  ASSERT_EQ(trace.steps.size(), c.steps.size() + 1);

  std::vector<std::string> statuses;
  for (size_t i = 1; i < trace.steps.size(); ++i) statuses.push_back(host::StatusName(trace.steps[i].status));
  EXPECT_EQ(statuses, c.statuses);

  // The completion event once, in the first step; the data-available event
  // at the end of every publication.
  std::vector<std::pair<std::string, size_t>> events;
  std::vector<std::pair<std::string, size_t>> expectedEvents = {{edge::kCompleted, 1}};
  for (size_t i = 0; i < c.steps.size(); ++i) {
    if (c.steps[i] == "SetPcieSsdBayAndSlotNumbersToBrovik") expectedEvents.emplace_back(edge::kAvailable, i + 1);
  }
  for (const auto& event : trace.events) events.emplace_back(event.event, event.step);
  EXPECT_EQ(events, expectedEvents);
  ASSERT_FALSE(trace.events.empty());
  ASSERT_EQ(trace.events[0].listenerCalls.size(), 1u);
  EXPECT_EQ(host::StatusName(trace.events[0].listenerCalls[0].status), c.listenerStatus);

  // A rejected build names its count once, in the step that built.
  const unsigned count = c.direct + c.switched;
  const std::string invalid = "PrepareNVMeBusToBaySlotMap: Invalid PciNvmePort value " + std::to_string(count) + " \n";
  const bool rejected = count == 0 || count > 50;
  size_t invalidLines = 0;
  for (const auto& line : trace.log) {
    if (line.text == invalid && line.level == kInfo) {
      ++invalidLines;
      EXPECT_EQ(line.step, 1u);
    }
  }
  EXPECT_EQ(invalidLines, rejected ? 1u : 0u);

  // Each publication: the messages of its way, and no build of its own
  // unless it was the first step.
  for (size_t i = 0; i < c.steps.size(); ++i) {
    if (c.steps[i] != "SetPcieSsdBayAndSlotNumbersToBrovik") continue;
    const size_t step = i + 1;
    SCOPED_TRACE("step " + std::to_string(step));
    std::vector<int> subCommands;
    for (const auto& exchange : trace.ipmi) {
      if (exchange.step == step) subCommands.push_back(exchange.request.size() > 1 ? exchange.request[1] : -1);
    }
    const std::vector<int> expected =
        c.messagesPerSend > 0 ? std::vector<int>(c.messagesPerSend, 0x54) : std::vector<int>{0x35, 0x37};
    EXPECT_EQ(subCommands, expected);
    size_t starts = 0;
    for (const auto& line : trace.log) {
      starts += (line.step == step && line.text == "PrepareNVMeBusToBaySlotMap: Start\n") ? 1 : 0;
    }
    EXPECT_EQ(starts, step == 1 ? 1u : 0u);
  }
}

const char* const kPrepare = "PrepareNVMeBusToBaySlotMap";
const char* const kPublish = "SetPcieSsdBayAndSlotNumbersToBrovik";

INSTANTIATE_TEST_SUITE_P(
    Outcomes, EdgeFlowBuildOutcome,
    ::testing::Values(
        OutcomeCase{"PublishedByService3", 2, 1, {kPrepare, kPublish}, {"EFI_SUCCESS", "EFI_SUCCESS"}, "EFI_SUCCESS", 2},
        OutcomeCase{"FiftyOneByService3", 40, 11, {kPrepare, kPublish}, {"EFI_UNSUPPORTED", "EFI_SUCCESS"},
                    "EFI_UNSUPPORTED", 0},
        OutcomeCase{"FiftyOneByService1Twice", 40, 11, {kPublish, kPublish}, {"EFI_SUCCESS", "EFI_SUCCESS"},
                    "EFI_UNSUPPORTED", 0},
        OutcomeCase{"NoneByService1Twice", 0, 0, {kPublish, kPublish}, {"EFI_SUCCESS", "EFI_SUCCESS"},
                    "EFI_UNSUPPORTED", 0},
        // Fifty drive ports fill the map: bays 0, 1 and 2, one message each.
        OutcomeCase{"FiftyByService1Twice", 40, 10, {kPublish, kPublish}, {"EFI_SUCCESS", "EFI_SUCCESS"},
                    "EFI_SUCCESS", 3}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
