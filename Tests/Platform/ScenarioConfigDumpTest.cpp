// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Config dumps of real functions (Scenarios/realdata): the loaded space is
// held against lspci's own decoding of the same bytes, and keys change only
// the fields of the dump's own capabilities.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "ScenarioLoader.h"

namespace {

// Checks how configuration space dumps in lspci's hex format become simulated PCI functions.
// ReadDump fetches a dump, DumpScenario wraps it with extra keys into a scenario of one function,
// and Load passes that to the scenario loader; LoadDump expects success and returns the function,
// Refusal expects failure and returns the message. The real dumps serve as their own reference:
// the tests take values from lspci's text with regular expressions and compare them with the
// loaded bytes. Further tests change single fields by key or feed in malformed rows and compare
// the exact message.
std::string ReadDump(const std::string& file) {
  std::ifstream in(std::string(OSKAN_SOURCE_DIR) + "/Scenarios/realdata/" + file);
  // A file that cannot be opened is recorded as a failure but does not stop the test, which then
  // goes on with an empty text.
  EXPECT_TRUE(in) << file;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

nlohmann::json DumpScenario(const std::string& dump, const nlohmann::json& keys) {
  nlohmann::json function = {{"name", "f"}, {"location", "0000:00:01.0"}, {"configDump", dump}};
  // Keys are merged last, so they add to the three defaults and replace any of the same name.
  function.update(keys);
  return {{"pci", {{"functions", {function}}}}};
}

// Hands out the function on success alone; on failure the caller's function stays as it was and
// error holds the loader's message.
bool Load(const std::string& dump, const nlohmann::json& keys, host::PciFunction& function, std::string& error) {
  host::Scenario scenario;
  if (!host::LoadScenarioText(DumpScenario(dump, keys).dump(), scenario, error)) {
    return false;
  }
  function = scenario.functions.at(0);
  return true;
}

// A refused dump fails the test with the loader's message, and the caller goes on with a default
// function.
host::PciFunction LoadDump(const std::string& dump, const nlohmann::json& keys = nlohmann::json::object()) {
  host::PciFunction function;
  std::string error;
  EXPECT_TRUE(Load(dump, keys, function, error)) << error;
  return function;
}

// The counterpart of LoadDump: a dump that loads after all fails the test, and the returned
// message is then not a refusal.
std::string Refusal(const std::string& dump, const nlohmann::json& keys) {
  host::PciFunction function;
  std::string error;
  EXPECT_FALSE(Load(dump, keys, function, error)) << keys.dump();
  return error;
}

// Puts a little-endian field together from 1 to 4 bytes: b5 10 at offset 0 reads as 0x10B5 with
// width 2. The offset plus the width has to stay within the configuration space.
uint32_t Read(const host::PciFunction& f, uint32_t offset, int width) {
  uint32_t value = 0;
  for (int i = 0; i < width; i++) {
    value |= static_cast<uint32_t>(f.config[offset + i]) << (8 * i);
  }
  return value;
}

// One number lspci prints, found by a pattern with one group.
std::optional<std::string> Lspci(const std::string& text, const char* pattern) {
  // Takes the first match in the text, so a pattern has to be narrow enough not to hit an earlier
  // line. Nothing found gives an empty optional, which lets callers skip what a dump does not
  // mention.
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(pattern))) {
    return std::nullopt;
  }
  return match[1].str();
}

// For the numbers lspci prints in hex without a prefix: "70" becomes 112. Text with no hex digit
// at the start throws.
uint32_t Hex(const std::string& text) {
  return static_cast<uint32_t>(std::stoul(text, nullptr, 16));
}

// The friend PrintTo makes googletest show the file name for a failing case instead of raw bytes.
struct DumpCase {
  const char* file;
  host::FunctionType type;
  friend void PrintTo(const DumpCase& c, std::ostream* os) { *os << c.file; }
};

class RealDump : public ::testing::TestWithParam<DumpCase> {};

TEST_P(RealDump, ReadsAsLspciDecodesIt) {
  std::string dump = ReadDump(GetParam().file);
  host::PciFunction f = LoadDump(dump);
  EXPECT_EQ(f.type, GetParam().type);
  // The first line of lspci's output names vendor and device for some dumps.
  if (auto ids = Lspci(dump, R"(Device ([0-9a-f]{4}):([0-9a-f]{4}))")) {
    // The pattern has two groups but Lspci returns the first one, so this compares the vendor
    // alone.
    EXPECT_EQ(Read(f, 0x00, 2), Hex(*ids));
  }
  auto pcie = Lspci(dump, R"(Capabilities: \[([0-9a-f]+)\] Express)");
  if (!pcie) {
    return;  // the dump comes without a text decode
  }
  uint32_t capability = Hex(*pcie);
  // 0x10 is the ID of the PCI Express capability, which confirms that the offset from the text
  // fits the bytes.
  EXPECT_EQ(f.config[capability], 0x10);
  // Device Control and Slot Capabilities take writes at the dump's offsets.
  for (uint32_t offset = 0; offset < host::kConfigSpaceSize; offset++) {
    // For a capability at 0x68 the writable bytes are 0x70 to 0x71, 0x7C to 0x7F, and the lock
    // register at 0xF60 to 0xF63. All others have to refuse writes, so a mask that is too wide
    // fails as well.
    bool writable = (offset >= capability + 0x08 && offset < capability + 0x0A) ||
                    (offset >= capability + 0x14 && offset < capability + 0x18) || (offset >= 0xF60 && offset < 0xF64);
    EXPECT_EQ(f.writeMask[offset], writable ? 0xFF : 0) << "byte 0x" << std::hex << offset;
  }
  uint32_t slotCapabilities = Read(f, capability + 0x14, 4);
  if (auto slot = Lspci(dump, R"(Slot #(\d+))")) {
    // The physical slot number fills the top 13 bits of Slot Capabilities, so the shift leaves
    // nothing else to mask off.
    EXPECT_EQ(slotCapabilities >> 19, std::stoul(*slot));
  }
  if (auto hotPlug = Lspci(dump, R"(SltCap:[^\n]*HotPlug([+-]))")) {
    // Bit 6 is Hot-Plug Capable, which lspci prints as a plus or minus sign.
    EXPECT_EQ((slotCapabilities & 0x40) != 0, *hotPlug == "+");
  }
  uint32_t link = Read(f, capability + 0x0C, 4);
  auto speed = Lspci(dump, R"(LnkCap:[^\n]*Speed ([0-9.]+)GT/s)");
  auto width = Lspci(dump, R"(LnkCap:[^\n]*Width x(\d+))");
  ASSERT_TRUE(speed && width);
  // The register holds a code and lspci prints a speed, hence the table. A speed that is not in it
  // makes at() throw.
  const std::map<std::string, uint32_t> kSpeedCodes = {{"2.5", 1}, {"5", 2}, {"8", 3}, {"16", 4}, {"32", 5}, {"64", 6}};
  EXPECT_EQ(link & 0xF, kSpeedCodes.at(*speed));
  // The width sits in bits 4 to 9: x8 is stored as 0x80, and 0x80 >> 4 gives 8.
  EXPECT_EQ((link >> 4) & 0x3F, std::stoul(*width));
  // MaxPayload stands on a line below DevCtl, so this pattern may cross line ends; it is lazy so
  // as to stop at the first one after DevCtl. The patterns for SltCap and LnkCap stay on their own
  // line instead.
  auto payload = Lspci(dump, R"(DevCtl:[\s\S]*?MaxPayload (\d+) bytes)");
  ASSERT_TRUE(payload);
  uint32_t code = (Read(f, capability + 0x08, 2) >> 5) & 7;
  // Bits 5 to 7 count doublings of 128 bytes: code 1 is 256, code 2 is 512.
  EXPECT_EQ(128u << code, std::stoul(*payload));
  if (auto bus = Lspci(dump, R"(Bus: primary=[0-9a-f]+, secondary=([0-9a-f]+))")) {
    EXPECT_EQ(f.config[0x19], Hex(*bus));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, RealDump,
                         ::testing::Values(DumpCase{"switch-upstream-port-4k.txt", host::FunctionType::UpstreamPort},
                                           DumpCase{"switch-downstream-port-256.txt", host::FunctionType::DownstreamPort},
                                           DumpCase{"root-port-hotplug-4k.txt", host::FunctionType::RootPort},
                                           DumpCase{"nvme-endpoint-4k.txt", host::FunctionType::Nvme}));

TEST(RealDumpKeys, ChangeFieldsOfTheDumpsOwnCapabilities) {
  std::string dump = ReadDump("root-port-hotplug-4k.txt");
  // Offsets come from the dump's text, so the file has to carry a decode with both capabilities;
  // the results are used without a check.
  uint32_t pcie = Hex(*Lspci(dump, R"(Capabilities: \[([0-9a-f]+)\] Express)"));
  uint32_t ssvid = Hex(*Lspci(dump, R"(Capabilities: \[([0-9a-f]+)\] Subsystem)"));
  host::PciFunction original = LoadDump(dump);
  // Several keys at once, each aimed at a field the dump already has. The type repeats what the
  // dump is, which is accepted.
  host::PciFunction changed = LoadDump(dump, {{"ssvid", "platform"}, {"ssid", 7}, {"hotPlug", false},
                                              {"physicalSlot", 12}, {"maxPayload", 1}, {"maxLinkWidth", 8},
                                              {"lockRegister", "0x10000002"}, {"type", "rootPort"}});
  // "platform" stands for the build's own vendor ID. The vendor is stored 4 bytes into the
  // capability and the subsystem ID 6 bytes in.
  EXPECT_EQ(Read(changed, ssvid + 4, 2), static_cast<uint32_t>(OSKAN_PLATFORM_PCI_VENDOR_ID));
  EXPECT_EQ(Read(changed, ssvid + 6, 2), 7u);
  // The mask 0x7FFBF drops the old slot number (bits 19 and up) and the hot-plug bit 0x40, keeping
  // the rest; 12 << 19 then adds 0x600000.
  EXPECT_EQ(Read(changed, pcie + 0x14, 4), (Read(original, pcie + 0x14, 4) & 0x7FFBFu) | (12u << 19));
  // 0xE0 covers the three payload bits, so the old code goes and code 1 comes in as 0x20; the
  // other control bits have to survive.
  EXPECT_EQ(Read(changed, pcie + 0x08, 2), (Read(original, pcie + 0x08, 2) & ~0xE0u) | (1u << 5));
  // 0x3F0 covers the width field; a width of 8 goes in as 0x80.
  EXPECT_EQ(Read(changed, pcie + 0x0C, 4), (Read(original, pcie + 0x0C, 4) & ~0x3F0u) | (8u << 4));
  EXPECT_EQ(Read(changed, 0xF60, 4), 0x10000002u);
  // Every other byte is the dump's, the extended capability with ID 0x0D included.
  for (uint32_t offset = 0; offset < host::kConfigSpaceSize; offset++) {
    // Leaves out the spans that hold keyed fields; everything else has to be equal byte for byte.
    bool keyed = (offset >= ssvid + 4 && offset < ssvid + 8) || (offset >= pcie + 0x08 && offset < pcie + 0x10) ||
                 (offset >= pcie + 0x14 && offset < pcie + 0x18) || (offset >= 0xF60 && offset < 0xF64);
    if (!keyed) {
      EXPECT_EQ(changed.config[offset], original.config[offset]) << "byte 0x" << std::hex << offset;
    }
  }
}

TEST(RealDumpKeys, UpstreamPortKeepsItsLockRegister) {
  host::PciFunction f = LoadDump(ReadDump("switch-upstream-port-4k.txt"), {{"ssvid", "0x1234"}});
  // No lockRegister key is given, so this value has to come from the dump itself.
  EXPECT_EQ(Read(f, 0xF60, 4), 0x10000002u);
  EXPECT_EQ(Read(f, 0x00, 2), 0x10B5u);
  bool ssvidSet = false;
  for (uint32_t offset = 0x40; offset < 0x100; offset += 4) {
    // Searches by ID instead of a fixed offset. Capabilities start on 4-byte boundaries, and the
    // vendor has to be in the entry whose ID is 0x0D.
    ssvidSet |= f.config[offset] == 0x0D && Read(f, offset + 4, 2) == 0x1234;
  }
  EXPECT_TRUE(ssvidSet);
  host::PciFunction moved = LoadDump(ReadDump("switch-upstream-port-4k.txt"), {{"secondaryBus", "0x09"}});
  EXPECT_EQ(moved.config[0x19], 0x09);
  // 0x09 is not above 0x13, so the range needs no change, unlike in the next test.
  EXPECT_EQ(moved.config[0x1A], 0x13);  // the dump's subordinate bus still holds it
}

TEST(RealDumpKeys, ShortDumpReadsZeroBeyondIt) {
  host::PciFunction f = LoadDump(ReadDump("switch-downstream-port-256.txt"), {{"secondaryBus", "0x20"}});
  EXPECT_EQ(f.config[0x19], 0x20);
  EXPECT_EQ(f.config[0x1A], 0x20);  // the range grows to hold the new secondary bus
  // The file holds 256 bytes, so the whole extended space from 0x100 on has to be zero and not
  // left undefined.
  for (uint32_t offset = 0x100; offset < host::kConfigSpaceSize; offset++) {
    EXPECT_EQ(f.config[offset], 0) << "byte 0x" << std::hex << offset;
  }
}

struct DumpRefusal {
  const char* file;
  nlohmann::json keys;
  std::string message;
  friend void PrintTo(const DumpRefusal& c, std::ostream* os) { *os << c.file << " " << c.keys.dump(); }
};

// Each case names a file, a key that contradicts it and the full message, with the path of the key
// that was refused.
class RealDumpRefusal : public ::testing::TestWithParam<DumpRefusal> {};

TEST_P(RealDumpRefusal, RefusesKeysTheDumpCannotCarry) {
  EXPECT_EQ(Refusal(ReadDump(GetParam().file), GetParam().keys), GetParam().message);
}

// The keys fail for different reasons: a capability the dump lacks, a type other than the one it
// shows, a bus number on a function that is no bridge, and a denial of a capability that is there.
INSTANTIATE_TEST_SUITE_P(
    Cases, RealDumpRefusal,
    ::testing::Values(
        DumpRefusal{"nvme-endpoint-4k.txt", {{"ssvid", 1}},
                    "pci.functions[0].ssvid: the dump has no subsystem vendor ID capability"},
        DumpRefusal{"nvme-endpoint-4k.txt", {{"type", "rootPort"}},
                    "pci.functions[0].type: the dump is of type nvme, not rootPort"},
        DumpRefusal{"switch-downstream-port-256.txt", {{"type", "upstreamPort"}},
                    "pci.functions[0].type: the dump is of type downstreamPort, not upstreamPort"},
        DumpRefusal{"nvme-endpoint-4k.txt", {{"secondaryBus", 1}},
                    "pci.functions[0].secondaryBus: only bridges have bus numbers"},
        DumpRefusal{"root-port-hotplug-4k.txt", {{"pcie", false}},
                    "pci.functions[0].pcie: the dump has a PCI Express capability"}));

// Rows of 16 bytes from 00, "XX: b0 b1 ...", with bytes given from the start
// of each row and zeros after them.
std::string Rows(const std::vector<std::vector<uint8_t>>& rows) {
  std::string text;
  for (size_t r = 0; r < rows.size(); r++) {
    // Eight bytes are enough for both uses: the offset with its colon, or a space and two hex
    // digits, each with the closing null.
    char line[8];
    std::snprintf(line, sizeof(line), "%02zx:", r * 16);
    text += line;
    for (size_t i = 0; i < 16; i++) {
      // A short row is filled up with zeros because the loader refuses a row of fewer than 16
      // bytes.
      std::snprintf(line, sizeof(line), " %02x", i < rows[r].size() ? rows[r][i] : 0);
      text += line;
    }
    text += "\n";
  }
  return text;
}

TEST(ConfigDump, TakesEndpointForAnyEndpointAndRefusesEmptyDumps) {
  host::PciFunction f = LoadDump(ReadDump("nvme-endpoint-4k.txt"), {{"type", "endpoint"}, {"lockRegister", 5}});
  // The dump is of type nvme, yet "endpoint" is accepted as the wider type and then decides the
  // type of the function.
  EXPECT_EQ(f.type, host::FunctionType::Endpoint);
  EXPECT_EQ(Read(f, 0xF60, 4), 5u);
  EXPECT_EQ(Refusal("lspci: no such device\n", nlohmann::json::object()),
            R"(pci.functions[0].configDump: no hex dump lines such as "00: 86 80 ...")");
  // A dump without the PCI Express capability: a plain PCI bridge by its
  // header; the rows it leaves out read 0.
  host::PciFunction bridge = LoadDump(Rows({{0x86, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x06, 0, 0, 0x01, 0},
                                            {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x05}}) +
                                      "f0: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 77\n");
  // The class bytes 0x04 and 0x06 at 0x0A and 0x0B and the header type 1 at 0x0E mark a PCI
  // bridge.
  EXPECT_EQ(bridge.type, host::FunctionType::PciBridge);
  EXPECT_EQ(bridge.config[0x1A], 0x05);
  // Rows 20 to e0 are missing between the given ones; a gap is allowed as long as the offsets go
  // up.
  EXPECT_EQ(bridge.config[0x40], 0);
  // The last byte of row f0 lands at its own offset, so rows are placed by their label and not by
  // their count.
  EXPECT_EQ(bridge.config[0xFF], 0x77);
  EXPECT_EQ(Refusal(Rows({{0x86, 0x80}}), {{"hotPlug", true}}),
            "pci.functions[0].hotPlug: the dump has no PCI Express capability");
}

// Every row that is not a whole one is refused with its line, never read in
// part or passed over as text.
TEST(ConfigDump, RefusesEveryMalformedRow) {
  const std::string header = "05:01.0 PCI bridge: Device 10b5:9716\n\tControl: I/O+ Mem+\n";  // lines 1 and 2
  const std::string row00 = "00: b5 10 16 97 07 05 10 00 aa 00 04 06 08 00 01 00\n";              // line 3
  const std::string row10 = "10: 00 00 00 00 00 00 00 00 05 06 06 00 f1 01 00 00\n";
  const std::string row20 = "20: c0 c6 f0 c6 c1 f9 f1 f9 3f 38 00 00 3f 38 00 00\n";
  // The third case ends in the middle of a byte without a line end: the lone "0" is reported as a
  // bad byte, not the row as too short. Order is checked as well, so row 10 after row 20 and a
  // repeated row 10 get messages of their own that name the earlier line.
  const struct {
    std::string dump;
    std::string message;
  } cases[] = {
      {header + row00 + "10: 00 00 00 00 00 00 00 00 05 0g 06 00 f1 01 00 00\n",
       "line 4: row 10: \"0g\" is not a two-digit hex byte"},
      {header + row00 + "10: 00 00 00 00 00 00 00 00 05 06 06 00 f1 01 00\n", "line 4: row 10 has 15 bytes; a row has 16"},
      {header + row00 + "10: 00 00 00 00 00 00 00 00 05 06 06 00 f1 01 0", "line 4: row 10: \"0\" is not a two-digit hex byte"},
      {header + row00 + "10: 00 00 00 00 00 00 00 00 05 06 06 00 f1 01 00 00 00\n",
       "line 4: row 10 has 17 bytes; a row has 16"},
      {header + row00 + "10:\n", "line 4: row 10 has 0 bytes; a row has 16"},
      {header + row00 + row20 + row10, "line 5: row 10 comes after row 20 (line 4); rows go up from 00"},
      {header + row00 + row10 + row10, "line 5: row 10 appears twice (first on line 4)"},
      {header + row00 + "18: 00 00 00 00 00 00 00 00 05 06 06 00 f1 01 00 00\n",
       "line 4: offset 18 does not start a 16-byte row"},
      {header + row00 + "1000: 00 00 00 00 00 00 00 00 05 06 06 00 f1 01 00 00\n",
       "line 4: row 1000 lies outside the 4 KiB configuration space"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Refusal(c.dump, nlohmann::json::object()), "pci.functions[0].configDump: " + c.message) << c.dump;
  }
}

}  // namespace
