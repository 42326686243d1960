// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Configuration space of described functions: the layout every key lands in,
// and the only bytes that take writes.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ScenarioLoader.h"

namespace {

// Feeds the loader a function described by a few JSON keys, then checks the configuration bytes
// and the write mask it comes back with. LoadOne pastes the keys after a fixed name and location,
// so a case has to supply at least one key. The layout cases read chosen registers back through
// Read, while the mask cases walk the whole space and accept no writable byte beyond their list. A
// failed load is recorded with the loader's message and yields a blank function, so the caller
// never indexes an empty list.
host::PciFunction LoadOne(const std::string& keys) {
  host::Scenario scenario;
  std::string error;
  std::string text = R"({ "pci": { "functions": [ { "name": "f", "location": "0000:00:01.0", )" + keys + " } ] } }";
  EXPECT_TRUE(host::LoadScenarioText(text, scenario, error)) << error;
  return scenario.functions.empty() ? host::PciFunction{} : scenario.functions[0];
}

// Assembles the value low byte first, the byte order of PCI configuration space: bytes 86 80 at
// offset 0 read as 0x8086. Width is in bytes and may be at most 4; offset plus width must stay
// inside the space, since nothing here checks it.
uint32_t Read(const host::PciFunction& f, uint32_t offset, int width) {
  uint32_t value = 0;
  for (int i = 0; i < width; i++) {
    // Widening before the shift keeps the top byte of a 4-byte read, moved by 24 bits, out of the
    // sign bit of an int.
    value |= static_cast<uint32_t>(f.config[offset + i]) << (8 * i);
  }
  return value;
}

struct Register {
  uint32_t offset;
  int width;
  uint32_t value;
};

// Only the registers listed are compared, so a case says nothing about the rest of the space. The
// label also becomes the test's name and must differ from the other labels in the table even after
// punctuation turns into underscores.
struct LayoutCase {
  const char* what;
  std::string keys;
  std::vector<Register> registers;
  // GoogleTest finds this by argument-dependent lookup and prints the label; without it, a failure
  // would show the parameter as raw bytes.
  friend void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.what; }
};

class DescribedLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(DescribedLayout, PutsEachKeyInItsRegister) {
  host::PciFunction f = LoadOne(GetParam().keys);
  for (const Register& r : GetParam().registers) {
    EXPECT_EQ(Read(f, r.offset, r.width), r.value) << "register 0x" << std::hex << r.offset;
  }
}

constexpr uint32_t kPcie = 0x40;   // PCI Express capability of a described function
constexpr uint32_t kSsvid = 0x80;  // its subsystem vendor ID capability
// These offsets count from the start of the capability, as PCI Express lays it out, so with the
// capability at 0x40 the three registers sit at 0x48, 0x4C and 0x54.
constexpr uint32_t kDeviceControl = kPcie + 0x08;
constexpr uint32_t kLinkCapabilities = kPcie + 0x0C;
constexpr uint32_t kSlotCapabilities = kPcie + 0x14;

// The expected values are spelled as the fields that make them up. Slot 327 with hot-plug gives
// (327 << 19) | 0x40 = 0x0A380040, link speed 5 and width 16 give 0x105, and port type 4 in bits 4
// to 7 over version 2 gives 0x42. A maxPayload key replaces only bits 5 to 7 of device control:
// 0x2FFF with payload 3 becomes 0x2F7F. CardBus keeps its capability pointer at 0x14, not 0x34.
// Raw config bytes win over keys, so vendorId 1 ends up as 0x8086.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescribedLayout,
    ::testing::Values(
        LayoutCase{"nvme defaults", R"("type": "nvme")",
                   {{0x00, 2, 0x1AF4}, {0x02, 2, 0x0001}, {0x09, 3, 0x010802}, {0x0E, 1, 0x00}, {0x34, 1, kPcie},
                    {kPcie, 1, 0x10}, {kPcie + 1, 1, 0}, {kPcie + 2, 2, 0x0002}, {kDeviceControl, 2, 0x2810},
                    {kLinkCapabilities, 4, 4 | (4 << 4)}, {kSlotCapabilities, 4, 0}, {0xF60, 4, 0}, {kSsvid, 4, 0}}},
        LayoutCase{"endpoint has no storage class", R"("type": "endpoint", "vendorId": "0x8086", "deviceId": 4660)",
                   {{0x00, 2, 0x8086}, {0x02, 2, 4660}, {0x09, 3, 0}, {kPcie + 2, 2, 0x0002}}},
        LayoutCase{"hot-plug root port",
                   R"("type": "rootPort", "secondaryBus": "0x81", "subordinateBus": "0x85", "hotPlug": true,
                      "physicalSlot": 327, "maxLinkSpeed": 5, "maxLinkWidth": 16)",
                   {{0x0E, 1, 0x01}, {0x19, 1, 0x81}, {0x1A, 1, 0x85}, {kPcie + 2, 2, 0x0002 | (4 << 4)},
                    {kSlotCapabilities, 4, (327u << 19) | 0x40}, {kLinkCapabilities, 4, 5 | (16 << 4)}}},
        LayoutCase{"switch ports with platform ssvid",
                   R"("type": "upstreamPort", "secondaryBus": 2, "ssvid": "platform", "ssid": "0xBEEF", "lockRegister": "0x10000002")",
                   {{kPcie + 1, 1, kSsvid}, {kPcie + 2, 2, 0x0002 | (5 << 4)}, {kSsvid, 1, 0x0D}, {kSsvid + 1, 1, 0},
                    {kSsvid + 4, 2, OSKAN_PLATFORM_PCI_VENDOR_ID}, {kSsvid + 6, 2, 0xBEEF}, {0xF60, 4, 0x10000002}}},
        LayoutCase{"downstream port type", R"("type": "downstreamPort", "secondaryBus": 3, "ssvid": 4096)",
                   {{kPcie + 2, 2, 0x0002 | (6 << 4)}, {kSsvid + 4, 2, 4096}, {kSsvid + 6, 2, 0}}},
        LayoutCase{"payload bits within device control", R"("type": "rootPort", "secondaryBus": 1, "deviceControl": "0x2FFF", "maxPayload": 3)",
                   {{kDeviceControl, 2, (0x2FFFu & ~0xE0u) | (3u << 5)}}},
        LayoutCase{"payload over the default", R"("type": "nvme", "maxPayload": 2)", {{kDeviceControl, 2, 0x2810u | (2u << 5)}}},
        LayoutCase{"pci bridge without PCI Express", R"("type": "pciBridge", "secondaryBus": 4)",
                   {{0x0E, 1, 0x01}, {0x34, 1, 0}, {kPcie, 4, 0}}},
        LayoutCase{"no PCI Express, with ssvid", R"("type": "rootPort", "secondaryBus": 4, "pcie": false, "ssvid": 5)",
                   {{0x34, 1, kSsvid}, {kPcie, 4, 0}, {kSsvid, 1, 0x0D}, {kSsvid + 4, 2, 5}}},
        LayoutCase{"cardbus list pointer", R"("type": "cardbus", "secondaryBus": 4, "ssvid": 5)",
                   {{0x0E, 1, 0x02}, {0x14, 1, kSsvid}, {0x34, 1, 0}, {kSsvid, 1, 0x0D}}},
        LayoutCase{"header type key", R"("type": "nvme", "headerType": "0x80")", {{0x0E, 1, 0x80}, {0x34, 1, kPcie}}},
        LayoutCase{"raw bytes go last", R"("type": "nvme", "vendorId": 1, "config": { "0x00": "86 80", "0x40": "10 00 42 00", "0xFFC": "aa bb cc dd" })",
                   {{0x00, 2, 0x8086}, {kPcie, 4, 0x00420010}, {0xFFC, 4, 0xDDCCBBAA}}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) {
      std::string name;
      for (const char* c = info.param.what; *c; c++) {
        // GoogleTest accepts only letters, digits and underscores here, so "hot-plug root port"
        // becomes hot_plug_root_port. The cast matters because isalnum is undefined for negative
        // char values.
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      }
      return name;
    });

// Expands pairs of start and byte count, not start and end: {0x48, 2} yields 0x48 and 0x49.
std::set<uint32_t> Range(std::initializer_list<std::pair<uint32_t, uint32_t>> runs) {
  std::set<uint32_t> bytes;
  for (auto [start, count] : runs) {
    for (uint32_t i = 0; i < count; i++) {
      bytes.insert(start + i);
    }
  }
  return bytes;
}

struct MaskCase {
  const char* what;
  std::string keys;
  std::set<uint32_t> writable;
  friend void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.what; }
};

class WriteMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(WriteMask, OnlyTheLiveRegistersTakeWrites) {
  host::PciFunction f = LoadOne(GetParam().keys);
  for (uint32_t offset = 0; offset < host::kConfigSpaceSize; offset++) {
    // Comparing at every offset catches a byte that is wrongly writable as well as one wrongly
    // locked. The mask is expected to be all ones or all zeros, never a partial byte.
    EXPECT_EQ(f.writeMask[offset], GetParam().writable.count(offset) ? 0xFF : 0x00) << "byte 0x" << std::hex << offset;
  }
}

// The full set is ten bytes: 0x48 to 0x49, 0x54 to 0x57 and 0xF60 to 0xF63. Adding an ssvid or
// hot-plug does not enlarge it, and an nvme function has it too, although its slot capabilities
// read 0. Pointing 0x34 elsewhere through raw bytes leaves the mask where the layout put it.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteMask,
    ::testing::Values(
        MaskCase{"port", R"("type": "downstreamPort", "secondaryBus": 2, "ssvid": 1, "hotPlug": true)",
                 Range({{kDeviceControl, 2}, {kSlotCapabilities, 4}, {0xF60, 4}})},
        MaskCase{"read-only slot capabilities", R"("type": "rootPort", "secondaryBus": 2, "slotCapabilitiesWritable": false)",
                 Range({{kDeviceControl, 2}, {0xF60, 4}})},
        MaskCase{"read-only device control", R"("type": "rootPort", "secondaryBus": 2, "deviceControlWritable": false)",
                 Range({{kSlotCapabilities, 4}, {0xF60, 4}})},
        MaskCase{"raw bytes do not move registers", R"("type": "nvme", "config": { "0x34": "80" })",
                 Range({{kDeviceControl, 2}, {kSlotCapabilities, 4}, {0xF60, 4}})},
        MaskCase{"no PCI Express", R"("type": "pciBridge", "secondaryBus": 2)", Range({{0xF60, 4}})}));

TEST(DescribedFunction, KeepsPciIoAndType) {
  EXPECT_TRUE(LoadOne(R"("type": "nvme")").pciIo);
  host::PciFunction ecamOnly = LoadOne(R"("type": "upstreamPort", "secondaryBus": 2, "pciIo": false)");
  EXPECT_FALSE(ecamOnly.pciIo);
  EXPECT_EQ(ecamOnly.type, host::FunctionType::UpstreamPort);
}

}  // namespace
