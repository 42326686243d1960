// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Drive ports outside PCI segment 0: the map and the slot records keep the
// low 8 bits of the segment, configuration space is still reached in the
// port's own segment, and a switch entry (whose segment byte holds only 8
// bits) pairs only with a root port whose whole segment number equals it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "HostRun.h"
#include "ScenarioTest.h"

namespace {

using nlohmann::json;

std::string Location(unsigned segment, unsigned bus, unsigned device) {
  char text[32];
  std::snprintf(text, sizeof(text), "%04X:%02X:%02X.0", segment, bus, device);
  return text;
}

// In segment `segment`: hot-plug root port rA (bus 0x40, -> bus 0x20, drive
// behind it) in the direct-connect table with bay 1, slot 2, and hot-plug
// root port rB (bus 0x80, -> bus 0x81) named by a switch entry with bay 3,
// slot 4.
json Board(unsigned segment) {
  return {
      {"pci",
       {{"hostBridges", json::array({{{"name", "hb0"}, {"segment", 0}, {"bus", 0}, {"uid", 0}},
                                     {{"name", "hbS"}, {"segment", segment}, {"bus", 0}, {"uid", 1}}})},
        {"functions",
         json::array({{{"name", "rA"}, {"location", Location(segment, 0x40, 2)}, {"type", "rootPort"}, {"hotPlug", true},
                       {"secondaryBus", 0x20}},
                      {{"name", "ssdA"}, {"location", Location(segment, 0x20, 0)}, {"type", "nvme"}},
                      {{"name", "rB"}, {"location", Location(segment, 0x80, 3)}, {"type", "rootPort"}, {"hotPlug", true},
                       {"secondaryBus", 0x81}}})}}},
      {"dpiPci2",
       {{"direct", json::array({{{"locationType", 0x12}, {"port", "rA"}, {"bay", 1}, {"slot", 2}}})},
        {"switch", json::array({{{"rootPort", "rB"}, {"bay", 3}, {"slot", 4}}})}}},
      {"dpiNvme", json::object()},
      {"steps", {"load", "GetNVMeBaySlotMap", "GetPcieSsdSlotInfoList"}}};
}

struct Drive {
  std::string port;
  uint8_t bus;
  uint8_t bay;
  uint8_t slot;
};

struct SegmentCase {
  const char* name;
  unsigned segment;
  std::vector<Drive> drivePorts;
  std::vector<std::string> rootPorts;
};

void PrintTo(const SegmentCase& c, std::ostream* os) { *os << c.name; }

class EdgeSegment : public ::testing::TestWithParam<SegmentCase> {};

// Record fields at their published offsets.
constexpr size_t kCurrentUsage = 0x07;
constexpr size_t kSlotLength = 0x08;
constexpr size_t kSlotId = 0x09;
constexpr size_t kSegmentGroupNum = 0x0D;
constexpr size_t kBusNum = 0x0F;
constexpr size_t kBayId = 0x28;

uint16_t Word(const std::array<uint8_t, 48>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

TEST_P(EdgeSegment, MapAndRecordsKeepTheLowSegmentByte) {
  const SegmentCase& c = GetParam();
  const host::Trace trace = test::RunScenarioText(Board(c.segment).dump());
  ASSERT_EQ(trace.steps.size(), 3u);
  ASSERT_EQ(host::StatusName(trace.steps[1].status), "EFI_SUCCESS");
  ASSERT_TRUE(trace.steps[1].map.has_value());
  const auto& map = *trace.steps[1].map;

  ASSERT_EQ(map.drivePorts.size(), c.drivePorts.size());
  for (size_t i = 0; i < c.drivePorts.size(); ++i) {
    SCOPED_TRACE(c.drivePorts[i].port);
    EXPECT_EQ(map.drivePorts[i].port, c.drivePorts[i].port);
    EXPECT_EQ(map.drivePorts[i].segment, c.segment & 0xFF);
    EXPECT_EQ(map.drivePorts[i].bus, c.drivePorts[i].bus);
    EXPECT_EQ(map.drivePorts[i].bay, c.drivePorts[i].bay);
    EXPECT_EQ(map.drivePorts[i].slot, c.drivePorts[i].slot);
  }
  std::vector<std::string> rootPorts;
  for (const auto& r : map.rootPorts) rootPorts.push_back(r.port);
  EXPECT_EQ(rootPorts, c.rootPorts);

  // Both root ports (off bus 0) qualify for a record. Each carries the low segment byte
  // and its secondary bus; a port in the map carries its bay and slot, found
  // by that segment byte and bus.
  ASSERT_EQ(host::StatusName(trace.steps[2].status), "EFI_SUCCESS");
  ASSERT_TRUE(trace.steps[2].records.has_value());
  const auto& records = *trace.steps[2].records;
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].bytes[kBusNum], 0x20);
  EXPECT_EQ(records[1].bytes[kBusNum], 0x81);
  for (const auto& record : records) {
    EXPECT_EQ(Word(record.bytes, kSegmentGroupNum), c.segment & 0xFF);
  }
  // The drive behind rA answers in rA's own segment; nothing is behind rB.
  EXPECT_EQ(records[0].bytes[kCurrentUsage], 4);
  EXPECT_EQ(records[1].bytes[kCurrentUsage], 3);
  for (size_t i = 0; i < c.drivePorts.size(); ++i) {
    SCOPED_TRACE(c.drivePorts[i].port);
    EXPECT_EQ(records[i].bytes[kBayId], c.drivePorts[i].bay);
    EXPECT_EQ(Word(records[i].bytes, kSlotId), c.drivePorts[i].slot);
    EXPECT_EQ(records[i].bytes[kSlotLength], 5);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Segments, EdgeSegment,
    ::testing::Values(SegmentCase{"Segment1", 0x0001, {{"rA", 0x20, 1, 2}, {"rB", 0x81, 3, 4}}, {"rB"}},
                      // The switch entry holds segment 0x01, which is not 0x101.
                      SegmentCase{"Segment101", 0x0101, {{"rA", 0x20, 1, 2}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The same bus number in two segments: each slot record takes the bay and
// slot of its own segment's map record, though the other segment's record
// with that bus comes first in the map.
TEST(EdgeSegment, TheLookupTakesTheSegmentWithTheBus) {
  json board = Board(1);
  board["pci"]["functions"].push_back({{"name", "rZ"}, {"location", Location(0, 0x40, 2)}, {"type", "rootPort"},
                                       {"hotPlug", true}, {"secondaryBus", 0x20}});
  json& direct = board["dpiPci2"]["direct"];
  direct.insert(direct.begin(), json{{"locationType", 0x12}, {"port", "rZ"}, {"bay", 6}, {"slot", 7}});
  const host::Trace trace = test::RunScenarioText(board.dump());
  ASSERT_EQ(trace.steps.size(), 3u);
  ASSERT_TRUE(trace.steps[2].records.has_value());
  const auto& records = *trace.steps[2].records;
  ASSERT_EQ(records.size(), 3u);
  // Handle order: rA (segment 1), rB, rZ (segment 0); rA and rZ both lead to bus 0x20.
  EXPECT_EQ(records[0].bytes[kSegmentGroupNum], 1);
  EXPECT_EQ(records[0].bytes[kBusNum], 0x20);
  EXPECT_EQ(records[0].bytes[kBayId], 1);
  EXPECT_EQ(Word(records[0].bytes, kSlotId), 2);
  EXPECT_EQ(records[2].bytes[kSegmentGroupNum], 0);
  EXPECT_EQ(records[2].bytes[kBusNum], 0x20);
  EXPECT_EQ(records[2].bytes[kBayId], 6);
  EXPECT_EQ(Word(records[2].bytes, kSlotId), 7);
}

}  // namespace
