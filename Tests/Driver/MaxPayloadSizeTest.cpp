// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// ConfigureMaxPayloadSize as another driver sees it: which ports of the map
// get 256-byte payloads, in which order, and what their Device Control
// registers hold afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ScenarioTest.h"

namespace {

using nlohmann::json;

constexpr uint64_t kDebugInfo = 0x40;
constexpr uint64_t kEfiSuccess = 0;
// The scenario describes the PCI Express capability at 0x40; Device Control is at +8.
constexpr uint32_t kDeviceControl = 0x48;
// Bits 4:0 of Device Control set, so that the test sees them kept.
constexpr int kDeviceControlValue = 0x281F;

struct Port {
  const char* name;
  int maxPayload;  // 3-bit encoding at the start
};

// A direct-connect drive port, and a switch under rp0 whose dsp1 leads to a
// second switch: the map then holds drive ports rpd, dsp0, dsp2, the
// switch-link port dsp1 and the root port rp0.
json Board(const std::vector<Port>& payloads) {
  json functions = json::array({
      {{"name", "rpd"}, {"location", "0000:00:02.0"}, {"type", "rootPort"}, {"secondaryBus", 0x10}, {"hotPlug", true}},
      {{"name", "ssdDirect"}, {"location", "0000:10:00.0"}, {"type", "nvme"}},
      {{"name", "rp0"}, {"location", "0000:00:01.0"}, {"type", "rootPort"}, {"secondaryBus", 1}, {"subordinateBus", 6}},
      {{"name", "usp"}, {"location", "0000:01:00.0"}, {"type", "upstreamPort"}, {"secondaryBus", 2}, {"subordinateBus", 6}},
      {{"name", "dsp0"}, {"location", "0000:02:00.0"}, {"type", "downstreamPort"}, {"secondaryBus", 3},
       {"hotPlug", true}, {"ssvid", "platform"}},
      {{"name", "ssd0"}, {"location", "0000:03:00.0"}, {"type", "nvme"}},
      {{"name", "dsp1"}, {"location", "0000:02:01.0"}, {"type", "downstreamPort"}, {"secondaryBus", 4},
       {"subordinateBus", 6}, {"hotPlug", true}, {"ssvid", "platform"}},
      {{"name", "usp2"}, {"location", "0000:04:00.0"}, {"type", "upstreamPort"}, {"secondaryBus", 5}, {"subordinateBus", 6}},
      {{"name", "dsp2"}, {"location", "0000:05:00.0"}, {"type", "downstreamPort"}, {"secondaryBus", 6},
       {"hotPlug", true}, {"ssvid", "platform"}},
      {{"name", "ssd2"}, {"location", "0000:06:00.0"}, {"type", "nvme"}},
  });
  for (auto& f : functions) {
    f["deviceControl"] = kDeviceControlValue;
    for (const Port& p : payloads) {
      if (f["name"] == p.name) f["maxPayload"] = p.maxPayload;
    }
  }
  return {
      {"pci", {{"functions", functions}}},
      {"dpiPci2",
       {{"direct", json::array({{{"locationType", 0x12}, {"port", "rpd"}, {"bay", 0}, {"slot", 0}}})},
        {"switch", json::array({{{"rootPort", "rp0"}, {"bay", 2}, {"slot", 0}},
                                {{"rootPort", "rp0"}, {"bay", 2}, {"slot", 1}}})}}},
      {"dpiNvme", {{"portInfo", 0}}},
      {"steps", json::array({"load", "GetNVMeBaySlotMap", "ConfigureMaxPayloadSize"})},
  };
}

std::vector<std::string> StepLog(const host::Trace& trace, size_t step) {
  std::vector<std::string> lines;
  for (const auto& line : trace.log) {
    if (line.step == step && line.level == kDebugInfo) lines.push_back(line.text);
  }
  return lines;
}

size_t FunctionIndex(const json& scenario, const std::string& name) {
  const json& functions = scenario["pci"]["functions"];
  for (size_t i = 0; i < functions.size(); ++i) {
    if (functions[i]["name"] == name) return i;
  }
  ADD_FAILURE() << "no function " << name;
  return 0;
}

// Every port of the three tables, drive ports first, then switch-link ports,
// then root ports; ports already at 256 bytes are read and not written.
TEST(ConfigureMaxPayloadSize, SetsEveryMapPortInTableOrder) {
  const std::vector<Port> ports = {{"rpd", 0}, {"dsp0", 2}, {"dsp2", 1}, {"dsp1", 0}, {"rp0", 5}};
  const json scenario = Board(ports);
  host::Trace trace = test::RunScenarioText(scenario.dump());
  ASSERT_EQ(trace.steps.size(), 3u);
  ASSERT_EQ(trace.steps[2].status, kEfiSuccess);

  // The map the service walks, table by table, in the order expected above.
  const auto& map = trace.steps[1].map;
  ASSERT_TRUE(map.has_value());
  std::vector<std::string> mapOrder;
  for (const auto& r : map->drivePorts) mapOrder.push_back(r.port);
  for (const auto& r : map->switchLinkPorts) mapOrder.push_back(r.port);
  for (const auto& r : map->rootPorts) mapOrder.push_back(r.port);
  std::vector<std::string> portOrder;
  for (const Port& p : ports) portOrder.push_back(p.name);
  ASSERT_EQ(mapOrder, portOrder);

  std::vector<std::string> expectedLog = {"ConfigureMaxPayloadSize() Start\n"};
  std::vector<std::string> expectedWrites;
  for (const Port& p : ports) {
    expectedLog.push_back("MaxPayload of port default = " + std::to_string(p.maxPayload) + " \n");
    if (p.maxPayload != 1) {
      expectedLog.push_back("MaxPayloadSize of port set to  = 1 \n");
      expectedWrites.push_back(p.name);
    }
  }
  expectedLog.push_back("ConfigureMaxPayloadSize() End\n");
  EXPECT_EQ(StepLog(trace, 2), expectedLog);

  std::vector<std::string> writtenPorts;
  for (const auto& w : trace.configWrites) {
    if (w.step != 2) continue;
    SCOPED_TRACE(w.port);
    writtenPorts.push_back(w.port);
    EXPECT_EQ(w.offset, kDeviceControl);
    EXPECT_EQ(w.width, 1u);
    EXPECT_EQ(w.value, 0x3Fu);  // 256 bytes, bits 4:0 kept
    EXPECT_EQ(w.after, 0x3Fu);
  }
  EXPECT_EQ(writtenPorts, expectedWrites);

  for (const Port& p : ports) {
    SCOPED_TRACE(p.name);
    const auto& config = trace.finalConfig.at(FunctionIndex(scenario, p.name));
    EXPECT_EQ(config[kDeviceControl], 0x3F);
    EXPECT_EQ(config[kDeviceControl + 1], kDeviceControlValue >> 8);
  }
}

// A PCI bridge above the switch has no PCI Express capability and so no
// Max_Payload_Size: it is passed over, and nothing lands on its header.
TEST(ConfigureMaxPayloadSize, PortWithoutPcieCapabilityIsPassedOver) {
  json scenario = Board({{"rpd", 0}, {"dsp0", 0}, {"dsp2", 0}, {"dsp1", 0}});
  for (auto& f : scenario["pci"]["functions"]) {
    if (f["name"] == "rp0") {
      f["type"] = "pciBridge";
      f.erase("deviceControl");
    }
  }
  host::Trace trace = test::RunScenarioText(scenario.dump());
  ASSERT_EQ(trace.steps.size(), 3u);
  ASSERT_TRUE(trace.steps[1].map.has_value());
  ASSERT_EQ(trace.steps[1].map->rootPorts.size(), 1u);
  ASSERT_EQ(trace.steps[1].map->rootPorts[0].port, "rp0");
  EXPECT_EQ(trace.steps[2].status, kEfiSuccess);

  std::vector<std::string> writtenPorts;
  for (const auto& w : trace.configWrites) {
    if (w.step == 2) writtenPorts.push_back(w.port);
  }
  EXPECT_EQ(writtenPorts, (std::vector<std::string>{"rpd", "dsp0", "dsp2", "dsp1"}));
  size_t visited = 0;
  for (const auto& line : StepLog(trace, 2)) {
    if (line.rfind("MaxPayload of port default = ", 0) == 0) ++visited;
  }
  EXPECT_EQ(visited, 4u);
}

// When there is nothing to configure, or it is configured already: no write.
struct NoWriteCase {
  const char* name;
  json steps;
  bool withPortTables;
  size_t portsVisited;  // each then found at 256 bytes already
};

void PrintTo(const NoWriteCase& c, std::ostream* os) { *os << c.name; }

class ConfigureMaxPayloadSizeNoWrite : public ::testing::TestWithParam<NoWriteCase> {};

TEST_P(ConfigureMaxPayloadSizeNoWrite, LeavesPortsAlone) {
  const NoWriteCase& c = GetParam();
  json scenario = Board({{"rpd", 0}, {"dsp0", 2}, {"dsp2", 0}, {"dsp1", 0}, {"rp0", 0}});
  scenario["steps"] = c.steps;
  if (!c.withPortTables) scenario.erase("dpiPci2");
  host::Trace trace = test::RunScenarioText(scenario.dump());
  const size_t last = trace.steps.size() - 1;
  ASSERT_EQ(trace.steps[last].call, "ConfigureMaxPayloadSize");
  EXPECT_EQ(trace.steps[last].status, kEfiSuccess);
  for (const auto& w : trace.configWrites) {
    EXPECT_NE(w.step, last) << w.port << " written at " << w.offset;
  }
  std::vector<std::string> expectedLog = {"ConfigureMaxPayloadSize() Start\n"};
  expectedLog.insert(expectedLog.end(), c.portsVisited, "MaxPayload of port default = 1 \n");
  expectedLog.push_back("ConfigureMaxPayloadSize() End\n");
  EXPECT_EQ(StepLog(trace, last), expectedLog);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigureMaxPayloadSizeNoWrite,
    ::testing::Values(NoWriteCase{"MapNotBuilt", json::array({"load", "ConfigureMaxPayloadSize"}), true, 0},
                      NoWriteCase{"MapBuildFailed", json::array({"load", "PrepareNVMeBusToBaySlotMap", "ConfigureMaxPayloadSize"}), false, 0},
                      NoWriteCase{"SecondCall",
                                  json::array({"load", "PrepareNVMeBusToBaySlotMap", "ConfigureMaxPayloadSize", "ConfigureMaxPayloadSize"}),
                                  true, 5}),
    [](const ::testing::TestParamInfo<NoWriteCase>& info) { return std::string(info.param.name); });

}  // namespace
