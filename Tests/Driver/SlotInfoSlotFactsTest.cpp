// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The slot facts of GetPcieSsdSlotInfoList's records: slot type and data bus
// width from the port's Link Capabilities, and bay, slot and slot length from
// the map and the backplane directory.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "SlotInfoScenario.h"

namespace {

using namespace slotinfo;

struct LinkCase {
  int speed;
  int width;
  uint8_t slotType;
  uint8_t busWidth;
};

// One root port per case, in handle order, none of them in any map: the
// slot type and width come from the link alone.
TEST(SlotInfoSlotFacts, SlotTypeAndBusWidthFollowTheLink) {
  const std::vector<LinkCase> cases = {
      {1, 1, 0x20, 0x08},   // 2.5 GT/s is taken as Gen 3
      {2, 2, 0x1F, 0x09},
      {3, 3, 0x20, 0x02},   // x3 is no standard width
      {4, 4, 0x24, 0x0A},
      {5, 8, 0x25, 0x0B},
      {6, 12, 0x20, 0x0C},  // a speed past Gen 5 is taken as Gen 3
      {4, 16, 0x24, 0x0D},
      {4, 32, 0x24, 0x0E},
      {4, 0, 0x24, 0x02},
  };
  json functions = json::array();
  for (size_t i = 0; i < cases.size(); ++i) {
    char location[16];
    std::snprintf(location, sizeof(location), "0000:80:%02zx.0", i + 1);
    json port = RootPort("rp" + std::to_string(i), location, static_cast<int>(0x81 + i));
    port["maxLinkSpeed"] = cases[i].speed;
    port["maxLinkWidth"] = cases[i].width;
    functions.push_back(port);
  }

  host::Trace trace = test::RunScenarioText(Scenario(functions).dump());
  const auto& step = SlotStep(trace);
  ASSERT_EQ(step.status, 0u);
  ASSERT_TRUE(step.records.has_value());
  ASSERT_EQ(step.records->size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "speed " << cases[i].speed << " width " << cases[i].width);
    const auto& bytes = (*step.records)[i].bytes;
    EXPECT_EQ(bytes[0x05], cases[i].slotType);
    EXPECT_EQ(bytes[0x06], cases[i].busWidth);
    EXPECT_EQ(bytes[0x18], cases[i].speed);
    EXPECT_EQ(bytes[0x1A] | (bytes[0x1B] << 8), 0);
  }
}

// What the map and the backplane directory make of one drive port.
struct PositionCase {
  const char* name;
  json directEntries;  // entries naming the port "rp"
  json backplanes;
  uint8_t bay;
  uint8_t slot;
  uint8_t length;
  uint8_t slotType;
  uint16_t pitch;
  size_t e3Tests;  // "IsE3Backplane: Drive BP ID ..." lines
};

void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }

class SlotInfoPosition : public ::testing::TestWithParam<PositionCase> {};

json Direct(int bay, int slot) {
  return {{"locationType", 0x12}, {"port", "rp"}, {"bay", bay}, {"slot", slot}};
}

json Backplane(int bpId, int bay) {
  return {{"bpId", bpId}, {"bays", json::array({bay})}};
}

TEST_P(SlotInfoPosition, BaySlotAndLength) {
  const PositionCase& c = GetParam();
  json functions = json::array({RootPort("rp", "0000:80:01.0", 0x81), Drive("ssd", 0x81)});
  json extra = {{"dpiPci2", {{"direct", c.directEntries}}}};
  if (!c.backplanes.is_null()) extra["cpld"] = {{"backplanes", c.backplanes}};
  host::Trace trace = test::RunScenarioText(Scenario(functions, extra).dump());

  const auto record = OnlyRecord(trace);
  ASSERT_TRUE(record.has_value());
  const auto& bytes = *record;
  EXPECT_EQ(bytes[0x28], c.bay);
  EXPECT_EQ(bytes[0x09], c.slot);
  EXPECT_EQ(bytes[0x08], c.length);
  EXPECT_EQ(bytes[0x05], c.slotType);
  EXPECT_EQ(bytes[0x1A] | (bytes[0x1B] << 8), c.pitch);

  size_t e3Tests = 0;
  for (const auto& line : test::LogTexts(trace, kDebugInfo)) {
    if (line.rfind("IsE3Backplane: Drive BP ID = ", 0) == 0) ++e3Tests;
  }
  EXPECT_EQ(e3Tests, c.e3Tests);
}

// The port's default link is Gen 4: slot type 0x24 unless the bay is E3.S.
INSTANTIATE_TEST_SUITE_P(
    Map, SlotInfoPosition,
    ::testing::Values(
        PositionCase{"U2Bay", json::array({Direct(2, 1)}), json::array({Backplane(0x125, 2)}), 2, 1, 5, 0x24, 0, 2},
        PositionCase{"E3sBay", json::array({Direct(2, 1)}), json::array({Backplane(0x325, 2)}), 2, 1, 3, 0xC6, 2352, 2},
        PositionCase{"BayNamedByNoBackplane", json::array({Direct(2, 1)}), json::array({Backplane(0x325, 3)}),
                     2, 1, 5, 0x24, 0, 2},
        PositionCase{"UnknownPositionInMap", json::array({Direct(0xFE, 0xFE)}), json::array({Backplane(0x325, 0)}),
                     0xFE, 0xFE, 1, 0x24, 0, 0},
        // Only both at 0xFE are the unknown position.
        PositionCase{"UnknownBayOnly", json::array({Direct(0xFE, 1)}), json::array({Backplane(0x325, 0)}),
                     0xFE, 1, 5, 0x24, 0, 0},
        PositionCase{"UnknownSlotOnly", json::array({Direct(2, 0xFE)}), json::array({Backplane(0x325, 2)}),
                     2, 0xFE, 3, 0xC6, 2352, 2},
        PositionCase{"BayEightOrMore", json::array({Direct(8, 1)}), json::array({Backplane(0x325, 0)}),
                     8, 1, 5, 0x24, 0, 0},
        PositionCase{"FirstMatchWins", json::array({Direct(1, 4), Direct(6, 2)}), nullptr, 1, 4, 5, 0x24, 0, 2}),
    [](const ::testing::TestParamInfo<PositionCase>& info) { return std::string(info.param.name); });

// The lookups of one record, in order: the slot type with its E3.S test,
// then the bay and slot with theirs, each through the published map.
TEST(SlotInfoSlotFacts, LookupsLogInOrder) {
  json functions = json::array({RootPort("rp", "0000:80:01.0", 0x81), Drive("ssd", 0x81)});
  json extra = {{"dpiPci2", {{"direct", json::array({Direct(2, 1)})}}},
                {"cpld", {{"backplanes", json::array({Backplane(0x325, 2)})}}}};
  host::Trace trace = test::RunScenarioText(Scenario(functions, extra).dump());
  ASSERT_TRUE(OnlyRecord(trace).has_value());

  const std::vector<std::string> lookup = {
      "--OskanNvmeLib GetNVMeBaySlotFromBusNumber Entry--\n",
      "Received Active NVMe Mapping List\n",
      "Bus:129 Bay:2 Slot:1\n",
  };
  const std::vector<std::string> e3Test = {
      "NVMeBackplaneIdentify: Start .\n",
      "NVMeBackplaneIdentify: PayloadIndex Index = 0 is BayID : 2 ,BP ID = 325 at CPLD addr = 1C00\n",
      "NVMeBackplaneIdentify: PayloadIndex = 1 No BP data\n",
      "NVMeBackplaneIdentify: PayloadIndex = 63 No BP data\n",
      "NVMeSledBackplaneNumber: Start .\n",
      "NVMeSledBackplaneNumber: End .\n",
      "NVMeBackplaneIdentify: End .\n",
      "IsE3Backplane: Drive BP ID = 325 , BayID = 2\n",
      "E3.S\n",
  };
  std::vector<std::string> expected = {"GetSsdSlotTypeAndBusWidth:cae: starting switchcase\n"};
  expected.insert(expected.end(), lookup.begin(), lookup.end());
  expected.insert(expected.end(), e3Test.begin(), e3Test.end());
  expected.push_back("Enter GetBaySlotIdAndSlotLength\n");
  expected.insert(expected.end(), lookup.begin(), lookup.end());
  expected.insert(expected.end(), e3Test.begin(), e3Test.end());
  expected.push_back("Exit GetBaySlotIdAndSlotLength\n");
  EXPECT_TRUE(LoggedInOrder(trace, expected));
}

// A switch-attached record may carry bay and slot 0xFF: that is not the
// unknown position, and a bay of 8 or more is never tested for E3.S.
TEST(SlotInfoSlotFacts, SwitchRecordWithoutBayIsNotUnknown) {
  json functions = json::array({
      {{"name", "rp0"}, {"location", "0000:00:01.0"}, {"type", "rootPort"}, {"secondaryBus", 1}, {"subordinateBus", 3}},
      {{"name", "usp"}, {"location", "0000:01:00.0"}, {"type", "upstreamPort"}, {"secondaryBus", 2}, {"subordinateBus", 3}},
      DownstreamPort("dsp", "0000:02:00.0", 3, "platform"),
      Drive("ssd", 3),
  });
  json extra = {{"dpiPci2", {{"switch", json::array({{{"rootPort", "rp0"}, {"bay", 0xFF}, {"slot", 0xFF}}})}}},
                {"cpld", {{"backplanes", json::array({Backplane(0x325, 0)})}}}};
  host::Trace trace = test::RunScenarioText(Scenario(functions, extra).dump());

  const auto record = OnlyRecord(trace);
  ASSERT_TRUE(record.has_value());
  const auto& bytes = *record;
  EXPECT_EQ(bytes[0x0F], 3);
  EXPECT_EQ(bytes[0x28], 0xFF);
  EXPECT_EQ(bytes[0x09], 0xFF);
  EXPECT_EQ(bytes[0x08], 5);
  EXPECT_EQ(CountLines(trace, "E3.S\n") + CountLines(trace, "not E3.S\n"), 0u);
}

}  // namespace
