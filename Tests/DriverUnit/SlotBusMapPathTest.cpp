// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The slot-bus map path as the BMC and the ports see it: one 0x54 message per
// run of same-bay records (at most 24 elements each), the status of the last
// message, and the Physical Slot Number written into Slot Capabilities.
#include "BmcPathFixture.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace bmcpath {
namespace {

// Only bay and slot are stored, because a record's bus follows from its position in the list.
struct MapRecord {
  uint8_t bay;
  uint8_t slot;
};

// A hand-built map over `records`; drive port i sits on bus 0x10 + i.
class HandMap {
 public:
  // PCI I/O pointers are matched to records by position, and records beyond the end of that vector
  // get null. Tests that only send messages can therefore leave the argument out.
  explicit HandMap(const std::vector<MapRecord>& records, const std::vector<EFI_PCI_IO_PROTOCOL*>& pciIo = {}) {
    for (size_t i = 0; i < records.size(); i++) {
      NVME_DRIVE_PORT_ENTRY entry{};
      entry.Bus = BusOf(i);
      entry.PciIo = i < pciIo.size() ? pciIo[i] : nullptr;
      entry.Bay = records[i].bay;
      entry.Slot = records[i].slot;
      table_.push_back(entry);
    }
    map_.DrivePortCount = table_.size();
    // The pointer is taken once the table has stopped growing. An empty table is given as null
    // explicitly, since data() on an empty vector need not return null.
    map_.DrivePorts = table_.empty() ? nullptr : table_.data();
  }
  NVME_BUS_BAY_SLOT_MAP* get() { return &map_; }

 private:
  std::vector<NVME_DRIVE_PORT_ENTRY> table_;
  NVME_BUS_BAY_SLOT_MAP map_{};
};

// Records of the given bays; record i has slot i.
std::vector<MapRecord> Bays(const std::vector<uint8_t>& bays) {
  std::vector<MapRecord> records;
  for (size_t i = 0; i < bays.size(); i++) {
    // Slots that rise with the index make every element of a message distinct, so a dropped or
    // swapped record shows up.
    records.push_back({bays[i], static_cast<uint8_t>(i)});
  }
  return records;
}

// Expands pairs of bay and count into a flat list: {{2, 24}, {5, 1}} gives twenty-four 2s followed
// by one 5.
std::vector<uint8_t> Repeated(std::vector<std::pair<uint8_t, size_t>> runs) {
  std::vector<uint8_t> bays;
  for (const auto& [bay, count] : runs) {
    bays.insert(bays.end(), count, bay);
  }
  return bays;
}

// One expected message: a bay and the map records [first, first + count).
struct Message {
  uint8_t bay;
  size_t first;
  size_t count;
};

// The messages must cover the records from first to last without gaps, because the expected log is
// built from them and needs a line for every record.
struct RunCase {
  const char* name;
  std::vector<MapRecord> records;
  std::vector<Message> messages;
};

// Case names stand for the cases in test names.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class SlotBusMapRunsTest : public BmcPathTest, public testing::WithParamInterface<RunCase> {};

TEST_P(SlotBusMapRunsTest, EachRunOfOneBayIsSentInMessagesOfAtMost24Elements) {
  const RunCase& c = GetParam();
  SetUpBoard(PortsScenario(0));
  // No PCI I/O is passed, so every record has a null pointer; sending depends only on bus, bay and
  // slot.
  HandMap map(c.records);

  EXPECT_EQ(SendBaySlotDataToBrovik(map.get(), Transport()), EFI_SUCCESS);

  // Each record is logged with its whole slot byte; a message is announced
  // after the last record it carries.
  std::vector<Bytes> expected;
  std::vector<std::string> expectedLog = {"Enter SendBaySlotDataToBrovik\n"};
  for (const Message& m : c.messages) {
    std::vector<std::pair<uint8_t, uint8_t>> busSlots;
    // One pass fills both the bus and slot pairs of the message and the log lines of its records,
    // so the two expectations cannot drift apart.
    for (size_t i = m.first; i < m.first + m.count; i++) {
      busSlots.push_back({BusOf(i), c.records[i].slot});
      expectedLog.push_back("SendBaySlotDataToBrovik: Bay " + std::to_string(c.records[i].bay) + ", BusNUm " +
                            std::to_string(BusOf(i)) + " SlotNum " + std::to_string(c.records[i].slot) + "\n");
    }
    expected.push_back(SetDriveSlotBusMapRequest(m.bay, busSlots));
    expectedLog.push_back("Sending the IPMI command for bay = " + std::to_string(m.bay) + " \n");
  }
  expectedLog.push_back("Exit SendBaySlotDataToBrovik\n");
  EXPECT_EQ(Requests(), expected);
  EXPECT_EQ(LogSinceSetUp(DEBUG_INFO), expectedLog);
  ExpectNothingLeft();
}

// Bays010 shows that only neighbouring records are grouped: bay 0 is sent twice and not merged.
// ThirtyOfBay3 splits into 24 and 6. TwentyFourOfBay2ThenBay5 ends a run exactly at the limit,
// where no empty message may follow before bay 5. The last case checks that 0xFF and slots above
// 127 are logged in full, 0x85 as 133.
INSTANTIATE_TEST_SUITE_P(
    Maps, SlotBusMapRunsTest,
    testing::Values(RunCase{"Bays00111", Bays({0, 0, 1, 1, 1}), {{0, 0, 2}, {1, 2, 3}}},
                    RunCase{"Bays011", Bays({0, 1, 1}), {{0, 0, 1}, {1, 1, 2}}},
                    RunCase{"Bays010", Bays({0, 1, 0}), {{0, 0, 1}, {1, 1, 1}, {0, 2, 1}}},
                    RunCase{"OneRecord", Bays({4}), {{4, 0, 1}}},
                    RunCase{"ThirtyOfBay3", Bays(Repeated({{3, 30}})), {{3, 0, 24}, {3, 24, 6}}},
                    RunCase{"TwentyFourOfBay2ThenBay5", Bays(Repeated({{2, 24}, {5, 1}})), {{2, 0, 24}, {5, 24, 1}}},
                    RunCase{"FiftyOfBay1", Bays(Repeated({{1, 50}})), {{1, 0, 24}, {1, 24, 24}, {1, 48, 2}}},
                    RunCase{"NoBayNoSlotAndSlotAbove127", {{0xFF, 0xFF}, {0xFF, 0x85}}, {{0xFF, 0, 2}}}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

struct StatusCase {
  const char* name;
  // Neighbouring bays must differ, so that every record forms its own message and the number of
  // exchanges equals the number of bays.
  std::vector<uint8_t> bays;
  std::vector<int> failExchanges;
  EFI_STATUS status;
};

// Case names stand for the cases in test names.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class SlotBusMapStatusTest : public BmcPathTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(SlotBusMapStatusTest, ReturnsTheStatusOfTheLastMessageAndSendsEveryRun) {
  const StatusCase& c = GetParam();
  nlohmann::json scenario = PortsScenario(0);
  scenario["bmc"]["failExchanges"] = c.failExchanges;
  SetUpBoard(scenario);
  HandMap map(Bays(c.bays));

  EXPECT_EQ(SendBaySlotDataToBrovik(map.get(), Transport()), c.status);

  // A failed message must not stop the later ones, so the count is the same in every case. The
  // check also covers the empty map, which sends nothing.
  ASSERT_EQ(Trace().ipmi.size(), c.bays.size());
  std::vector<std::string> failures;
  for (size_t i = 0; i < Trace().ipmi.size(); i++) {
    // Failing exchanges are numbered from 1 while the trace is indexed from 0, hence the i + 1.
    const bool failed =
        std::find(c.failExchanges.begin(), c.failExchanges.end(), int(i + 1)) != c.failExchanges.end();
    EXPECT_EQ(Trace().ipmi[i].status, failed ? EFI_DEVICE_ERROR : EFI_SUCCESS);
    if (failed) {
      failures.push_back(
          "SendBaySlotDataToBrovik: IpmiCmdSetDriveSlotBusMappingCommand Failed with Status Device Error\n");
    }
  }
  std::vector<std::string> logged;
  // This path reports a failed message at the info level, so the failure lines have to be picked
  // out from among the ordinary ones.
  for (const std::string& line : LogSinceSetUp(DEBUG_INFO)) {
    if (line.find("Failed with Status") != std::string::npos) {
      logged.push_back(line);
    }
  }
  EXPECT_EQ(logged, failures);
  ExpectNothingLeft();
}

// When the first of two messages fails, the success of the second is what is returned, and the
// failure is visible only in the log. With no record there is no message and the result is
// success.
INSTANTIATE_TEST_SUITE_P(Exchanges, SlotBusMapStatusTest,
                         testing::Values(StatusCase{"AllAnswered", {0, 1}, {}, EFI_SUCCESS},
                                         StatusCase{"FirstOfTwoFails", {0, 1}, {1}, EFI_SUCCESS},
                                         StatusCase{"LastOfTwoFails", {0, 1}, {2}, EFI_DEVICE_ERROR},
                                         StatusCase{"NoRecord", {}, {}, EFI_SUCCESS}),
                         [](const testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

struct SlotNumberCase {
  uint8_t bay;
  uint8_t slot;
  uint32_t value;
};

// The casts make the bytes print as numbers; a uint8_t sent to a stream is written as a character.
void PrintTo(const SlotNumberCase& c, std::ostream* os) { *os << "bay " << int(c.bay) << " slot " << int(c.slot); }

class PhysicalSlotNumberTest : public BmcPathTest, public testing::WithParamInterface<SlotNumberCase> {};

TEST_P(PhysicalSlotNumberTest, ComposesBayAndSlotAndKeepsBits18To0) {
  const SlotNumberCase& c = GetParam();
  // Every bit of Slot Capabilities set beforehand, so that a lost low bit or
  // a stale high bit shows.
  nlohmann::json scenario = PortsScenario(1);
  scenario["pci"]["functions"][0]["config"] = {{"0x54", "ff ff ff ff"}};
  SetUpBoard(scenario);

  UpdatePhysicalSlotNumber(Port(0), c.bay, c.slot);

  const uint32_t slotCapabilities = SlotCapabilities(0);
  EXPECT_EQ(PhysicalSlotOf(slotCapabilities), c.value);
  // The Physical Slot Number occupies bits 31 to 19 of Slot Capabilities, so the 19 bits below it
  // must still be all ones after the update.
  EXPECT_EQ(slotCapabilities & 0x7FFFF, 0x7FFFFu);
  // One 32-bit write is expected, so the number and the preserved bits are stored together and not
  // piece by piece.
  ASSERT_EQ(Trace().configWrites.size(), 1u);
  EXPECT_EQ(Trace().configWrites[0].offset, kSlotCapabilitiesOffset);
  EXPECT_EQ(Trace().configWrites[0].width, 4);
}

// Values too large for their field keep only their low bits: bay 8 becomes 0 and slot 33 becomes
// 1, giving 0x081. Likewise 0xFF for both becomes bay 7, slot 31 and 0x1FF.
INSTANTIATE_TEST_SUITE_P(BaySlot, PhysicalSlotNumberTest,
                         testing::Values(SlotNumberCase{0, 0, 0x080}, SlotNumberCase{1, 2, 0x0A2},
                                         SlotNumberCase{2, 0, 0x0C0}, SlotNumberCase{5, 3, 0x1A3},
                                         SlotNumberCase{7, 31, 0x1FF}, SlotNumberCase{8, 33, 0x081},
                                         SlotNumberCase{0xFF, 0xFF, 0x1FF}),
                         [](const testing::TestParamInfo<SlotNumberCase>& info) {
                           return "Bay" + std::to_string(info.param.bay) + "Slot" + std::to_string(info.param.slot);
                         });

class SlotBusMapPortsTest : public BmcPathTest {};

TEST_F(SlotBusMapPortsTest, EveryDrivePortThatCanTakeItsNumberGetsIt) {
  // rp0 and rp2 take the number; rp1 has no PCI Express capability; one
  // record has no PCI I/O at all.
  nlohmann::json scenario = PortsScenario(3);
  // Port 1 becomes a plain PCI bridge, which leaves it without the capability that holds the
  // number.
  scenario["pci"]["functions"][1]["type"] = "pciBridge";
  scenario["pci"]["functions"][1].erase("hotPlug");
  SetUpBoard(scenario);
  // Read before the call, so that the later comparison covers the whole register and not just the
  // slot number.
  const uint32_t untouched = SlotCapabilities(1);
  // The unusable record with no PCI I/O sits between the two usable ones, so port 2 gets its
  // number only if the loop continues past it. Port 1 comes last, with bay and slot both 0xFF.
  HandMap map({{1, 2}, {3, 3}, {5, 3}, {0xFF, 0xFF}}, {Port(0), nullptr, Port(2), Port(1)});

  SetSlotNumUsingBaySlot(map.get());

  EXPECT_EQ(PhysicalSlotOf(SlotCapabilities(0)), 0x0A2u);
  EXPECT_EQ(PhysicalSlotOf(SlotCapabilities(2)), 0x1A3u);
  EXPECT_EQ(SlotCapabilities(1), untouched);
  // Exactly two writes means that neither the record without PCI I/O nor port 1 caused a config
  // write anywhere.
  EXPECT_EQ(Trace().configWrites.size(), 2u);
  EXPECT_EQ(LogSinceSetUp(DEBUG_INFO), std::vector<std::string>{"Enter SetSlotNumUsingBaySlot\n"});
}

TEST_F(SlotBusMapPortsTest, AMapWithoutDrivePortsIsStillEntered) {
  SetUpBoard(PortsScenario(1));
  HandMap map({});
  // Confirms that the map really has a null table, so the call below also shows that a count of
  // zero keeps it from being read.
  ASSERT_EQ(map.get()->DrivePorts, nullptr);

  SetSlotNumUsingBaySlot(map.get());

  EXPECT_TRUE(Trace().configWrites.empty());
  EXPECT_EQ(LogSinceSetUp(DEBUG_INFO), std::vector<std::string>{"Enter SetSlotNumUsingBaySlot\n"});
}

}  // namespace
}  // namespace bmcpath
