// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The frame of the map build and its accessor, as other drivers meet them:
// the build happens once per boot, whichever service comes first; the final
// check publishes or rejects the map; the completion event always follows
// the first build, and its listeners see the outcome through service 4.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "HostRun.h"
#include "MapLoadedDriver.h"
#include "ScenarioTest.h"

namespace {

using nlohmann::json;

constexpr uint64_t kDebugInfo = 0x40;
constexpr uint64_t kDebugError = 0x80000000;
const char* const kCompleted = "gNvmeTessaroBaySlotDataCompletedGuid";

std::string Location(unsigned segment, unsigned bus, unsigned device, unsigned function) {
  char text[32];
  std::snprintf(text, sizeof(text), "%04X:%02X:%02X.%X", segment, bus, device, function);
  return text;
}

json HotPlugRootPort(const std::string& name, const std::string& location, unsigned secondaryBus) {
  return {{"name", name}, {"location", location}, {"type", "rootPort"}, {"secondaryBus", secondaryBus}, {"hotPlug", true}};
}

// directPorts hot-plug root ports on bus 0, each in the direct-connect table,
// and switchPorts hot-plug root ports on bus 0x80, each named by a switch
// entry (such a root port is its own drive port).
json Platform(unsigned directPorts, unsigned switchPorts) {
  json functions = json::array();
  json direct = json::array();
  json switchEntries = json::array();
  for (unsigned i = 0; i < directPorts; ++i) {
    std::string name = "d" + std::to_string(i);
    functions.push_back(HotPlugRootPort(name, Location(0, 0, 1 + i / 8, i % 8), 1 + i));
    direct.push_back({{"locationType", 0x12}, {"port", name}, {"bay", i / 8}, {"slot", i % 8}});
  }
  for (unsigned i = 0; i < switchPorts; ++i) {
    std::string location = Location(0, 0x80, 1 + i / 8, i % 8);
    functions.push_back(HotPlugRootPort("s" + std::to_string(i), location, 0x81 + i));
    switchEntries.push_back({{"index", i}, {"rootPort", location}, {"bay", 8 + i / 8}, {"slot", i % 8}});
  }
  json scenario = {
      {"pci",
       {{"hostBridges", json::array({{{"name", "hb0"}, {"segment", 0}, {"bus", 0}, {"uid", 0}},
                                     {{"name", "hb80"}, {"segment", 0}, {"bus", 0x80}, {"uid", 1}}})},
        {"functions", functions}}},
      {"dpiPci2", json::object()},
      {"dpiNvme", json::object()}};
  if (directPorts > 0) scenario["dpiPci2"]["direct"] = direct;
  if (switchPorts > 0) scenario["dpiPci2"]["switch"] = switchEntries;
  return scenario;
}

std::vector<std::string> Statuses(const host::Trace& trace) {
  std::vector<std::string> statuses;
  for (size_t i = 1; i < trace.steps.size(); ++i) statuses.push_back(host::StatusName(trace.steps[i].status));
  return statuses;
}

// DEBUG_INFO lines logged during the given step.
std::vector<std::string> StepLog(const host::Trace& trace, size_t step) {
  std::vector<std::string> texts;
  for (const host::LogLine& line : trace.log) {
    if (line.step == step && line.level == kDebugInfo) texts.push_back(line.text);
  }
  return texts;
}

size_t DrivePortCount(const host::CallRecord& call) { return call.map ? call.map->drivePorts.size() : 0; }

// Which service builds, what each call answers, and when the one event
// goes out.
struct OnceCase {
  const char* name;
  json platform;
  std::vector<std::string> steps;
  std::vector<std::string> statuses;  // of the steps after "load"
};

// Cases print as their names in test listings.
void PrintTo(const OnceCase& c, std::ostream* out) { *out << c.name; }

class MapBuildOnce : public ::testing::TestWithParam<OnceCase> {};

TEST_P(MapBuildOnce, BuildsOnceAndSignalsOnce) {
  const OnceCase& c = GetParam();
  json scenario = c.platform;
  scenario["steps"] = c.steps;
  host::Trace trace = test::RunScenarioText(scenario.dump());

  EXPECT_EQ(Statuses(trace), c.statuses);
  ASSERT_EQ(trace.events.size(), 1u);
  EXPECT_EQ(trace.events[0].event, kCompleted);
  EXPECT_EQ(trace.events[0].step, 1u);
  // Every later call prints only its start and end lines (and service 4
  // prints nothing once the build was attempted).
  for (size_t step = 2; step < trace.steps.size(); ++step) {
    std::vector<std::string> expected;
    if (trace.steps[step].call == "PrepareNVMeBusToBaySlotMap") {
      expected = {"PrepareNVMeBusToBaySlotMap: Start\n", "PrepareNVMeBusToBaySlotMap: End\n"};
    }
    EXPECT_EQ(StepLog(trace, step), expected) << "step " << step;
  }
  // Every map handed out is the same one.
  for (const host::CallRecord& call : trace.steps) {
    if (call.map) {
      EXPECT_EQ(DrivePortCount(call), 3u);
      EXPECT_EQ(call.map->drivePorts.front().port, "d0");
      EXPECT_EQ(call.map->drivePorts.back().port, "s0");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, MapBuildOnce,
    ::testing::Values(
        OnceCase{"PrepareFirst", Platform(2, 1),
                 {"load", "PrepareNVMeBusToBaySlotMap", "PrepareNVMeBusToBaySlotMap", "GetNVMeBaySlotMap", "GetNVMeBaySlotMap"},
                 {"EFI_SUCCESS", "EFI_SUCCESS", "EFI_SUCCESS", "EFI_SUCCESS"}},
        OnceCase{"GetFirst", Platform(2, 1),
                 {"load", "GetNVMeBaySlotMap", "GetNVMeBaySlotMap", "PrepareNVMeBusToBaySlotMap"},
                 {"EFI_SUCCESS", "EFI_SUCCESS", "EFI_SUCCESS"}},
        OnceCase{"NoDrivePorts", Platform(0, 0),
                 {"load", "GetNVMeBaySlotMap", "PrepareNVMeBusToBaySlotMap", "GetNVMeBaySlotMap"},
                 {"EFI_UNSUPPORTED", "EFI_SUCCESS", "EFI_UNSUPPORTED"}},
        OnceCase{"NoDpiPci2", [] { json p = Platform(2, 1); p.erase("dpiPci2"); return p; }(),
                 {"load", "PrepareNVMeBusToBaySlotMap", "PrepareNVMeBusToBaySlotMap", "GetNVMeBaySlotMap"},
                 {"EFI_NOT_FOUND", "EFI_SUCCESS", "EFI_UNSUPPORTED"}},
        OnceCase{"TooManyDrivePorts", Platform(40, 11),
                 {"load", "PrepareNVMeBusToBaySlotMap", "GetNVMeBaySlotMap", "PrepareNVMeBusToBaySlotMap"},
                 {"EFI_UNSUPPORTED", "EFI_UNSUPPORTED", "EFI_SUCCESS"}}),
    [](const ::testing::TestParamInfo<OnceCase>& info) { return std::string(info.param.name); });

// Without DPI_PCI2_PROTOCOL nothing is walked: the first call prints its
// start, the event line and its end, and nothing else.
TEST(MapBuildFrame, WithoutThePortTablesOnlySignals) {
  json scenario = Platform(1, 0);
  scenario.erase("dpiPci2");
  scenario["steps"] = {"load", "PrepareNVMeBusToBaySlotMap"};
  host::Trace trace = test::RunScenarioText(scenario.dump());

  ASSERT_EQ(trace.events.size(), 1u);
  EXPECT_EQ(StepLog(trace, 1),
            (std::vector<std::string>{"PrepareNVMeBusToBaySlotMap: Start\n",
                                      "PrepareNVMeBusToBaySlotMap: Calling EfiNamedEventSignal gNvmeTessaroBaySlotDataCompletedGuid " +
                                          trace.events[0].guid + "\n",
                                      "PrepareNVMeBusToBaySlotMap: End\n"}));
}

// The result of a published build tells whether both tables were there;
// the final check names the count it rejects.
struct ResultCase {
  const char* name;
  unsigned directPorts;
  unsigned switchPorts;
  std::string status;
  size_t drivePorts;  // 0: not published
};

// Cases print as their names in test listings.
void PrintTo(const ResultCase& c, std::ostream* out) { *out << c.name; }

class MapBuildResult : public ::testing::TestWithParam<ResultCase> {};

TEST_P(MapBuildResult, ReportsTheOutcome) {
  const ResultCase& c = GetParam();
  json scenario = Platform(c.directPorts, c.switchPorts);
  scenario["steps"] = {"load", "PrepareNVMeBusToBaySlotMap", "GetNVMeBaySlotMap"};
  host::Trace trace = test::RunScenarioText(scenario.dump());

  ASSERT_EQ(trace.steps.size(), 3u);
  EXPECT_EQ(host::StatusName(trace.steps[1].status), c.status);
  EXPECT_EQ(DrivePortCount(trace.steps[2]), c.drivePorts);
  std::vector<std::string> log = StepLog(trace, 1);
  std::string invalid =
      "PrepareNVMeBusToBaySlotMap: Invalid PciNvmePort value " + std::to_string(c.directPorts + c.switchPorts) + " \n";
  EXPECT_EQ(std::count(log.begin(), log.end(), invalid), c.drivePorts == 0 ? 1 : 0);
  EXPECT_EQ(trace.events.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, MapBuildResult,
    ::testing::Values(ResultCase{"BothTables", 1, 1, "EFI_SUCCESS", 2},
                      ResultCase{"DirectOnly", 1, 0, "EFI_WARN_UNKNOWN_GLYPH", 1},
                      ResultCase{"SwitchOnly", 0, 1, "EFI_WARN_UNKNOWN_GLYPH", 1},
                      ResultCase{"Fifty", 40, 10, "EFI_SUCCESS", 50},
                      ResultCase{"FiftyOne", 40, 11, "EFI_UNSUPPORTED", 0},
                      ResultCase{"None", 0, 0, "EFI_UNSUPPORTED", 0}),
    [](const ::testing::TestParamInfo<ResultCase>& info) { return std::string(info.param.name); });

// A listener of the completion event that asks service 4 gets the finished
// map after a successful build and EFI_UNSUPPORTED after a failed one.
TEST(MapBuildFrame, ListenersSeeTheOutcome) {
  struct Case {
    unsigned directPorts;
    std::string status;
    size_t drivePorts;
  };
  for (const Case& c : {Case{3, "EFI_SUCCESS", 3}, Case{0, "EFI_UNSUPPORTED", 0}}) {
    SCOPED_TRACE(c.directPorts);
    json scenario = Platform(c.directPorts, 0);
    scenario["listeners"] = json::array({{{"event", kCompleted}, {"calls", {"GetNVMeBaySlotMap", "PrepareNVMeBusToBaySlotMap"}}}});
    scenario["steps"] = {"load", "GetNVMeBaySlotMap"};
    host::Trace trace = test::RunScenarioText(scenario.dump());

    ASSERT_EQ(trace.events.size(), 1u);
    const std::vector<host::CallRecord>& calls = trace.events[0].listenerCalls;
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(host::StatusName(calls[0].status), c.status);
    EXPECT_EQ(DrivePortCount(calls[0]), c.drivePorts);
    // A service 3 call from inside the build does nothing.
    EXPECT_EQ(host::StatusName(calls[1].status), "EFI_SUCCESS");
    EXPECT_EQ(DrivePortCount(trace.steps[1]), c.drivePorts);
  }
}

// Listeners are notifications of one TPL: the event that a listener's call
// signals (service 1, called when the map is complete) runs its listeners
// when that listener has returned, not inside the call, as a platform's
// notifications run.
TEST(MapBuildFrame, AListenersSignalWaitsForTheListener) {
  json scenario = Platform(1, 0);
  scenario["dpiNvme"] = {{"portInfo", 0}};
  scenario["bmc"] = json::object();
  scenario["listeners"] = json::array({{{"event", kCompleted}, {"calls", {"SetPcieSsdBayAndSlotNumbersToBrovik"}}},
                                       {{"event", "gNvmeLegacyBaySlotDataAvailableGuid"},
                                        {"calls", {"ConfigureMaxPayloadSize"}}}});
  scenario["steps"] = {"load", "PrepareNVMeBusToBaySlotMap"};
  host::Trace trace = test::RunScenarioText(scenario.dump());

  ASSERT_EQ(trace.events.size(), 2u);
  EXPECT_EQ(trace.events[0].event, kCompleted);
  EXPECT_EQ(trace.events[1].event, "gNvmeLegacyBaySlotDataAvailableGuid");
  ASSERT_EQ(trace.events[1].listenerCalls.size(), 1u);
  std::vector<std::string> log = test::LogTexts(trace);
  auto at = [&](const std::string& text) { return std::find(log.begin(), log.end(), text) - log.begin(); };
  EXPECT_LT(at("Exit OskanSetBayAndSlotDxe: SetPcieSsdBayAndSlotNumbersToBrovik\n"),
            at("ConfigureMaxPayloadSize() Start\n"));
  EXPECT_LT(at("ConfigureMaxPayloadSize() End\n"), at("PrepareNVMeBusToBaySlotMap: End\n"));
}

// A failed signal is logged at DEBUG_ERROR and does not change the result.
// UefiLib asserts the failed installation and returns what removing the
// interface from no handle gives.
TEST(MapBuildFrame, FailedSignalKeepsTheResult) {
  json scenario = Platform(1, 1);
  scenario["steps"] = {"load", "PrepareNVMeBusToBaySlotMap", "GetNVMeBaySlotMap"};
  host::Trace signalled = test::RunScenarioText(scenario.dump());
  ASSERT_EQ(signalled.events.size(), 1u);
  scenario["faults"] = {{"failEventSignal", {kCompleted}}};
  scenario["listeners"] = json::array({{{"event", kCompleted}, {"calls", {"GetNVMeBaySlotMap"}}}});
  host::Trace trace = test::RunScenarioText(scenario.dump());

  EXPECT_TRUE(trace.events.empty());
  EXPECT_EQ(Statuses(trace), (std::vector<std::string>{"EFI_SUCCESS", "EFI_SUCCESS"}));
  EXPECT_EQ(test::LogTexts(trace, kDebugError),
            (std::vector<std::string>{"\nASSERT_EFI_ERROR (Status = Out of Resources)\n",
                                      "\nASSERT_EFI_ERROR (Status = Invalid Parameter)\n",
                                      "PrepareNVMeBusToBaySlotMap: ERROR Invalid Parameter from EfiNamedEventSignal "
                                      "gNvmeTessaroBaySlotDataCompletedGuid " +
                                      signalled.events[0].guid + "\n"}));
  EXPECT_EQ(trace.asserts.size(), 2u);
}

using maptest::LoadedDriver;

// Service 4 without a place for the map refuses before anything else: no
// build, no event; the next proper call builds.
TEST(MapBuildFrame, NullMapIsRefusedBeforeTheBuild) {
  LoadedDriver driver(Platform(1, 0));
  ASSERT_TRUE(driver.Ready());
  driver.Platform().SetStep(driver.NextStep());
  EXPECT_EQ(host::StatusName(driver.Protocol().GetNVMeBaySlotMap(nullptr)), "EFI_INVALID_PARAMETER");
  EXPECT_TRUE(driver.Platform().GetTrace().events.empty());
  EXPECT_TRUE(StepLog(driver.Platform().GetTrace(), driver.NextStep()).empty());

  host::CallRecord built = driver.Run("GetNVMeBaySlotMap");
  EXPECT_EQ(host::StatusName(built.status), "EFI_SUCCESS");
  EXPECT_EQ(DrivePortCount(built), 1u);
  EXPECT_EQ(driver.Platform().GetTrace().events.size(), 1u);
}

// Path texts exist only for DEBUG_INFO lines: with that level off, the
// direct walk converts nothing (here the only allocations a build makes).
TEST(MapBuildFrame, ConvertsPathsOnlyWhileInfoLinesArePrinted) {
  for (bool infoPrinted : {true, false}) {
    SCOPED_TRACE(infoPrinted);
    LoadedDriver driver(Platform(3, 0));
    ASSERT_TRUE(driver.Ready());
    driver.Platform().SetPrintLevelMask(infoPrinted ? MAX_UINT64 : kDebugError);
    uint64_t before = driver.Allocations();
    host::CallRecord built = driver.Run("GetNVMeBaySlotMap");

    EXPECT_EQ(DrivePortCount(built), 3u);
    if (infoPrinted) {
      EXPECT_GT(driver.Allocations(), before);
    } else {
      EXPECT_EQ(driver.Allocations(), before);
    }
  }
}

}  // namespace
