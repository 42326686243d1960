// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Slot records of switch-attached drive bays, whether service 2 comes first
// (its bay/slot lookup then builds the map through the published protocol) or
// after a publication: the pass-over of the first switch ports agrees with the
// map, and U.2 and E3.S bays get their slot facts.
#include "EdgeBoard.h"
#include "SlotInfoScenario.h"

namespace {

using edge::json;
using slotinfo::ExpectedSlot;

struct SwitchSlotCase {
  const char* name;
  json portInfo;
  json switchEntries;
  json backplanes;
  std::vector<ExpectedSlot> records;
  size_t passedOver;
};

void PrintTo(const SwitchSlotCase& c, std::ostream* os) { *os << c.name; }

class EdgeSlotInfoSwitch : public ::testing::TestWithParam<SwitchSlotCase> {};

TEST_P(EdgeSlotInfoSwitch, RecordsFollowTheMapWhicheverServiceBuiltIt) {
  const SwitchSlotCase& c = GetParam();
  for (const json& steps : {json::array({"load", "GetPcieSsdSlotInfoList"}),
                            json::array({"load", "SetPcieSsdBayAndSlotNumbersToBrovik", "GetPcieSsdSlotInfoList"})}) {
    SCOPED_TRACE(steps.dump());
    json scenario = edge::Board(nullptr, c.switchEntries);
    scenario["dpiNvme"]["portInfo"] = c.portInfo;
    scenario["cpld"] = {{"backplanes", c.backplanes}};
    scenario["steps"] = steps;
    const host::Trace trace = test::RunScenarioText(scenario.dump());

    const auto& step = trace.steps.back();
    ASSERT_EQ(step.call, "GetPcieSsdSlotInfoList");
    ASSERT_EQ(host::StatusName(step.status), "EFI_SUCCESS");
    ASSERT_TRUE(step.records.has_value());
    ASSERT_EQ(step.records->size(), c.records.size());
    for (size_t i = 0; i < c.records.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ((*step.records)[i].bytes, slotinfo::LayoutBytes(c.records[i]));
    }

    // The one build happened in the first service step, and its listener got
    // the map.
    ASSERT_FALSE(trace.events.empty());
    EXPECT_EQ(trace.events[0].event, edge::kCompleted);
    EXPECT_EQ(trace.events[0].step, 1u);
    ASSERT_EQ(trace.events[0].listenerCalls.size(), 1u);
    EXPECT_EQ(host::StatusName(trace.events[0].listenerCalls[0].status), "EFI_SUCCESS");

    // The map's switch walk and service 2 pass over the same ports.
    EXPECT_EQ(edge::CountLog(trace, "Reached 2 DS count, no skip rest\n", edge::kInfo), 2 * c.passedOver);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bays, EdgeSlotInfoSwitch,
    ::testing::Values(
        // dspA is passed over; dspB takes the first entry, an E3.S bay.
        SwitchSlotCase{"PassOverOneE3sBay", 1,
                       json::array({edge::SwitchEntry(2, 5), edge::SwitchEntry(3, 6)}),
                       json::array({{{"bpId", 0x325}, {"bays", {2}}}}),
                       {{0xC6, 0x0A, 4, 3, 5, 0, 4, 4, 2352, 2}},
                       1},
        SwitchSlotCase{"U2BayThenE3sBay", 0,
                       json::array({edge::SwitchEntry(2, 5), edge::SwitchEntry(3, 6)}),
                       json::array({{{"bpId", 0x125}, {"bays", {2}}}, {{"bpId", 0x325}, {"bays", {3}}}}),
                       {{0x24, 0x0A, 4, 5, 5, 0, 3, 4, 0, 2}, {0xC6, 0x0A, 4, 3, 6, 0, 4, 4, 2352, 3}},
                       0},
        // A record without bay or slot is not "unknown", and bays of 8 and
        // above are never E3.S, whatever the backplanes say.
        SwitchSlotCase{"NoBayAndBayEight", 0,
                       json::array({edge::SwitchEntry(0xFF, 0xFF), edge::SwitchEntry(8, 0x21)}),
                       json::array({{{"bpId", 0x325}, {"bays", {0, 1, 2, 3, 4, 5, 6, 7}}}}),
                       {{0x24, 0x0A, 4, 5, 0xFF, 0, 3, 4, 0, 0xFF}, {0x24, 0x0A, 4, 5, 0x21, 0, 4, 4, 0, 8}},
                       0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
