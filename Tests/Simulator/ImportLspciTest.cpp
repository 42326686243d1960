// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The lspci importer on real dumps: the skeleton it writes loads as it
// stands, and the loaded function reads as lspci's own text decodes the same
// bytes (capability lists, slot, link, subsystem IDs, bus numbers).
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "ImportLspci.h"
#include "ScenarioLoader.h"
#include "SimulatorBoard.h"

namespace {

using Config = std::array<uint8_t, host::kConfigSpaceSize>;

// One dump taken through both steps: the text the importer writes, that text parsed as JSON, and
// the scenario the loader builds from it. Tests look at json for what the importer wrote and at
// scenario for what the loader made of it.
struct Imported {
  std::string skeleton;
  nlohmann::json json;  // the skeleton without its comments
  host::Scenario scenario;
};

// ASSERT_ macros need a void function, so failures here are only recorded and the half-filled
// result is still returned. Callers therefore check the number of functions, or use at(), before
// they touch the first one.
Imported Import(const std::string& lspci) {
  Imported imported;
  std::string error;
  EXPECT_TRUE(sim::ImportLspci(lspci, "dump.txt", imported.skeleton, error)) << error;
  EXPECT_TRUE(host::LoadScenarioText(imported.skeleton, imported.scenario, error)) << error << "\n" << imported.skeleton;
  // The last two arguments turn exceptions off and comments on, so a skeleton that does not parse
  // gives a discarded value instead of a throw.
  imported.json = nlohmann::json::parse(imported.skeleton, nullptr, false, true);
  return imported;
}

// Configuration space is little-endian: the bytes 02 00 00 10 read as 0x10000002. The caller keeps
// width at 4 or less and offset + width inside the array.
uint32_t Read(const Config& config, uint32_t offset, int width) {
  uint32_t value = 0;
  for (int i = 0; i < width; i++) {
    value |= static_cast<uint32_t>(config[offset + i]) << (8 * i);
  }
  return value;
}

// Offsets of the standard capability list from 0x34, then of the extended
// list from 0x100, in list order.
std::pair<std::vector<uint32_t>, std::vector<uint32_t>> CapabilityLists(const Config& config) {
  std::vector<uint32_t> standard;
  // The low two bits of a pointer are reserved and masked off, and a pointer below 0x40, 0
  // included, ends the list. From 0x40 to 0xFF there is room for 192 / 4 = 48 entries, so the size
  // limit stops a chain that loops.
  for (uint32_t p = config[0x34] & 0xFC; p >= 0x40 && standard.size() < 48; p = config[p + 1] & 0xFC) {
    standard.push_back(p);
  }
  std::vector<uint32_t> extended;
  // The top 12 bits of an extended header hold the next offset: 0x14820001 leads to 0x148. A next
  // offset of 0 fails the 0x100 test, an all-zero header means no capability, and 960 is (4096 -
  // 256) / 4, the limit that ends a looping chain.
  for (uint32_t p = 0x100; p >= 0x100 && Read(config, p, 4) != 0 && extended.size() < 960; p = Read(config, p, 4) >> 20 & 0xFFC) {
    extended.push_back(p);
  }
  return {standard, extended};
}

// Each smatch holds iterators into text, not copies, so text has to outlive the returned vector.
// The same goes for the match Lspci() returns.
std::vector<std::smatch> AllMatches(const std::string& text, const std::regex& pattern) {
  return {std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()};
}

// Gives the first match, or nullopt when lspci printed no such line. Callers use the empty result
// to expect that a key is absent, so a missing line is not a failure in itself.
std::optional<std::smatch> Lspci(const std::string& text, const char* pattern) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(pattern))) {
    return std::nullopt;
  }
  return match;
}

uint32_t Hex(const std::string& text) {
  return static_cast<uint32_t>(std::stoul(text, nullptr, 16));
}

// The skeleton holds IDs and bus numbers as strings, so the tests compare spelling as well as
// value: 0x1e5a with four digits must read "0x1E5A", and bus 4 with two digits "0x04".
std::string HexKey(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%0*X", digits, value);
  return text;
}

// GoogleTest finds PrintTo by argument-dependent lookup and shows the file name for a failing case
// instead of the raw bytes of the struct.
struct RealDumpCase {
  const char* file;
  host::FunctionType type;
  std::optional<uint32_t> lockRegister;  // register 0xF60 where the file's notes give it
  friend void PrintTo(const RealDumpCase& c, std::ostream* os) { *os << c.file; }
};

class ImportRealDump : public ::testing::TestWithParam<RealDumpCase> {};

// One file supplies both sides of each comparison: the expected values are picked out of lspci's
// text with regular expressions, the actual ones are read from the bytes the importer and loader
// took from the hex rows.
TEST_P(ImportRealDump, SkeletonReadsAsLspciDecodesTheDump) {
  const std::string text = simtest::ReadSourceFile(std::string("Scenarios/realdata/") + GetParam().file);
  Imported imported = Import(text);
  // This has to stop the test, because the next lines index the first function.
  ASSERT_EQ(imported.scenario.functions.size(), 1u);
  const host::PciFunction& f = imported.scenario.functions[0];
  const nlohmann::json& entry = imported.json["pci"]["functions"][0];
  EXPECT_EQ(f.type, GetParam().type);

  // The alternative with \n finds the header line below leading notes too, whether or not ^
  // matches after a line break in the regex library at hand.
  auto location = Lspci(text, R"((?:^|\n)([0-9a-f]{2}):([0-9a-f]{2})\.([0-7]) )");
  ASSERT_TRUE(location);
  // The header lines matched here carry no domain, so the importer has to fill in 0000.
  EXPECT_EQ(entry["location"], "0000:" + (*location)[1].str() + ":" + (*location)[2].str() + "." + (*location)[3].str());
  EXPECT_EQ(std::make_tuple(f.bus, f.device, f.function),
            std::make_tuple(Hex((*location)[1]), Hex((*location)[2]), Hex((*location)[3])));
  if (GetParam().lockRegister) {
    EXPECT_EQ(Read(f.config, 0xF60, 4), *GetParam().lockRegister);
  }

  // Capability lists, as lspci lists them; the extended ones only where the
  // dump holds extended space.
  auto [standard, extended] = CapabilityLists(f.config);
  std::vector<uint32_t> lspciStandard;
  std::vector<uint32_t> lspciExtended;
  // lspci prints a version only for extended capabilities, as in "[100 v1]", hence the optional
  // group. The offset alone then sorts the entry: below 0x100 is the standard list.
  for (const std::smatch& m : AllMatches(text, std::regex(R"(Capabilities: \[([0-9a-f]+)(?: v\d+)?\])"))) {
    (Hex(m[1]) < 0x100 ? lspciStandard : lspciExtended).push_back(Hex(m[1]));
  }
  if (lspciStandard.empty()) {
    // Location, type and lock register are checked by now; everything below needs lspci's text for
    // its expected values.
    return;  // the dump comes without a text decode
  }
  EXPECT_EQ(standard, lspciStandard);
  if (std::regex_search(text, std::regex(R"((^|\n)100: )"))) {
    EXPECT_EQ(extended, lspciExtended);
  }

  // Dereferenced without a test, so a dump with a text decode must list an Express capability. The
  // link and slot registers are read at 0x0C and 0x14 from its start.
  uint32_t pcie = Hex((*Lspci(text, R"(Capabilities: \[([0-9a-f]+)\] Express)"))[1]);
  uint32_t slotCapabilities = Read(f.config, pcie + 0x14, 4);
  if (auto slot = Lspci(text, R"(Slot #(\d+))")) {
    // The Physical Slot Number fills bits 31 to 19, so slot 327 is stored as 0x0A380000 plus flag
    // bits. Bit 6, tested next, is the hot-plug capable flag.
    EXPECT_EQ(slotCapabilities >> 19, std::stoul((*slot)[1]));
    EXPECT_EQ((slotCapabilities & 0x40) != 0, (*Lspci(text, R"(SltCap:[^\n]*HotPlug([+-]))"))[1] == "+");
  }
  auto link = Lspci(text, R"(LnkCap:[^\n]*Speed ([0-9.]+)GT/s, Width x(\d+))");
  ASSERT_TRUE(link);
  // The register holds a speed code and lspci prints the rate, so the text is mapped back to the
  // code. A rate not listed here makes at() throw, which fails the test.
  const std::map<std::string, uint32_t> kSpeedCodes = {{"2.5", 1}, {"5", 2}, {"8", 3}, {"16", 4}, {"32", 5}, {"64", 6}};
  uint32_t linkCapabilities = Read(f.config, pcie + 0x0C, 4);
  EXPECT_EQ(linkCapabilities & 0xF, kSpeedCodes.at((*link)[1]));
  // Width sits just above the four speed bits: a low byte of 0x44 means code 4, 16 GT/s, and width
  // x4.
  EXPECT_EQ((linkCapabilities >> 4) & 0x3F, std::stoul((*link)[2]));

  // Subsystem IDs come from the standard capability lspci names, never from
  // an extended capability with the same ID.
  auto subsystem = Lspci(text, R"(Capabilities: \[([0-9a-f]+)\] Subsystem: Device ([0-9a-f]{4}):([0-9a-f]{4}))");
  // Checked in both directions: the key must also be absent when lspci names no subsystem. The bus
  // keys below follow the same rule.
  EXPECT_EQ(entry.contains("ssvid"), subsystem.has_value());
  if (subsystem) {
    EXPECT_EQ(entry["ssvid"], HexKey(Hex((*subsystem)[2]), 4));
    EXPECT_EQ(entry["ssid"], HexKey(Hex((*subsystem)[3]), 4));
  }

  auto bus = Lspci(text, R"(Bus: primary=[0-9a-f]+, secondary=([0-9a-f]+), subordinate=([0-9a-f]+))");
  EXPECT_EQ(entry.contains("secondaryBus"), bus.has_value());
  if (bus) {
    EXPECT_EQ(entry["secondaryBus"], HexKey(Hex((*bus)[1]), 2));
    EXPECT_EQ(entry["subordinateBus"], HexKey(Hex((*bus)[2]), 2));
    // Offset 0x19 is the secondary bus number in a bridge header, so this shows that the value
    // reached the loaded bytes and not just the JSON key.
    EXPECT_EQ(f.config[0x19], Hex((*bus)[1]));
  }
}

// Only a case with a lock register value runs the 0xF60 check; std::nullopt skips it.
INSTANTIATE_TEST_SUITE_P(
    Files, ImportRealDump,
    ::testing::Values(RealDumpCase{"switch-upstream-port-4k.txt", host::FunctionType::UpstreamPort, 0x10000002},
                      RealDumpCase{"switch-downstream-port-256.txt", host::FunctionType::DownstreamPort, std::nullopt},
                      RealDumpCase{"root-port-hotplug-4k.txt", host::FunctionType::RootPort, std::nullopt},
                      RealDumpCase{"nvme-endpoint-4k.txt", host::FunctionType::Nvme, std::nullopt}));

// All four dumps as one machine's `lspci -D` output with DOS line ends and a
// text line between two hex rows: the functions keep their order and bytes,
// and the buses no bridge leads to get host bridges, so the ports below the
// root port hang below it.
TEST(ImportWholeDump, FunctionsKeepTheirBytesAndHangBelowTheirBridges) {
  // The order matters: the checks below take index 0 as the root port, 1 and 2 as the switch ports
  // and 3 as the drive.
  const char* files[] = {"root-port-hotplug-4k.txt", "switch-downstream-port-256.txt", "switch-upstream-port-4k.txt",
                         "nvme-endpoint-4k.txt"};
  std::string machine;
  std::vector<host::PciFunction> alone;
  for (const char* file : files) {
    std::string text = simtest::ReadSourceFile("Scenarios/realdata/" + std::string(file));
    // Each dump is first imported alone, before the text is altered, to give the bytes and type
    // the combined import must reproduce.
    alone.push_back(Import(text).scenario.functions.at(0));
    // The group is written $01 with two digits because the literal zeros of the domain follow at
    // once; "$10000:" could be read as group 10.
    text = std::regex_replace(text, std::regex(R"((^|\n)([0-9a-f]{2}:[0-9a-f]{2}\.[0-7] ))"), "$010000:$2");
    text = std::regex_replace(text, std::regex("\n(70: [^\n]*)"), "\n$1\n\tKernel modules: between the rows");
    // Done last, so that the line inserted above gets a DOS line end too.
    machine += std::regex_replace(text, std::regex("\n"), "\r\n");
  }
  Imported imported = Import(machine);
  const auto& functions = imported.scenario.functions;
  ASSERT_EQ(functions.size(), alone.size());
  std::set<std::string> names;
  for (size_t i = 0; i < functions.size(); i++) {
    EXPECT_EQ(functions[i].config, alone[i].config) << files[i];
    EXPECT_EQ(functions[i].type, alone[i].type) << files[i];
    names.insert(functions[i].name);
  }
  // A set drops duplicates, so equal sizes mean that no two functions got the same name.
  EXPECT_EQ(names.size(), functions.size());

  // The root port's range holds the switch ports' buses; the drive's bus is
  // a root bus of its own.
  const host::PciFunction& rootPort = functions[0];
  ASSERT_EQ(rootPort.type, host::FunctionType::RootPort);
  std::set<std::pair<uint16_t, uint8_t>> roots;
  for (const host::HostBridge& bridge : imported.scenario.hostBridges) {
    roots.emplace(bridge.segment, bridge.bus);
  }
  EXPECT_EQ(roots, (std::set<std::pair<uint16_t, uint8_t>>{{0, rootPort.bus}, {0, functions[3].bus}}));
  // The last four bytes are the end node of the device path. Without them the rest is a true
  // prefix of the path of whatever sits below the root port.
  host::Bytes rootPrefix(rootPort.devicePath.begin(), rootPort.devicePath.end() - 4);
  for (size_t i : {1, 2}) {
    EXPECT_TRUE(std::equal(rootPrefix.begin(), rootPrefix.end(), functions[i].devicePath.begin())) << files[i];
    EXPECT_GT(functions[i].devicePath.size(), rootPort.devicePath.size()) << files[i];
  }
}

// The field what names the generated test, and error is compared as a whole, so a change of
// wording or line number in the importer shows up here.
struct RefusedDump {
  const char* what;
  std::string lspci;
  std::string error;
  friend void PrintTo(const RefusedDump& c, std::ostream* os) { *os << c.what; }
};

// One function's 64-byte dump as `lspci -D -x` writes it: the header line,
// then rows 00 to 30 on lines 2 to 5.
const std::string kHeader = "0000:00:01.0 PCI bridge: Device 8086:1234\n";
const std::string kRow00 = "00: 86 80 34 12 07 05 10 00 00 00 04 06 00 00 01 00\n";
const std::string kRow10 = "10: 00 00 00 00 00 00 00 00 00 01 01 00 f1 01 00 00\n";
const std::string kRow20 = "20: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n";
const std::string kRow30 = "30: 00 00 00 00 40 00 00 00 00 00 00 00 0a 01 12 00\n";

class ImportRefused : public ::testing::TestWithParam<RefusedDump> {};

// A refusal has three parts: a false result, the exact message, and a skeleton left empty, so that
// a caller cannot pick up half a scenario.
TEST_P(ImportRefused, SaysWhatIsWrongAndWhere) {
  std::string skeleton;
  std::string error;
  EXPECT_FALSE(sim::ImportLspci(GetParam().lspci, "dump.txt", skeleton, error));
  EXPECT_EQ(error, GetParam().error);
  EXPECT_TRUE(skeleton.empty());
}

// The dump the refused cases below break, each in one place.
TEST(ImportWholeRows, TheUnbrokenDumpImports) {
  // If these shared rows were themselves refused, the cases below could fail for a reason other
  // than the one they name.
  std::string skeleton;
  std::string error;
  EXPECT_TRUE(sim::ImportLspci(kHeader + kRow00 + kRow10 + kRow20 + kRow30, "dump.txt", skeleton, error)) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportRefused,
    ::testing::Values(
        RefusedDump{"hex lines without a function", kRow00, "no function header line such as \"0000:00:01.0 PCI bridge: ...\""},
        RefusedDump{"a function without its dump", "00:1f.0 ISA bridge: Device 8086:1234\n\tSubsystem: Device 8086:0000\n",
                    "function 0000:00:1f.0: no hex dump lines such as \"00: 86 80 ...\""},
        RefusedDump{"a bad hex digit", kHeader + kRow00 + kRow10 + "20: 00 00 4g 00 00 00 00 00 00 00 00 00 00 00 00 00\n" + kRow30,
                    "function 0000:00:01.0: line 4: row 20: \"4g\" is not a two-digit hex byte"},
        RefusedDump{"a short row", kHeader + kRow00 + "10: 00 00 00 00 00 00 00 00 00 01 01 00 f1 01 00\n" + kRow20 + kRow30,
                    "function 0000:00:01.0: line 3: row 10 has 15 bytes; a row has 16"},
        RefusedDump{"a row cut off", kHeader + kRow00 + kRow10 + kRow20 + "30: 00 00 00 00 40 00 00 0",
                    "function 0000:00:01.0: line 5: row 30: \"0\" is not a two-digit hex byte"},
        RefusedDump{"an over-long row", kHeader + kRow00 + kRow10 + "20: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n" + kRow30,
                    "function 0000:00:01.0: line 4: row 20 has 17 bytes; a row has 16"},
        RefusedDump{"rows out of order", kHeader + kRow00 + kRow20 + kRow10 + kRow30,
                    "function 0000:00:01.0: line 4: row 10 comes after row 20 (line 3); rows go up from 00"},
        RefusedDump{"a row twice", "# lspci -xxx\n" + kHeader + kRow00 + kRow00 + kRow10 + kRow20,
                    "function 0000:00:01.0: line 4: row 00 appears twice (first on line 3)"},
        RefusedDump{"a row missing", kHeader + kRow00 + kRow20 + kRow30,
                    "function 0000:00:01.0: line 3: row 20 follows row 00 (line 2); row 10 is missing"},
        RefusedDump{"a dump that does not start at 00", kHeader + kRow10 + kRow20 + kRow30,
                    "function 0000:00:01.0: line 2: the dump starts at row 10; row 00 is missing"},
        RefusedDump{"a dump cut short", kHeader + kRow00 + kRow10 + kRow20 + kRow30 + std::string(kRow20).replace(0, 2, "40"),
                    "function 0000:00:01.0: line 6: the dump ends after row 40, 80 bytes; lspci dumps 64, 128 (CardBus), "
                    "256 or 4096 bytes of a function"},
        RefusedDump{"a row outside the configuration space", kHeader + kRow00 + kRow10 + kRow20 + kRow30 + "1000:" + kRow20.substr(3),
                    "function 0000:00:01.0: line 6: row 1000 lies outside the 4 KiB configuration space"},
        RefusedDump{"an offset inside a row", kHeader + kRow00 + "18:" + kRow10.substr(3) + kRow20 + kRow30,
                    "function 0000:00:01.0: line 3: offset 18 does not start a 16-byte row"}),
    [](const ::testing::TestParamInfo<RefusedDump>& info) {
      // GoogleTest takes only letters, digits and underscores in a test name, so "a row twice"
      // becomes a_row_twice. Names must stay unique after this step. The cast keeps std::isalnum
      // defined for negative char values.
      std::string name = info.param.what;
      std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
      return name;
    });

}  // namespace
