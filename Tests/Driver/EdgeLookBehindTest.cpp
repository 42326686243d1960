// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// What sits behind a switch downstream port decides whether it is a drive
// port or a link to a further switch. The map builder and the slot list look
// behind it the same way: capability pointers are followed exactly as read.
#include "EdgeBoard.h"

namespace {

using edge::json;

struct LookBehindCase {
  const char* name;
  json behindA;                        // merged into the function on dspA's secondary bus
  std::vector<std::string> drivePorts;  // in map order
  std::vector<std::string> switchLinkPorts;
  std::vector<uint8_t> recordBuses;
};

void PrintTo(const LookBehindCase& c, std::ostream* os) { *os << c.name; }

class EdgeLookBehind : public ::testing::TestWithParam<LookBehindCase> {};

TEST_P(EdgeLookBehind, MapAndSlotListAgreeOnWhatIsBehindThePort) {
  const LookBehindCase& c = GetParam();
  json scenario = edge::Board(nullptr, json::array({edge::SwitchEntry(2, 0), edge::SwitchEntry(2, 1)}));
  for (auto& function : scenario["pci"]["functions"]) {
    if (function["name"] == "ssdA") function.merge_patch(c.behindA);
  }
  scenario["steps"] = {"load", "GetNVMeBaySlotMap", "GetPcieSsdSlotInfoList"};
  const host::Trace trace = test::RunScenarioText(scenario.dump());
  ASSERT_EQ(trace.steps.size(), 3u);
  ASSERT_TRUE(trace.steps[1].map.has_value());

  std::vector<std::string> drivePorts;
  for (const auto& record : trace.steps[1].map->drivePorts) drivePorts.push_back(record.port);
  EXPECT_EQ(drivePorts, c.drivePorts);
  std::vector<std::string> switchLinkPorts;
  for (const auto& record : trace.steps[1].map->switchLinkPorts) switchLinkPorts.push_back(record.port);
  EXPECT_EQ(switchLinkPorts, c.switchLinkPorts);

  ASSERT_TRUE(trace.steps[2].records.has_value());
  std::vector<uint8_t> recordBuses;
  for (const auto& record : *trace.steps[2].records) recordBuses.push_back(record.bytes[0x0F]);
  EXPECT_EQ(recordBuses, c.recordBuses);

  // Both looks behind dspA report what they found.
  EXPECT_EQ(edge::CountLog(trace, "A upstream port bridge is found at Bus 0x3, skip!\n", edge::kInfo),
            c.switchLinkPorts.empty() ? 0u : 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Behind, EdgeLookBehind,
    ::testing::Values(
        // 0x51 is followed as 0x51, where an upstream-port capability sits
        // (0x50 holds ID 0).
        LookBehindCase{"PointerWithLowBitsLeadsToUpstreamPort",
                       {{"config", {{"0x34", "51"}, {"0x50", "00 10 00 50"}}}},
                       {"dspB"},
                       {"dspA"},
                       {4}},
        // 0x43 is followed as 0x43, whose byte 0 ends the walk before the
        // upstream port's capability at 0x40 is seen.
        LookBehindCase{"PointerWithLowBitsMissesUpstreamPort",
                       {{"type", "upstreamPort"}, {"secondaryBus", 0x30}, {"config", {{"0x34", "43"}}}},
                       {"dspA", "dspB"},
                       {},
                       {3, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
