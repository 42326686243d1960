// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The map build over the platform's direct-connect table, seen as another
// driver sees it: services 3 and 4 through the located protocol, the printed
// table, and the drive-port records of the map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "HostRun.h"
#include "MapLoadedDriver.h"
#include "ScenarioTest.h"

namespace {

using nlohmann::json;

const std::string kSeparator =
    "\n================================================================================================";
const std::string kHead =
    "\n| Index | LocationType | Bay | Slot |NVMeSlot ->(Bay,Slot)|NVMeInfo -> RP Seg,Bus,Dev,Func| Sec Bus|";

std::string Location(unsigned segment, unsigned bus, unsigned device, unsigned function) {
  char text[32];
  std::snprintf(text, sizeof(text), "%04X:%02X:%02X.%X", segment, bus, device, function);
  return text;
}

// A root port on bus 0 of segment 0, with its secondary bus.
json RootPort(const std::string& name, unsigned device, unsigned function, unsigned secondaryBus, bool hotPlug) {
  return {{"name", name},
          {"location", Location(0, 0, device, function)},
          {"type", "rootPort"},
          {"secondaryBus", secondaryBus},
          {"hotPlug", hotPlug}};
}

json DirectEntry(unsigned locationType, const std::string& port, unsigned bay, unsigned slot) {
  return {{"locationType", locationType}, {"port", port}, {"bay", bay}, {"slot", slot}};
}

json Scenario(json functions, json direct) {
  return {{"pci", {{"functions", std::move(functions)}}},
          {"dpiPci2", {{"direct", std::move(direct)}}},
          {"steps", {"load", "PrepareNVMeBusToBaySlotMap", "GetNVMeBaySlotMap"}}};
}

constexpr uint64_t kDebugInfo = 0x40;

// The DEBUG_INFO lines from the table's head line to its closing separator.
std::vector<std::string> DirectTable(const host::Trace& trace) {
  std::vector<std::string> texts = test::LogTexts(trace, kDebugInfo);
  auto first = std::find(texts.begin(), texts.end(), "PrepareNVMeBusToBaySlotMap: NVMe Table Direct Connect \n");
  auto last = std::find(first, texts.end(), kSeparator + "\n");
  if (first == texts.end() || last == texts.end()) {
    return {};
  }
  return std::vector<std::string>(first, last + 1);
}

struct TakenPort {
  std::string port;
  unsigned bus;
  unsigned bay;
  unsigned slot;
};

std::vector<TakenPort> DrivePorts(const host::Trace& trace) {
  std::vector<TakenPort> ports;
  for (const host::CallRecord& step : trace.steps) {
    if (step.call == "GetNVMeBaySlotMap" && step.map) {
      for (const host::DrivePortRecord& record : step.map->drivePorts) {
        ports.push_back({record.port, record.bus, record.bay, record.slot});
      }
    }
  }
  return ports;
}

bool operator==(const TakenPort& a, const TakenPort& b) {
  return a.port == b.port && a.bus == b.bus && a.bay == b.bay && a.slot == b.slot;
}

std::ostream& operator<<(std::ostream& out, const TakenPort& p) {
  return out << p.port << " bus " << p.bus << " (" << p.bay << "," << p.slot << ")";
}

// Every kind of row the walk prints, in one table: a taken port, a location
// type it does not take, an unknown slot, a port without hot-plug, a path no
// function has. The entry call for index 5 (the count) fails and prints nothing.
TEST(MapDirectWalk, PrintsTheTableAndTakesOnlyHotPlugPortsWithBayAndSlot) {
  json functions = json::array({RootPort("rp1", 1, 0, 1, true), RootPort("rp2", 2, 0, 2, true),
                                RootPort("rp3", 3, 0, 3, true), RootPort("rp4", 4, 0, 4, false),
                                {{"name", "ssd1"}, {"location", "0000:01:00.0"}, {"type", "nvme"}}});
  json direct = json::array({DirectEntry(0x12, "rp1", 0, 1), DirectEntry(0x14, "rp2", 0, 2),
                             DirectEntry(0x15, "rp3", 5, 0xFF), DirectEntry(0x13, "rp4", 1, 1),
                             {{"locationType", 0x16}, {"devicePath", "PciRoot(0x0)/Pci(0x1F,0x0)"}, {"bay", 2}, {"slot", 2}}});
  host::Trace trace = test::RunScenarioText(Scenario(functions, direct).dump());

  std::vector<std::string> expected = {
      "PrepareNVMeBusToBaySlotMap: NVMe Table Direct Connect \n",
      "PrepareNVMeBusToBaySlotMap: Pci Ports DpiPCI entries: 5\n",
      kSeparator,
      kHead,
      "\n|  0  |  18  |  0  | 1  |PciRoot(0x0)/Pci(0x1,0x0) |",
      " | ->(0,1) | 0x0:0x0:0x1:0x0 | 0x1|",
      "\n|  1  |  20  |  0  | 2  |PciRoot(0x0)/Pci(0x2,0x0) |",
      "\n|  2  |  21  |  5  | 255  |PciRoot(0x0)/Pci(0x3,0x0) |",
      "\n Cannot find Bay/Slot ID for Hotplug port at  PciRoot(0x0)/Pci(0x3,0x0)",
      "\n|  3  |  19  |  1  | 1  |PciRoot(0x0)/Pci(0x4,0x0) |",
      "\n|  4  |  22  |  2  | 2  |PciRoot(0x0)/Pci(0x1F,0x0) |",
      "    ::PciIo not found for the path.\n",
      kSeparator + "\n",
  };
  EXPECT_EQ(DirectTable(trace), expected);

  ASSERT_EQ(trace.steps.size(), 3u);
  // The switch table is missing, so the map is published with the warning.
  EXPECT_EQ(host::StatusName(trace.steps[1].status), "EFI_WARN_UNKNOWN_GLYPH");
  EXPECT_EQ(host::StatusName(trace.steps[2].status), "EFI_SUCCESS");
  EXPECT_EQ(DrivePorts(trace), (std::vector<TakenPort>{{"rp1", 1, 0, 1}}));
  ASSERT_TRUE(trace.steps[2].map);
  EXPECT_TRUE(trace.steps[2].map->switchLinkPorts.empty());
  EXPECT_TRUE(trace.steps[2].map->rootPorts.empty());
}

// Entries whose ports are never taken, and why; each leaves the map empty,
// so the build fails as a whole.
struct UntakenCase {
  const char* name;
  json entry;
  std::vector<std::string> linesAfterRow;
};

// Cases print as their names in test listings.
void PrintTo(const UntakenCase& c, std::ostream* out) { *out << c.name; }

class MapDirectWalkUntaken : public ::testing::TestWithParam<UntakenCase> {};

TEST_P(MapDirectWalkUntaken, LeavesTheMapUnpublished) {
  const UntakenCase& c = GetParam();
  json functions = json::array({RootPort("rp1", 1, 0, 1, true)});
  host::Trace trace = test::RunScenarioText(Scenario(functions, json::array({c.entry})).dump());

  std::vector<std::string> table = DirectTable(trace);
  ASSERT_GE(table.size(), 6u);
  std::vector<std::string> afterRow(table.begin() + 5, table.end() - 1);
  EXPECT_EQ(afterRow, c.linesAfterRow);
  ASSERT_EQ(trace.steps.size(), 3u);
  EXPECT_EQ(host::StatusName(trace.steps[1].status), "EFI_UNSUPPORTED");
  EXPECT_EQ(host::StatusName(trace.steps[2].status), "EFI_UNSUPPORTED");
  std::vector<std::string> texts = test::LogTexts(trace);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "PrepareNVMeBusToBaySlotMap: Invalid PciNvmePort value 0 \n"),
            texts.end());
}

INSTANTIATE_TEST_SUITE_P(
    Entries, MapDirectWalkUntaken,
    ::testing::Values(
        UntakenCase{"NullDevicePath",
                    {{"locationType", 0x12}, {"devicePath", nullptr}, {"bay", 0}, {"slot", 0}},
                    {"    ::PciIo not found for the path.\n"}},
        UntakenCase{"NullDevicePathUnknownSlot",
                    {{"locationType", 0x12}, {"devicePath", nullptr}, {"bay", 0}, {"slot", 0xFF}},
                    {"    ::PciIo not found for the path.\n",
                     "\n Cannot find Bay/Slot ID for Hotplug port at  <null string>"}},
        UntakenCase{"PathNamesTheDeviceBelowThePort",
                    {{"locationType", 0x12}, {"devicePath", "PciRoot(0x0)/Pci(0x1,0x0)/Pci(0x0,0x0)"}, {"bay", 0}, {"slot", 0}},
                    {"    ::PciIo not found for the path.\n"}},
        UntakenCase{"PathStopsAtTheHostBridge",
                    {{"locationType", 0x12}, {"devicePath", "PciRoot(0x0)"}, {"bay", 0}, {"slot", 0}},
                    {"    ::PciIo not found for the path.\n"}},
        // Four bytes in all: there is no HID to read behind the end node.
        UntakenCase{"EndNodeOnly",
                    {{"locationType", 0x12}, {"devicePathHex", "7f ff 04 00"}, {"bay", 0}, {"slot", 0}},
                    {"    ::PciIo not found for the path.\n"}},
        UntakenCase{"UnknownBay",
                    {{"locationType", 0x12}, {"port", "rp1"}, {"bay", 0xFF}, {"slot", 0}},
                    {"\n Cannot find Bay/Slot ID for Hotplug port at  PciRoot(0x0)/Pci(0x1,0x0)"}},
        UntakenCase{"LocationType11", {{"locationType", 0x11}, {"port", "rp1"}, {"bay", 0}, {"slot", 0}}, {}},
        UntakenCase{"LocationType17", {{"locationType", 0x17}, {"port", "rp1"}, {"bay", 0}, {"slot", 0}}, {}}),
    [](const ::testing::TestParamInfo<UntakenCase>& info) { return std::string(info.param.name); });

// A PCI I/O handle whose device path is malformed has no path to match: the
// search passes over it, to the port listed after it. One path's node claims
// more bytes than any path holds; the other's PCI node is too short for its
// device and function.
TEST(MapDirectWalk, PassesOverHandlesWithMalformedPaths) {
  json overlong = RootPort("bad1", 2, 0, 2, true);
  overlong["devicePathHex"] = "01 01 ff ff";
  json shortPci = RootPort("bad2", 3, 0, 3, true);
  shortPci["devicePathHex"] = "02 01 0c 00 d0 41 03 0a 00 00 00 00 01 01 05 00 01 7f ff 04 00";
  json functions = json::array({overlong, shortPci, RootPort("rp1", 1, 0, 1, true)});
  host::Trace trace = test::RunScenarioText(Scenario(functions, json::array({DirectEntry(0x12, "rp1", 3, 4)})).dump());
  EXPECT_EQ(DrivePorts(trace), (std::vector<TakenPort>{{"rp1", 1, 3, 4}}));
}

// Each of the four drive location types is taken.
class MapDirectWalkLocationType : public ::testing::TestWithParam<unsigned> {};

TEST_P(MapDirectWalkLocationType, IsTaken) {
  json functions = json::array({RootPort("rp1", 1, 0, 7, true)});
  host::Trace trace = test::RunScenarioText(Scenario(functions, json::array({DirectEntry(GetParam(), "rp1", 3, 4)})).dump());
  EXPECT_EQ(DrivePorts(trace), (std::vector<TakenPort>{{"rp1", 7, 3, 4}}));
}

INSTANTIATE_TEST_SUITE_P(DriveTypes, MapDirectWalkLocationType, ::testing::Values(0x12u, 0x13u, 0x15u, 0x16u));

// The hot-plug test trusts no capability list: a loop ends, a pointer into
// the header ends the walk, an ID of 0xFF (a function reading all ones) ends
// it, and a PCI Express capability too close to 0xFF for its Slot
// Capabilities counts as absent; one whose Slot Capabilities end at 0xFF is
// used. Each port below with `hotPlug` set reads as hot-plug capable only to
// a walk that follows the malformed list.
struct CapabilityListCase {
  const char* name;
  bool hotPlug;
  json config;
  bool taken;
};

// Cases print as their names in test listings.
void PrintTo(const CapabilityListCase& c, std::ostream* out) { *out << c.name; }

class MapDirectWalkCapabilityList : public ::testing::TestWithParam<CapabilityListCase> {};

TEST_P(MapDirectWalkCapabilityList, DecidesHotPlugFromAWellFormedList) {
  const CapabilityListCase& c = GetParam();
  json port = RootPort("rp1", 1, 0, 1, c.hotPlug);
  port["config"] = c.config;
  host::Trace trace = test::RunScenarioText(
      Scenario(json::array({port}), json::array({DirectEntry(0x12, "rp1", 0, 1)})).dump());
  EXPECT_EQ(DrivePorts(trace).size(), c.taken ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, MapDirectWalkCapabilityList,
    ::testing::Values(
        // The two low bits of a pointer are not part of it.
        CapabilityListCase{"PointerLowBitsSet", true, {{"0x34", "43"}}, true},
        CapabilityListCase{"LoopBeforeTheCapability", true, {{"0x34", "50"}, {"0x50", "01 50"}}, false},
        // A capability at 0x38 would put Slot Capabilities on Link Capabilities,
        // whose low byte (speed 4, width 4) has bit 6 set.
        CapabilityListCase{"PointerIntoTheHeader", false, {{"0x34", "38"}, {"0x38", "10 00"}}, false},
        CapabilityListCase{"CapabilityTooCloseToTheEnd", false, {{"0x34", "f0"}, {"0xf0", "10 00 42 00"}, {"0x104", "40"}}, false},
        CapabilityListCase{"CapabilityEndingAt0xFF", false, {{"0x34", "e8"}, {"0xe8", "10 00 42 00"}, {"0xfc", "40"}}, true},
        CapabilityListCase{"AllOnesIdBeforeTheCapability", true, {{"0x34", "50"}, {"0x50", "ff 40"}}, false},
        // The first PCI Express capability is the function's, even when it
        // is unusable: the well-formed one after it is not taken instead.
        CapabilityListCase{"FirstCapabilityTooCloseToTheEnd", true, {{"0x34", "f0"}, {"0xf0", "10 40"}}, false},
        // A CardBus bridge's list starts at 0x14, of either header type; any
        // other header's at 0x34, whatever 0x14 holds.
        CapabilityListCase{"CardBusListAt0x14", true, {{"0x0e", "02"}, {"0x34", "00"}, {"0x14", "40"}}, true},
        CapabilityListCase{"MultiFunctionCardBusListAt0x14", true, {{"0x0e", "82"}, {"0x34", "00"}, {"0x14", "40"}}, true},
        CapabilityListCase{"BridgeListNotAt0x14", true, {{"0x34", "00"}, {"0x14", "40"}}, false}),
    [](const ::testing::TestParamInfo<CapabilityListCase>& info) { return std::string(info.param.name); });

// The walk's bound is the count the latest table call wrote, and it asks for
// index count itself: with every call saying one entry less than the table
// holds, the last entry is still taken; a call that says none ends the walk;
// a call past the table that says more makes the walk ask further. Probes
// listed first answer one index as the platform does, with the table's own
// count of 2, so they change nothing: their hits tell whether that index was
// asked for.
struct LoopBoundCase {
  const char* name;
  json countFault;  // how table calls change the count
  std::vector<std::string> taken;
  std::optional<unsigned> askedBeyondTable;
  unsigned firstNotAsked;
};

void PrintTo(const LoopBoundCase& c, std::ostream* out) { *out << c.name; }

class MapDirectWalkLoopBound : public ::testing::TestWithParam<LoopBoundCase> {};

json IndexProbe(unsigned index) { return {{"call", "GetDirectPortEntry"}, {"index", index}, {"count", 2}}; }

TEST_P(MapDirectWalkLoopBound, FollowsTheLatestCount) {
  const LoopBoundCase& c = GetParam();
  json scenario = Scenario(json::array({RootPort("rp1", 1, 0, 1, true), RootPort("rp2", 2, 0, 2, true)}),
                           json::array({DirectEntry(0x12, "rp1", 0, 1), DirectEntry(0x12, "rp2", 0, 2)}));
  json failCalls = json::array({IndexProbe(c.firstNotAsked)});
  if (c.askedBeyondTable) {
    failCalls.push_back(IndexProbe(*c.askedBeyondTable));
  }
  failCalls.push_back(c.countFault);
  scenario["faults"] = {{"failCalls", failCalls}};
  host::Trace trace = test::RunScenarioText(scenario.dump());

  std::vector<std::string> taken;
  for (const TakenPort& port : DrivePorts(trace)) {
    taken.push_back(port.port);
  }
  EXPECT_EQ(taken, c.taken);
  ASSERT_EQ(trace.faults.size(), failCalls.size());
  EXPECT_EQ(trace.faults[0].hits, 0u) << "index " << c.firstNotAsked << " was asked for";
  if (c.askedBeyondTable) {
    EXPECT_EQ(trace.faults[1].hits, 1u) << "index " << *c.askedBeyondTable << " was not asked for";
  }
  EXPECT_GE(trace.faults.back().hits, 1u) << "the count was never changed";
}

INSTANTIATE_TEST_SUITE_P(
    Counts, MapDirectWalkLoopBound,
    ::testing::Values(
        LoopBoundCase{"EveryCallSaysOneLess", {{"call", "GetDirectPortEntry"}, {"count", 1}}, {"rp1", "rp2"},
                      std::nullopt, 2},
        LoopBoundCase{"FirstEntryCallSaysNone", {{"call", "GetDirectPortEntry"}, {"index", 0}, {"count", 0}}, {"rp1"},
                      std::nullopt, 1},
        LoopBoundCase{"CallPastTheTableSaysMore", {{"call", "GetDirectPortEntry"}, {"index", 2}, {"count", 4}},
                      {"rp1", "rp2"}, 3, 4}),
    [](const ::testing::TestParamInfo<LoopBoundCase>& info) { return std::string(info.param.name); });

// The platform's path names the host bridge as PNP0A03 while the live host
// bridge carries the other HID: the second lookup finds the port. A path
// with any other HID is looked up once more unchanged and not found.
TEST(MapDirectWalk, RetriesWithTheAlternateHostBridgeHid) {
  struct Case {
    unsigned liveHid;
    unsigned tableHid;
    bool taken;
  };
  for (const Case& c : {Case{0x00168E09, 0x0A0341D0, true}, Case{0x00168E09, 0x0A0841D0, false},
                        Case{0x0A0341D0, 0x0A0341D0, true}}) {
    SCOPED_TRACE(c.tableHid);
    json scenario = Scenario(json::array({RootPort("rp1", 1, 0, 1, true)}),
                             json::array({{{"locationType", 0x12}, {"port", "rp1"}, {"hid", c.tableHid}, {"bay", 1}, {"slot", 2}}}));
    scenario["pci"]["hostBridges"] = json::array({{{"name", "hb0"}, {"segment", 0}, {"bus", 0}, {"hid", c.liveHid}}});
    host::Trace trace = test::RunScenarioText(scenario.dump());

    std::vector<std::string> texts = test::LogTexts(trace);
    bool notFound = std::find(texts.begin(), texts.end(), "    ::PciIo not found for the path.\n") != texts.end();
    EXPECT_EQ(notFound, !c.taken);
    EXPECT_EQ(DrivePorts(trace).size(), c.taken ? 1u : 0u);
  }
}

// What the platform's own copy of the path holds after the build: the HID
// of an ACPI node that carries one (ACPI_DP, or the expanded form, whose HID
// also follows the header) and reads PNP0A03 is rewritten in place when the
// path is not found; a node too short for a HID, an ACPI node of a sub-type
// without a HID (_ADR, NVDIMM), a node of another type and another HID are
// left alone, whatever the four bytes at offset 4 hold.
struct HostBridgeHidCase {
  const char* name;
  json path;  // the entry's path key (with "hid" for a port's path)
  uint32_t hidAfter;
  bool taken;
};

// Cases print as their names in test listings.
void PrintTo(const HostBridgeHidCase& c, std::ostream* out) { *out << c.name; }

class MapDirectWalkHostBridgeHid : public ::testing::TestWithParam<HostBridgeHidCase> {};

TEST_P(MapDirectWalkHostBridgeHid, RewritesThePlatformsPathInPlace) {
  const HostBridgeHidCase& c = GetParam();
  json entry = c.path;
  entry["locationType"] = 0x12;
  entry["bay"] = 1;
  entry["slot"] = 2;
  json scenario = Scenario(json::array({RootPort("rp1", 1, 0, 1, true)}), json::array({entry}));
  scenario["pci"]["hostBridges"] = json::array({{{"name", "hb0"}, {"segment", 0}, {"bus", 0}, {"hid", 0x00168E09}}});
  maptest::LoadedDriver driver(scenario);
  ASSERT_TRUE(driver.Ready());
  host::CallRecord built = driver.Run("GetNVMeBaySlotMap");
  EXPECT_EQ(built.map ? built.map->drivePorts.size() : 0u, c.taken ? 1u : 0u);

  DPI_PCI2_PROTOCOL* dpiPci2 = nullptr;
  ASSERT_EQ(driver.Platform().BootServices()->LocateProtocol(&gDpiPci2ProtocolGuid, nullptr,
                                                             reinterpret_cast<void**>(&dpiPci2)),
            EFI_SUCCESS);
  DPI_DIRECT_PORT_ENTRY platformEntry{};
  UINT16 count = 0;
  ASSERT_EQ(dpiPci2->GetDirectPortEntry(dpiPci2, 0, &platformEntry, &count), EFI_SUCCESS);
  ASSERT_NE(platformEntry.DevicePath, nullptr);
  uint32_t hid = 0;
  std::memcpy(&hid, reinterpret_cast<const uint8_t*>(platformEntry.DevicePath) + 4, sizeof(hid));
  EXPECT_EQ(hid, c.hidAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, MapDirectWalkHostBridgeHid,
    ::testing::Values(
        HostBridgeHidCase{"Pnp0A03NotFound", {{"port", "rp1"}, {"hid", 0x0A0341D0}}, 0x00168E09, true},
        HostBridgeHidCase{"OtherHid", {{"port", "rp1"}, {"hid", 0x0A0841D0}}, 0x0A0841D0, false},
        // An expanded ACPI node (HID, UID, CID and three empty strings) before the port's PCI node.
        HostBridgeHidCase{"ExpandedAcpiNode",
                          {{"devicePathHex", "02 02 13 00 d0 41 03 0a 00 00 00 00 00 00 00 00 00 00 00 "
                                             "01 01 06 00 00 01 7f ff 04 00"}},
                          0x00168E09, false},
        // A 6-byte ACPI node: bytes 4..7 run into the next node.
        HostBridgeHidCase{"AcpiNodeTooShort", {{"devicePathHex", "02 01 06 00 d0 41 03 0a 04 00 7f ff 04 00"}},
                          0x0A0341D0, false},
        // An _ADR node and an NVDIMM node whose first four bytes read as PNP0A03.
        HostBridgeHidCase{"AdrNode", {{"devicePathHex", "02 03 08 00 d0 41 03 0a 01 01 06 00 00 01 7f ff 04 00"}},
                          0x0A0341D0, false},
        HostBridgeHidCase{"NvdimmNode", {{"devicePathHex", "02 04 08 00 d0 41 03 0a 01 01 06 00 00 01 7f ff 04 00"}},
                          0x0A0341D0, false},
        // A hardware controller node whose controller number reads as PNP0A03.
        HostBridgeHidCase{"NotAnAcpiNode", {{"devicePathHex", "01 05 08 00 d0 41 03 0a 7f ff 04 00"}}, 0x0A0341D0,
                          false}),
    [](const ::testing::TestParamInfo<HostBridgeHidCase>& info) { return std::string(info.param.name); });

// With 50 ports taken, a 51st qualifying entry ends the walk: its row is
// printed, the entry after it is not asked for, and the build goes on.
TEST(MapDirectWalk, StopsAtFiftyDrivePorts) {
  json functions = json::array();
  json direct = json::array();
  std::vector<TakenPort> expected;
  for (unsigned i = 0; i < 52; ++i) {
    std::string name = "rp" + std::to_string(i);
    functions.push_back(RootPort(name, 1 + i / 8, i % 8, 1 + i, true));
    direct.push_back(DirectEntry(0x12, name, i / 10, i % 10));
    if (i < 50) {
      expected.push_back({name, 1 + i, i / 10, i % 10});
    }
  }
  host::Trace trace = test::RunScenarioText(Scenario(functions, direct).dump());

  EXPECT_EQ(DrivePorts(trace), expected);
  std::vector<std::string> table = DirectTable(trace);
  auto rows = std::count_if(table.begin(), table.end(), [](const std::string& t) { return t.rfind("\n|  ", 0) == 0; });
  EXPECT_EQ(rows, 51);
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(table[table.size() - 2], "\n|  50  |  18  |  5  | 0  |PciRoot(0x0)/Pci(0x7,0x2) |");
  std::vector<std::string> texts = test::LogTexts(trace);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "GetNVMeBusToBaySlotMapping - NVMe Table Switch \n"), texts.end());
}

// A count of 0xFFFF still ends: the index is wider than the count.
TEST(MapDirectWalk, EndsForTheLargestCount) {
  json direct = json::array();
  for (unsigned i = 0; i < 0xFFFF; ++i) {
    direct.push_back({{"locationType", 0x14}, {"devicePath", nullptr}, {"bay", 0}, {"slot", 0}});
  }
  host::Trace trace = test::RunScenarioText(Scenario(json::array(), direct).dump());

  std::vector<std::string> table = DirectTable(trace);
  ASSERT_GE(table.size(), 2u);
  EXPECT_EQ(table[1], "PrepareNVMeBusToBaySlotMap: Pci Ports DpiPCI entries: 65535\n");
  EXPECT_EQ(table[table.size() - 2], "\n|  65534  |  20  |  0  | 0  |<null string> |");
  ASSERT_EQ(trace.steps.size(), 3u);
  EXPECT_EQ(host::StatusName(trace.steps[1].status), "EFI_UNSUPPORTED");
}

// A missing or empty table prints one line and no table; the switch walk runs.
TEST(MapDirectWalk, MissingOrEmptyTablePrintsNoTable) {
  for (json dpiPci2 : {json::object(), json{{"direct", json::array()}}}) {
    SCOPED_TRACE(dpiPci2.dump());
    json scenario = Scenario(json::array({RootPort("rp1", 1, 0, 1, true)}), json::array());
    scenario["dpiPci2"] = dpiPci2;
    host::Trace trace = test::RunScenarioText(scenario.dump());

    std::vector<std::string> texts = test::LogTexts(trace);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "PrepareNVMeBusToBaySlotMap: No Direct Connect slots found \n"), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), kSeparator), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "GetNVMeBusToBaySlotMapping - NVMe Table Switch \n"), texts.end());
  }
}

// The path texts are pool memory: a build leaves behind only what loading
// the driver leaves behind.
TEST(MapDirectWalk, FreesThePathTexts) {
  json functions = json::array({RootPort("rp1", 1, 0, 1, true), RootPort("rp2", 2, 0, 2, false)});
  json direct = json::array({DirectEntry(0x12, "rp1", 0, 1), DirectEntry(0x12, "rp2", 0xFF, 2), DirectEntry(0x14, "rp2", 0, 0)});
  json loadOnly = Scenario(functions, direct);
  loadOnly["steps"] = {"load"};
  host::Trace baseline = test::RunScenarioText(loadOnly.dump());
  host::Trace trace = test::RunScenarioText(Scenario(functions, direct).dump());

  EXPECT_GT(trace.pool.allocations, baseline.pool.allocations);
  EXPECT_EQ(trace.pool.outstandingBytes, baseline.pool.outstandingBytes);
}

}  // namespace
