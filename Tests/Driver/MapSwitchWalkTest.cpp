// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The map build over the platform's switch table, seen as another driver
// sees it: which ports become drive ports, which entry each one takes, and
// what lands in SwitchLinkPorts and RootPorts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "HostRun.h"
#include "ScenarioTest.h"

namespace {

using nlohmann::json;

std::string Location(unsigned segment, unsigned bus, unsigned device, unsigned function) {
  char text[32];
  std::snprintf(text, sizeof(text), "%04X:%02X:%02X.%X", segment, bus, device, function);
  return text;
}

json Port(const std::string& name, const std::string& type, const std::string& location, unsigned secondaryBus,
          unsigned subordinateBus) {
  return {{"name", name}, {"location", location}, {"type", type}, {"secondaryBus", secondaryBus},
          {"subordinateBus", subordinateBus}};
}

// A hot-plug switch downstream port of the platform's subsystem vendor.
json VendorPort(const std::string& name, const std::string& location, unsigned secondaryBus) {
  json port = Port(name, "downstreamPort", location, secondaryBus, secondaryBus);
  port["hotPlug"] = true;
  port["ssvid"] = "platform";
  return port;
}

json SwitchEntry(const std::string& rootPort, unsigned bay, unsigned slot, unsigned index = 0) {
  return {{"locationId", 100 + index}, {"index", index}, {"rootPort", rootPort}, {"bay", bay}, {"slot", slot}};
}

// Root port rpA (00:01.0) with a switch whose upstream port sits on bus 1 and
// whose downstream ports dspA<n> sit on bus 2, each with secondary bus 3 + n.
json SwitchUnderRootPortA(unsigned downstreamPorts) {
  unsigned last = 2 + downstreamPorts;
  json functions = json::array({Port("rpA", "rootPort", "0000:00:01.0", 1, last),
                                Port("uspA", "upstreamPort", "0000:01:00.0", 2, last)});
  for (unsigned n = 0; n < downstreamPorts; ++n) {
    functions.push_back(VendorPort("dspA" + std::to_string(n), Location(0, 2, n, 0), 3 + n));
  }
  return functions;
}

// Host bridges on buses 0 and 0x80 of segment 0; distinct UIDs keep their
// device paths apart.
json TwoHostBridges() {
  return json::array({{{"name", "hb0"}, {"segment", 0}, {"bus", 0}, {"uid", 0}},
                      {{"name", "hb80"}, {"segment", 0}, {"bus", 0x80}, {"uid", 1}}});
}

json Scenario(json functions, json switchEntries, json dpiNvme = json::object()) {
  return {{"pci", {{"functions", std::move(functions)}}},
          {"dpiPci2", {{"switch", std::move(switchEntries)}}},
          {"dpiNvme", std::move(dpiNvme)},
          {"steps", {"load", "PrepareNVMeBusToBaySlotMap", "GetNVMeBaySlotMap"}}};
}

struct Drive {
  std::string port;
  unsigned bus;
  unsigned bay;
  unsigned slot;
};

bool operator==(const Drive& a, const Drive& b) {
  return a.port == b.port && a.bus == b.bus && a.bay == b.bay && a.slot == b.slot;
}

std::ostream& operator<<(std::ostream& out, const Drive& d) {
  return out << d.port << " bus " << d.bus << " (" << d.bay << "," << d.slot << ")";
}

struct Bridge {
  std::string port;
  unsigned bus;
};

bool operator==(const Bridge& a, const Bridge& b) { return a.port == b.port && a.bus == b.bus; }

std::ostream& operator<<(std::ostream& out, const Bridge& b) { return out << b.port << " bus " << b.bus; }

struct MapSeen {
  std::string status;
  std::vector<Drive> drives;
  std::vector<Bridge> switchLinks;
  std::vector<Bridge> rootPorts;
};

// What service 4 handed out at the last step.
MapSeen SeenMap(const host::Trace& trace) {
  MapSeen seen;
  if (trace.steps.empty()) {
    return seen;
  }
  const host::CallRecord& step = trace.steps.back();
  seen.status = host::StatusName(step.status);
  if (step.map) {
    for (const host::DrivePortRecord& r : step.map->drivePorts) seen.drives.push_back({r.port, r.bus, r.bay, r.slot});
    for (const host::BridgePortRecord& r : step.map->switchLinkPorts) seen.switchLinks.push_back({r.port, r.bus});
    for (const host::BridgePortRecord& r : step.map->rootPorts) seen.rootPorts.push_back({r.port, r.bus});
  }
  return seen;
}

size_t CountLines(const host::Trace& trace, const std::string& text) {
  std::vector<std::string> texts = test::LogTexts(trace, 0x40);
  return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
}

// Bay and slot follow handle order: under one root port the first candidate
// in the handle buffer takes the lowest-indexed entry that names it.
TEST(MapSwitchWalk, PairsCandidatesWithEntriesInHandleOrder) {
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    json functions = SwitchUnderRootPortA(2);
    if (reversed) {
      std::swap(functions[2], functions[3]);
    }
    // An entry for a root port without candidates is never taken.
    json entries = json::array({SwitchEntry("0000:00:05.0", 9, 9, 0), SwitchEntry("rpA", 2, 0, 1), SwitchEntry("rpA", 2, 1, 2)});
    host::Trace trace = test::RunScenarioText(Scenario(functions, entries).dump());

    MapSeen seen = SeenMap(trace);
    EXPECT_EQ(seen.status, "EFI_SUCCESS");
    std::string first = reversed ? "dspA1" : "dspA0";
    std::string second = reversed ? "dspA0" : "dspA1";
    unsigned firstBus = reversed ? 4 : 3;
    unsigned secondBus = reversed ? 3 : 4;
    EXPECT_EQ(seen.drives, (std::vector<Drive>{{first, firstBus, 2, 0}, {second, secondBus, 2, 1}}));
    EXPECT_EQ(seen.rootPorts, (std::vector<Bridge>{{"rpA", 0}}));
    EXPECT_TRUE(seen.switchLinks.empty());
    EXPECT_EQ(CountLines(trace, "Index 1, Location ID: 101, RootPortBus: 0, SecBus: " + std::to_string(firstBus) + ", Bay 2, Slot 0 \n"), 1u);
    EXPECT_EQ(CountLines(trace, "Index 2, Location ID: 102, RootPortBus: 0, SecBus: " + std::to_string(secondBus) + ", Bay 2, Slot 1 \n"), 1u);
  }
}

// The pass-over rule: the first N vendor ports in handle order get nothing
// and use up no entry; a failed GetDpiPortInfo, or one that hands out no
// record, passes nothing over.
struct PassOverCase {
  const char* name;
  json dpiNvme;
  std::vector<std::string> taken;
  size_t entered;
  size_t passedOver;
};

// Cases print as their names in test listings.
void PrintTo(const PassOverCase& c, std::ostream* out) { *out << c.name; }

class MapSwitchWalkPassOver : public ::testing::TestWithParam<PassOverCase> {};

TEST_P(MapSwitchWalkPassOver, PassesOverTheFirstVendorPorts) {
  const PassOverCase& c = GetParam();
  json entries = json::array();
  for (unsigned i = 0; i < 4; ++i) entries.push_back(SwitchEntry("rpA", 1, i, i));
  host::Trace trace = test::RunScenarioText(Scenario(SwitchUnderRootPortA(4), entries, c.dpiNvme).dump());

  MapSeen seen = SeenMap(trace);
  std::vector<Drive> expected;
  for (size_t i = 0; i < c.taken.size(); ++i) {
    unsigned n = static_cast<unsigned>(c.taken[i].back() - '0');
    expected.push_back({c.taken[i], 3 + n, 1, static_cast<unsigned>(i)});
  }
  EXPECT_EQ(seen.drives, expected);
  EXPECT_EQ(CountLines(trace, "Entered  work around loop\n"), c.entered);
  EXPECT_EQ(CountLines(trace, "Reached 2 DS count, no skip rest\n"), c.passedOver);
}

INSTANTIATE_TEST_SUITE_P(
    PortInfo, MapSwitchWalkPassOver,
    ::testing::Values(PassOverCase{"PassTwo", {{"portInfo", 2}}, {"dspA2", "dspA3"}, 4, 2},
                      PassOverCase{"PassNone", {{"portInfo", 0}}, {"dspA0", "dspA1", "dspA2", "dspA3"}, 4, 0},
                      PassOverCase{"PassMoreThanThereAre", {{"portInfo", 5}}, {}, 4, 4},
                      PassOverCase{"PortInfoFails", {{"portInfo", nullptr}}, {"dspA0", "dspA1", "dspA2", "dspA3"}, 0, 0}),
    [](const ::testing::TestParamInfo<PassOverCase>& info) { return std::string(info.param.name); });

// Which single ports are drive candidates. Each case has one port and one
// switch entry naming the root port above it.
struct CandidateCase {
  const char* name;
  json functions;
  std::string entryRootPort;
  std::vector<Drive> drives;
};

// Cases print as their names in test listings.
void PrintTo(const CandidateCase& c, std::ostream* out) { *out << c.name; }

class MapSwitchWalkCandidate : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(MapSwitchWalkCandidate, TakesOnlyDrivePorts) {
  const CandidateCase& c = GetParam();
  json scenario = Scenario(c.functions, json::array({SwitchEntry(c.entryRootPort, 4, 6)}));
  scenario["pci"]["hostBridges"] = TwoHostBridges();
  host::Trace trace = test::RunScenarioText(scenario.dump());

  MapSeen seen = SeenMap(trace);
  EXPECT_EQ(seen.drives, c.drives);
  EXPECT_EQ(seen.status, c.drives.empty() ? "EFI_UNSUPPORTED" : "EFI_SUCCESS");
}

// The one downstream port of SwitchUnderRootPortA, with keys changed (null: removed).
json OneDownstreamPort(json changes) {
  json functions = SwitchUnderRootPortA(1);
  for (auto& [key, value] : changes.items()) {
    if (value.is_null()) {
      functions[2].erase(key);
    } else {
      functions[2][key] = value;
    }
  }
  return functions;
}

// The one downstream port of SwitchUnderRootPortA with an endpoint on its
// secondary bus whose config bytes are changed.
json DownstreamPortWithDeviceBehind(json config) {
  json functions = SwitchUnderRootPortA(1);
  functions.push_back({{"name", "behind"}, {"location", "0000:03:00.0"}, {"type", "nvme"}, {"config", std::move(config)}});
  return functions;
}

json HotPlugRootPort(const std::string& location, unsigned secondaryBus) {
  json port = Port("rpX", "rootPort", location, secondaryBus, secondaryBus);
  port["hotPlug"] = true;
  return port;
}

INSTANTIATE_TEST_SUITE_P(
    Ports, MapSwitchWalkCandidate,
    ::testing::Values(
        CandidateCase{"PlatformVendor", OneDownstreamPort({}), "rpA", {{"dspA0", 3, 4, 6}}},
        CandidateCase{"Vendor1000", OneDownstreamPort({{"ssvid", 0x1000}}), "rpA", {{"dspA0", 3, 4, 6}}},
        CandidateCase{"Vendor10B5", OneDownstreamPort({{"ssvid", 0x10B5}}), "rpA", {}},
        CandidateCase{"NoSubsystemVendor", OneDownstreamPort({{"ssvid", nullptr}}), "rpA", {}},
        CandidateCase{"NotHotPlug", OneDownstreamPort({{"hotPlug", false}}), "rpA", {}},
        // The probe behind the port ends on a looping list and finds no switch.
        CandidateCase{"LoopingListBehind", DownstreamPortWithDeviceBehind({{"0x34", "50"}, {"0x50", "01 50"}}), "rpA",
                      {{"dspA0", 3, 4, 6}}},
        // An upstream-port type in a capability too close to 0xFF is no switch.
        CandidateCase{"UpstreamTypeTooCloseToTheEnd", DownstreamPortWithDeviceBehind({{"0x34", "f0"}, {"0xf0", "10 00 50 00"}}),
                      "rpA", {{"dspA0", 3, 4, 6}}},
        // A capability at 0xFC, the last place one fits, is walked through.
        CandidateCase{"UpstreamPortAfterACapabilityAt0xFC",
                      DownstreamPortWithDeviceBehind({{"0x34", "fc"}, {"0xfc", "01 40"}, {"0x40", "10 00 50 00"}}), "rpA", {}},
        // A PCI Express capability whose Slot Capabilities end at 0xFF is the port's.
        CandidateCase{"CapabilityEndingAt0xFF",
                      OneDownstreamPort({{"hotPlug", false},
                                         {"config", {{"0x34", "e8"}, {"0xe8", "10 80 62 00"}, {"0xfc", "40"}}}}),
                      "rpA", {{"dspA0", 3, 4, 6}}},
        CandidateCase{"EntryNamesAnotherRootPort", OneDownstreamPort({}), "0000:00:02.0", {}},
        CandidateCase{"EntryNamesAnotherFunction", OneDownstreamPort({}), "0000:00:01.1", {}},
        // A malformed device path is no path: no root port is found above the
        // port, though MdePkg's walk would stop at its first PCI node, rpA's.
        CandidateCase{"MalformedPath",
                      OneDownstreamPort({{"devicePathHex",
                                          "02 01 0c 00 d0 41 03 0a 00 00 00 00 01 01 06 00 00 01 01 01 05 00 00 7f ff 04 00"}}),
                      "rpA", {}},
        // Nor is a path that names only the host bridge.
        CandidateCase{"PathWithoutAPciNode", OneDownstreamPort({{"devicePathHex", "02 01 0c 00 d0 41 03 0a 00 00 00 00 7f ff 04 00"}}),
                      "rpA", {}},
        CandidateCase{"RootPortOnBus0", json::array({HotPlugRootPort("0000:00:03.0", 1)}), "0000:00:03.0", {}},
        CandidateCase{"RootPortOnBus80", json::array({HotPlugRootPort("0000:80:03.0", 0x81)}), "0000:80:03.0", {{"rpX", 0x81, 4, 6}}},
        CandidateCase{"RootPortOnBus80OtherEntry", json::array({HotPlugRootPort("0000:80:03.0", 0x81)}), "0000:80:04.0", {}}),
    [](const ::testing::TestParamInfo<CandidateCase>& info) { return std::string(info.param.name); });

// An entry holds its root port's segment in 8 bits and is compared with all
// the bits GetLocation gives: a root port on segment 0x100 or above matches
// no entry, not even one whose segment byte equals its low 8 bits. The
// drive-port record keeps the low 8 bits.
TEST(MapSwitchWalk, ComparesEntriesWithTheWholeRootPortLocation) {
  struct Case {
    unsigned segment;
    bool taken;
  };
  for (const Case& c : {Case{0x01, true}, Case{0xFF, true}, Case{0x100, false}, Case{0x101, false}}) {
    SCOPED_TRACE(c.segment);
    std::string location = Location(c.segment, 0x80, 3, 0);
    json scenario = Scenario(json::array({HotPlugRootPort(location, 0x81)}), json::array({SwitchEntry(location, 4, 6)}));
    scenario["pci"]["hostBridges"] = json::array({{{"name", "hb"}, {"segment", c.segment}, {"bus", 0x80}}});
    host::Trace trace = test::RunScenarioText(scenario.dump());

    MapSeen seen = SeenMap(trace);
    std::vector<Drive> expected;
    if (c.taken) expected.push_back({"rpX", 0x81, 4, 6});
    EXPECT_EQ(seen.drives, expected);
    ASSERT_FALSE(trace.steps.empty());
    if (c.taken && trace.steps.back().map && !trace.steps.back().map->drivePorts.empty()) {
      EXPECT_EQ(trace.steps.back().map->drivePorts[0].segment, c.segment & 0xFF);
    }
  }
}

// A candidate whose root port has no PCI I/O: the cut path names no PCI I/O
// handle, which is logged with the status; the candidate gets nothing and
// the path copy is released.
TEST(MapSwitchWalk, LogsARootPortThatNoPciIoHandleCarries) {
  json functions = SwitchUnderRootPortA(1);
  functions[0]["pciIo"] = false;
  json scenario = Scenario(functions, json::array({SwitchEntry("rpA", 4, 6)}));
  json loadOnly = scenario;
  loadOnly["steps"] = {"load"};
  host::Trace trace = test::RunScenarioText(scenario.dump());

  MapSeen seen = SeenMap(trace);
  EXPECT_TRUE(seen.drives.empty());
  EXPECT_TRUE(seen.rootPorts.empty());
  EXPECT_EQ(CountLines(trace, "Fail to call LocateDevicePath, return error status Not Found \n"), 1u);
  EXPECT_EQ(trace.pool.outstandingBytes, test::RunScenarioText(loadOnly.dump()).pool.outstandingBytes);
}

// A port with a further switch behind it is a switch-link port: it takes no
// entry, so the drive port two switches down gets the first one, through
// the root port at the top.
TEST(MapSwitchWalk, RecordsSwitchLinkPortsWithoutTakingEntries) {
  json functions = json::array({Port("rpA", "rootPort", "0000:00:01.0", 1, 5),
                                Port("usp1", "upstreamPort", "0000:01:00.0", 2, 5),
                                VendorPort("link", "0000:02:00.0", 3),
                                Port("usp2", "upstreamPort", "0000:03:00.0", 4, 5),
                                VendorPort("deep", "0000:04:00.0", 5)});
  functions[2]["subordinateBus"] = 5;
  host::Trace trace = test::RunScenarioText(
      Scenario(functions, json::array({SwitchEntry("rpA", 3, 3, 0), SwitchEntry("rpA", 3, 4, 1)})).dump());

  MapSeen seen = SeenMap(trace);
  EXPECT_EQ(seen.drives, (std::vector<Drive>{{"deep", 5, 3, 3}}));
  EXPECT_EQ(seen.switchLinks, (std::vector<Bridge>{{"link", 3}}));
  EXPECT_EQ(seen.rootPorts, (std::vector<Bridge>{{"rpA", 0}}));
  EXPECT_EQ(CountLines(trace, "A upstream port bridge is found at Bus 0x3, skip!\n"), 1u);

  // The JSON trace names every record's port.
  json traced = test::RunScenarioJson(
      Scenario(functions, json::array({SwitchEntry("rpA", 3, 3, 0), SwitchEntry("rpA", 3, 4, 1)})).dump());
  EXPECT_EQ(traced["steps"][2]["map"],
            json({{"drivePorts", {{{"segment", 0}, {"bus", 5}, {"port", "deep"}, {"bay", 3}, {"slot", 3}}}},
                  {"switchLinkPorts", {{{"bus", 3}, {"port", "link"}}}},
                  {"rootPorts", {{{"bus", 0}, {"port", "rpA"}}}}}));
}

// RootPorts compares only with its last record, by bus or by PCI I/O.
TEST(MapSwitchWalk, RecordsRootPortsUnlessTheLastOneRepeats) {
  json rootA = Port("rpA", "rootPort", "0000:00:01.0", 1, 4);
  json uspA = Port("uspA", "upstreamPort", "0000:01:00.0", 2, 4);
  json a1 = VendorPort("a1", "0000:02:00.0", 3);
  json a2 = VendorPort("a2", "0000:02:01.0", 4);
  json rootB = Port("rpB", "rootPort", "0000:80:01.0", 0x81, 0x83);
  json uspB = Port("uspB", "upstreamPort", "0000:81:00.0", 0x82, 0x83);
  json b1 = VendorPort("b1", "0000:82:00.0", 0x83);
  json rootC = Port("rpC", "rootPort", "0000:00:02.0", 5, 6);
  json uspC = Port("uspC", "upstreamPort", "0000:05:00.0", 6, 6);
  json c1 = VendorPort("c1", "0000:06:00.0", 6);
  json entries = json::array({SwitchEntry("rpA", 0, 0, 0), SwitchEntry("rpA", 0, 1, 1), SwitchEntry("rpB", 1, 0, 2),
                              SwitchEntry("rpC", 2, 0, 3)});
  json bridges = json::array({rootA, uspA, rootB, uspB, rootC, uspC});

  struct Case {
    std::vector<json> order;
    std::vector<Bridge> rootPorts;
  };
  for (const Case& c : {Case{{a1, a2, b1}, {{"rpA", 0}, {"rpB", 0x80}}},
                        Case{{a1, b1, a2}, {{"rpA", 0}, {"rpB", 0x80}, {"rpA", 0}}},
                        Case{{a1, c1}, {{"rpA", 0}}}}) {
    json functions = bridges;
    for (const json& port : c.order) functions.push_back(port);
    json scenario = Scenario(functions, entries);
    scenario["pci"]["hostBridges"] = TwoHostBridges();
    host::Trace trace = test::RunScenarioText(scenario.dump());

    MapSeen seen = SeenMap(trace);
    EXPECT_EQ(seen.drives.size(), c.order.size());
    EXPECT_EQ(seen.rootPorts, c.rootPorts);
  }
}

// Entries past index 63 are taken and skipped like the first ones: entry 64
// goes to the second candidate, not entry 65.
TEST(MapSwitchWalk, KeepsTrackOfEntriesPastSixtyFour) {
  json entries = json::array({SwitchEntry("rpA", 0, 0, 0)});
  for (unsigned i = 1; i < 64; ++i) entries.push_back(SwitchEntry("0000:00:1F.0", 9, 9, i));
  entries.push_back(SwitchEntry("rpA", 1, 4, 64));
  entries.push_back(SwitchEntry("rpA", 1, 5, 65));
  host::Trace trace = test::RunScenarioText(Scenario(SwitchUnderRootPortA(3), entries).dump());

  EXPECT_EQ(SeenMap(trace).drives,
            (std::vector<Drive>{{"dspA0", 3, 0, 0}, {"dspA1", 4, 1, 4}, {"dspA2", 5, 1, 5}}));
}

// A candidate whose root port cannot be found (here: the copy of its path
// fails) is skipped and uses up no entry; the next candidate takes it.
TEST(MapSwitchWalk, SkipsACandidateWithoutRootPort) {
  json scenario = Scenario(SwitchUnderRootPortA(2), json::array({SwitchEntry("rpA", 5, 1, 0), SwitchEntry("rpA", 5, 2, 1)}));
  json loadOnly = scenario;
  loadOnly["steps"] = {"load"};
  uint64_t loadAllocations = test::RunScenarioText(loadOnly.dump()).pool.allocations;
  // Without a direct-connect table, the switch walk's first allocation is
  // the path copy for the first candidate.
  scenario["faults"] = {{"failAllocation", {loadAllocations + 1}}};
  host::Trace trace = test::RunScenarioText(scenario.dump());

  EXPECT_EQ(SeenMap(trace).drives, (std::vector<Drive>{{"dspA1", 4, 5, 1}}));
  EXPECT_EQ(trace.pool.outstandingBytes, test::RunScenarioText(loadOnly.dump()).pool.outstandingBytes);
}

// Every match is counted, also past the table's 50 records and past 255:
// 257 drive ports fail the build.
TEST(MapSwitchWalk, CountsEveryMatchBeyondTheTable) {
  json hostBridges = json::array({{{"name", "hb0"}, {"segment", 0}, {"bus", 0x10}},
                                  {{"name", "hb1"}, {"segment", 1}, {"bus", 0x10}, {"uid", 1}}});
  json functions = json::array();
  json entries = json::array();
  for (unsigned i = 0; i < 257; ++i) {
    unsigned segment = i < 200 ? 0 : 1;
    unsigned n = i < 200 ? i : i - 200;
    std::string location = Location(segment, 0x10, n / 8, n % 8);
    functions.push_back(HotPlugRootPort(location, 0x11 + n));
    functions.back()["name"] = "rp" + std::to_string(i);
    entries.push_back(SwitchEntry(location, 0, 0, i & 0xFF));
  }
  json scenario = Scenario(functions, entries);
  scenario["pci"]["hostBridges"] = hostBridges;
  host::Trace trace = test::RunScenarioText(scenario.dump());

  ASSERT_EQ(trace.steps.size(), 3u);
  EXPECT_EQ(host::StatusName(trace.steps[1].status), "EFI_UNSUPPORTED");
  EXPECT_EQ(host::StatusName(trace.steps[2].status), "EFI_UNSUPPORTED");
  EXPECT_EQ(CountLines(trace, "PrepareNVMeBusToBaySlotMap: Invalid PciNvmePort value 257 \n"), 1u);
}

// A full SwitchLinkPorts table drops further records with a message and the
// build goes on to publish the map.
TEST(MapSwitchWalk, DropsSwitchLinkPortsPastTheTable) {
  json functions = json::array({Port("rpA", "rootPort", "0000:00:01.0", 1, 0xFF),
                                Port("uspA", "upstreamPort", "0000:01:00.0", 2, 0xFF)});
  std::vector<Bridge> expected;
  for (unsigned i = 0; i < 51; ++i) {
    unsigned bus = 3 + 2 * i;
    functions.push_back(VendorPort("link" + std::to_string(i), Location(0, 2, i / 8, i % 8), bus));
    functions.back()["subordinateBus"] = bus + 1;
    functions.push_back(Port("usp" + std::to_string(i), "upstreamPort", Location(0, bus, 0, 0), bus + 1, bus + 1));
    if (i < 50) expected.push_back({"link" + std::to_string(i), bus});
  }
  json drive = VendorPort("drive", "0000:02:1F.7", 0xF0);
  functions.push_back(drive);
  host::Trace trace = test::RunScenarioText(Scenario(functions, json::array({SwitchEntry("rpA", 7, 7)})).dump());

  MapSeen seen = SeenMap(trace);
  EXPECT_EQ(seen.status, "EFI_SUCCESS");
  EXPECT_EQ(seen.switchLinks, expected);
  EXPECT_EQ(seen.drives, (std::vector<Drive>{{"drive", 0xF0, 7, 7}}));
  EXPECT_EQ(CountLines(trace, "PrepareNVMeBusToBaySlotMap: SwitchLinkPorts table full, port on bus 0x67 not recorded\n"), 1u);
}

// How the walk ends early, and what the build then reports. A direct-connect
// port keeps the map publishable so the walk's status shows in the result.
struct EarlyEndCase {
  const char* name;
  json dpiPci2Switch;  // null: no switch table
  bool dpiNvme;
  std::vector<std::string> lines;
  json failCalls = json::array();
};

// Cases print as their names in test listings.
void PrintTo(const EarlyEndCase& c, std::ostream* out) { *out << c.name; }

class MapSwitchWalkEarlyEnd : public ::testing::TestWithParam<EarlyEndCase> {};

TEST_P(MapSwitchWalkEarlyEnd, PublishesWithTheWarning) {
  const EarlyEndCase& c = GetParam();
  json functions = SwitchUnderRootPortA(1);
  json direct = Port("rpD", "rootPort", "0000:00:02.0", 0x20, 0x20);
  direct["hotPlug"] = true;
  functions.push_back(direct);
  json scenario = Scenario(functions, json::array());
  scenario["dpiPci2"] = {{"direct", json::array({{{"locationType", 0x12}, {"port", "rpD"}, {"bay", 0}, {"slot", 0}}})}};
  if (!c.dpiPci2Switch.is_null()) scenario["dpiPci2"]["switch"] = c.dpiPci2Switch;
  if (!c.dpiNvme) scenario.erase("dpiNvme");
  scenario["faults"] = {{"failCalls", c.failCalls}};
  host::Trace trace = test::RunScenarioText(scenario.dump());
  for (const host::FaultHits& fault : trace.faults) {
    EXPECT_EQ(fault.hits, 1u) << fault.call;
  }

  MapSeen seen = SeenMap(trace);
  ASSERT_EQ(trace.steps.size(), 3u);
  EXPECT_EQ(host::StatusName(trace.steps[1].status), "EFI_WARN_UNKNOWN_GLYPH");
  EXPECT_EQ(seen.drives, (std::vector<Drive>{{"rpD", 0x20, 0, 0}}));
  std::vector<std::string> texts = test::LogTexts(trace, 0x40);
  auto first = std::find(texts.begin(), texts.end(), "GetNVMeBusToBaySlotMapping - NVMe Table Switch \n");
  ASSERT_NE(first, texts.end());
  std::vector<std::string> walk(first + 1, first + 1 + std::min<size_t>(c.lines.size(), texts.end() - first - 1));
  EXPECT_EQ(walk, c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, MapSwitchWalkEarlyEnd,
    ::testing::Values(
        EarlyEndCase{"NoSwitchTable", nullptr, true,
                     {"Pci Ports DpiPCI switch entries: 0 \n", "GetNVMeBusToBaySlotMapping - No switch slots found \n"}},
        EarlyEndCase{"EmptySwitchTable", json::array(), true,
                     {"Pci Ports DpiPCI switch entries: 0 \n", "GetNVMeBusToBaySlotMapping - No switch slots found \n"}},
        EarlyEndCase{"NoDpiNvme", json::array({SwitchEntry("rpA", 1, 1)}), false,
                     {"Pci Ports DpiPCI switch entries: 1 \n", "Couldnt locate DPI NVMe \n"}},
        // A count call that fails without writing the count: the line shows
        // the 0 the walk started from, not whatever the stack held.
        EarlyEndCase{"CountCallFails",
                     json::array({SwitchEntry("rpA", 1, 1)}),
                     true,
                     {"Pci Ports DpiPCI switch entries: 0 \n", "GetNVMeBusToBaySlotMapping - No switch slots found \n"},
                     json::array({{{"call", "GetSwitchPortEntry"}, {"countOnly", true}}})},
        EarlyEndCase{"HandleSearchFails",
                     json::array({SwitchEntry("rpA", 1, 1)}),
                     true,
                     {"Pci Ports DpiPCI switch entries: 1 \n",
                      "PrepareNVMeBusToBaySlotMap: Calling EfiNamedEventSignal gNvmeTessaroBaySlotDataCompletedGuid "
                      "DD83A556-2A38-41F2-9D3E-EDE32A2C695B\n"},
                     // The direct walk's lookup of rpD by its path is the first search.
                     json::array({{{"call", "LocateHandleBuffer"}, {"guid", "gEfiPciIoProtocolGuid"}, {"nth", 2}}})}),
    [](const ::testing::TestParamInfo<EarlyEndCase>& info) { return std::string(info.param.name); });

}  // namespace
