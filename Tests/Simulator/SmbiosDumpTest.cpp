// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The reference producer's System Slots structures: their layout at each
// SMBIOS version, the dumps dmidecode reads, and the simulator's rendering
// of dmidecode held against Debian's dmidecode itself, field by field.
#include <cstring>

#include <gtest/gtest.h>

#include "SlotStructure.h"
#include "SmbiosDump.h"

namespace {

struct Fields {
  uint8_t type = 0x20, width = 0x0A, usage = 4, length = 5;
  uint16_t id = 1;
  uint16_t segment = 0;
  uint8_t bus = 5, speed = 3;
  uint16_t pitch = 0;
  uint8_t bay = 2;
  uint8_t c1 = 0x04, c2 = 0x02;
};

host::SlotRecord Record(const Fields& f) {
  PCIE_SSD_SLOT_INFO info{};
  info.SlotType = f.type;
  info.SlotDataBusWidth = f.width;
  info.CurrentUsage = f.usage;
  info.SlotLength = f.length;
  info.SlotID = f.id;
  info.SlotCharacteristics1 = f.c1;
  info.SlotCharacteristics2 = f.c2;
  info.SegmentGroupNum = f.segment;
  info.BusNum = f.bus;
  info.SlotInformation = f.speed;
  info.SlotPitch = f.pitch;
  info.BayId = f.bay;
  host::SlotRecord record;
  std::memcpy(record.bytes.data(), &info, sizeof(info));
  return record;
}

unsigned Word(const host::Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }

// Length and the moving fields' offsets by version: with no peer group the
// 3.4 fields start at 0x13, not at the record's 0x18.
TEST(SmbiosSlotStructure, LayoutFollowsTheVersion) {
  host::SlotRecord record = Record({.type = 0xC6, .width = 0x0A, .id = 7, .speed = 4, .pitch = 2352, .bay = 3});
  struct Case {
    sim::SmbiosVersion version;
    uint8_t length;
  } cases[] = {{{2, 8}, 0x11}, {{3, 1}, 0x11}, {{3, 2}, 0x13}, {{3, 3}, 0x13}, {{3, 4}, 0x17}, {{3, 5}, 0x18},
               {{3, 7}, 0x18}};
  for (const Case& c : cases) {
    host::Bytes s = sim::SlotStructure(record, c.version);
    std::string where = std::to_string(c.version.major) + "." + std::to_string(c.version.minor);
    ASSERT_EQ(s[1], c.length) << where;
    EXPECT_EQ(s[0], 9) << where;
    EXPECT_EQ(Word(s, 2), 0xFFFEu) << where << ": the handle is left to EFI_SMBIOS_PROTOCOL.Add";
    EXPECT_EQ(s[4], 1) << where;
    EXPECT_EQ(s[5], 0xC6) << where;
    EXPECT_EQ(Word(s, 9), 7u) << where;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.data() + c.length)), "Bay 3 Slot 7") << where;
    EXPECT_EQ(s.size(), c.length + sizeof("Bay 3 Slot 7") + 1u) << where << ": the string set ends in two NULs";
    EXPECT_EQ(s[s.size() - 1], 0) << where;
    if (c.length >= 0x13) {
      EXPECT_EQ(s[0x11], 4) << where << ": Data Bus Width in lanes";
      EXPECT_EQ(s[0x12], 0) << where << ": no peer group";
    }
    if (c.length >= 0x17) {
      EXPECT_EQ(s[0x13], 4) << where << ": Slot Information";
      EXPECT_EQ(s[0x14], 0x0A) << where << ": Slot Physical Width";
      EXPECT_EQ(Word(s, 0x15), 2352u) << where << ": Slot Pitch";
    }
    if (c.length >= 0x18) {
      EXPECT_EQ(s[0x17], 0) << where << ": Slot Height not applicable";
    }
  }
}

// dmidecode's dump: the entry point's address rewritten to 32, both
// entry points' checksums good again, the table at 32.
TEST(SmbiosSlotStructure, DumpPutsTheTableAtThirtyTwo) {
  for (sim::SmbiosVersion version : {sim::SmbiosVersion{2, 8}, sim::SmbiosVersion{3, 5}}) {
    host::Bytes dump = sim::SimulatedDump({Record({})}, version);
    ASSERT_GT(dump.size(), 32u);
    EXPECT_EQ(dump[32], 9);
    size_t length = version.major == 3 ? 0x18 : 0x1F;
    uint8_t sum = 0;
    for (size_t i = 0; i < length; i++) {
      sum = static_cast<uint8_t>(sum + dump[i]);
    }
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(dump[version.major == 3 ? 0x10 : 0x18], 32);
    // A table found elsewhere is moved to 32 the same way.
    host::Bytes entry(dump.begin(), dump.begin() + length);
    entry[version.major == 3 ? 0x11 : 0x19] = 0x7F;
    EXPECT_EQ(sim::DumpFromTable(entry, host::Bytes(dump.begin() + 32, dump.end())), dump);
  }
}

// What dmidecode prints for the structures of the records the driver can
// hand out; and the simulator's rendering prints the same, line by line.
TEST(SmbiosSlotStructure, DmidecodeDecodesWhatTheRecordHolds) {
  struct Case {
    Fields fields;
    sim::SmbiosVersion version;
    std::vector<std::string> lines;
  } cases[] = {
      {{.type = 0x20, .width = 0x0A, .usage = 4, .length = 5, .id = 1, .bus = 5, .speed = 3},
       {2, 8},
       {"\tDesignation: Bay 2 Slot 1", "\tType: x4 PCI Express 3 SFF-8639 (U.2)", "\tCurrent Usage: In Use",
        "\tLength: 2.5\" drive form factor", "\tID: 1", "\t\t3.3 V is provided", "\t\tHot-plug devices are supported",
        "\tBus Address: 0000:05:00.0"}},
      {{.type = 0x1F, .width = 0x08, .usage = 3, .length = 1, .id = 300, .segment = 0x12, .bus = 0x5A, .speed = 2},
       {3, 5},
       {"\tType: x1 PCI Express 2 SFF-8639 (U.2)", "\tCurrent Usage: Available", "\tLength: Other",
        // dmidecode reads a PCI Express slot's ID from its first byte alone (300 is 0x12C).
        "\tID: 44",
        "\tBus Address: 0012:5a:00.0", "\tData Bus Width: 1", "\tPeer Devices: 0", "\tPCI Express Generation: 2",
        "\tSlot Physical Width: x1", "\tHeight: Not applicable"}},
      {{.type = 0x24, .width = 0x0D, .speed = 4}, {3, 5},
       {"\tType: x16 PCI Express 4 SFF-8639 (U.2)", "\tData Bus Width: 16", "\tSlot Physical Width: x16"}},
      {{.type = 0x25, .width = 0x0E, .usage = 3, .speed = 5}, {3, 4},
       {"\tType: x32 PCI Express 5 SFF-8639 (U.2)", "\tSlot Physical Width: x32"}},
      // An E3.S bay: pitch 23.52 mm and short length.
      {{.type = 0xC6, .width = 0x0A, .usage = 4, .length = 3, .id = 7, .bus = 3, .speed = 4, .pitch = 2352, .bay = 3},
       {3, 5},
       {"\tDesignation: Bay 3 Slot 7", "\tType: x4 EDSFF E3", "\tLength: Short", "\tBus Address: 0000:03:00.0",
        "\tSlot Physical Width: x4", "\tPitch: 23.52 mm", "\tHeight: Not applicable"}},
      {{.type = 0xC6, .width = 0x02, .length = 3, .pitch = 2352}, {3, 2},
       {"\tType: EDSFF E3", "\tData Bus Width: 0", "\tPeer Devices: 0"}},
      // A bay the map does not know, and no characteristic at all.
      {{.type = 0x20, .width = 0x02, .usage = 3, .length = 1, .id = 0xFE, .bay = 0xFE, .c1 = 0, .c2 = 0}, {2, 8},
       {"\tDesignation: Bay 254 Slot 254", "\tType: PCI Express 3 SFF-8639 (U.2)", "\tCharacteristics: None"}},
  };
  for (const Case& c : cases) {
    host::SlotRecord record = Record(c.fields);
    std::optional<std::string> output = sim::RunDmidecode(sim::SimulatedDump({record}, c.version));
    ASSERT_TRUE(output) << "dmidecode (Debian package dmidecode) is needed";
    std::string version;
    std::vector<sim::DecodedStructure> decoded = sim::ParseDmidecode(*output, &version);
    ASSERT_EQ(decoded.size(), 1u) << *output;
    EXPECT_EQ(version, c.version.major == 3 ? "SMBIOS " + std::to_string(c.version.major) + "." +
                                                  std::to_string(c.version.minor) + ".0 present."
                                            : "SMBIOS 2.8 present.");
    const std::vector<std::string>& lines = decoded[0].lines;
    for (const std::string& line : c.lines) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << *output;
    }
    sim::DecodedStructure own = sim::RenderSlotStructure(sim::SlotStructure(record, c.version));
    EXPECT_EQ(own.header, decoded[0].header);
    EXPECT_EQ(own.lines, decoded[0].lines) << *output;
  }
}

}  // namespace
