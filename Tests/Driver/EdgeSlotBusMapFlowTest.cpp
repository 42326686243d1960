// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Service 1 on a backplane with bay/slot support, from the platform's port
// tables to the BMC and the ports: one 0x54 request per run of same-bay map
// records, each byte as the BMC gets it, and the Physical Slot Number of every
// drive port, all while the switch is unlocked.
#include "EdgeBoard.h"

namespace {

using edge::json;
using edge::kInfo;

struct Drive {
  std::string port;
  uint8_t bus;
  uint8_t bay;
  uint8_t slot;
  uint32_t slotNumber;  // Physical Slot Number the port ends up with
};

struct Message {
  uint8_t bay;
  std::vector<std::pair<uint8_t, uint8_t>> busSlots;
};

struct SlotBusMapCase {
  const char* name;
  json direct;
  json switchEntries;
  json patch;
  std::vector<Drive> drives;  // in map order
  std::vector<Message> messages;
};

void PrintTo(const SlotBusMapCase& c, std::ostream* os) { *os << c.name; }

class EdgeSlotBusMapFlow : public ::testing::TestWithParam<SlotBusMapCase> {};

TEST_P(EdgeSlotBusMapFlow, SendsEachBayRunAndWritesEverySlotNumberWhileUnlocked) {
  const SlotBusMapCase& c = GetParam();
  json scenario = edge::Board(c.direct, c.switchEntries);
  scenario.merge_patch(c.patch);
  const host::Trace trace = test::RunScenarioText(scenario.dump());
  ASSERT_EQ(trace.steps.size(), 2u);
  EXPECT_EQ(host::StatusName(trace.steps[1].status), "EFI_SUCCESS");

  // The listener of the completion event saw the finished map.
  edge::ExpectEvents(trace, "EFI_SUCCESS");
  const auto& listenerMap = trace.events[0].listenerCalls[0].map;
  ASSERT_TRUE(listenerMap.has_value());
  ASSERT_EQ(listenerMap->drivePorts.size(), c.drives.size());
  for (size_t i = 0; i < c.drives.size(); ++i) {
    SCOPED_TRACE(c.drives[i].port);
    EXPECT_EQ(listenerMap->drivePorts[i].port, c.drives[i].port);
    EXPECT_EQ(listenerMap->drivePorts[i].bus, c.drives[i].bus);
    EXPECT_EQ(listenerMap->drivePorts[i].bay, c.drives[i].bay);
    EXPECT_EQ(listenerMap->drivePorts[i].slot, c.drives[i].slot);
  }

  std::vector<host::Bytes> expectedRequests;
  for (const Message& m : c.messages) expectedRequests.push_back(edge::SlotBusMapRequest(m.bay, m.busSlots));
  EXPECT_EQ(edge::Requests(trace), expectedRequests);

  std::vector<std::pair<std::string, uint32_t>> expectedSlotNumbers;
  for (const Drive& d : c.drives) expectedSlotNumbers.emplace_back(d.port, d.slotNumber);
  EXPECT_EQ(edge::SlotNumberWrites(trace), expectedSlotNumbers);

  // Unlock, map, one line per record with its whole slot byte, one announced
  // message per run, the slot numbers, then the lock.
  std::vector<std::pair<uint64_t, std::string>> order = {
      {kInfo, edge::kUnlocked},
      {kInfo, "PrepareNVMeBusToBaySlotMap: Start\n"},
      {kInfo, "Bay Slot info received from Tessaro (DpiPci2) sucessfully\n"},
      {kInfo, "Tessaro support detected, send new Set Drive Slot Bus Map (0x54) IPMI command\n"},
      {kInfo, "Enter SendBaySlotDataToBrovik\n"}};
  size_t record = 0;
  for (const Message& m : c.messages) {
    for (size_t k = 0; k < m.busSlots.size(); ++k, ++record) {
      const Drive& d = c.drives.at(record);
      order.emplace_back(kInfo, "SendBaySlotDataToBrovik: Bay " + std::to_string(d.bay) + ", BusNUm " +
                                    std::to_string(d.bus) + " SlotNum " + std::to_string(d.slot) + "\n");
    }
    order.emplace_back(kInfo, "Sending the IPMI command for bay = " + std::to_string(m.bay) + " \n");
  }
  order.insert(order.end(), {{kInfo, "Exit SendBaySlotDataToBrovik\n"},
                             {kInfo, "Enter SetSlotNumUsingBaySlot\n"},
                             {kInfo, edge::kLocked}});
  edge::ExpectLogInOrder(trace, order);
  EXPECT_EQ(edge::CountLog(trace, edge::kUnlocked, kInfo), 1u);
  EXPECT_EQ(edge::CountLog(trace, edge::kLocked, kInfo), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Maps, EdgeSlotBusMapFlow,
    ::testing::Values(
        // Bays 0, 0, 1, 1, 1: two messages, 22 and 21 empty elements.
        SlotBusMapCase{"DirectBays00111",
                       json::array({edge::DirectEntry(0, 0, 0), edge::DirectEntry(1, 0, 1), edge::DirectEntry(2, 1, 0),
                                    edge::DirectEntry(3, 1, 1), edge::DirectEntry(4, 1, 2)}),
                       nullptr,
                       json::object(),
                       {{"r0", 0x10, 0, 0, 0x080},
                        {"r1", 0x11, 0, 1, 0x081},
                        {"r2", 0x12, 1, 0, 0x0A0},
                        {"r3", 0x13, 1, 1, 0x0A1},
                        {"r4", 0x14, 1, 2, 0x0A2}},
                       {{0, {{0x10, 0}, {0x11, 1}}}, {1, {{0x12, 0}, {0x13, 1}, {0x14, 2}}}}},
        // Bays 0, 1, 0 across both tables: bay 0 is sent twice.
        SlotBusMapCase{"DirectThenSwitchBays010",
                       json::array({edge::DirectEntry(0, 0, 3)}),
                       json::array({edge::SwitchEntry(1, 4), edge::SwitchEntry(0, 5)}),
                       {{"dsf", {{"features", json::array()}}}},
                       {{"r0", 0x10, 0, 3, 0x083}, {"dspA", 3, 1, 4, 0x0A4}, {"dspB", 4, 0, 5, 0x085}},
                       {{0, {{0x10, 3}}}, {1, {{3, 4}}}, {0, {{4, 5}}}}},
        // No value is filtered: a switch record without bay or slot, and one
        // whose bay and slot lose their high bits.
        SlotBusMapCase{"SwitchRecordsWithoutBayAndWithHighBits",
                       json::array({edge::DirectEntry(0, 5, 3)}),
                       json::array({edge::SwitchEntry(0xFF, 0xFF), edge::SwitchEntry(8, 0xA1)}),
                       json::object(),
                       {{"r0", 0x10, 5, 3, 0x1A3}, {"dspA", 3, 0xFF, 0xFF, 0x1FF}, {"dspB", 4, 8, 0xA1, 0x081}},
                       {{5, {{0x10, 3}}}, {0xFF, {{3, 0xFF}}}, {8, {{4, 0xA1}}}}},
        // The switch table alone gives a map with the warning status; it is
        // still the map path.
        SlotBusMapCase{"SwitchOnlyOneBay",
                       nullptr,
                       json::array({edge::SwitchEntry(7, 31), edge::SwitchEntry(7, 30)}),
                       json::object(),
                       {{"dspA", 3, 7, 31, 0x1FF}, {"dspB", 4, 7, 30, 0x1FE}},
                       {{7, {{3, 31}, {4, 30}}}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
