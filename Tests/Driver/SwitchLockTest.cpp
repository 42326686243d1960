// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The switch upstream-port lock around service 1, as register 0xF60 and the
// log show it: which upstream ports qualify, which downstream ports make a
// switch count as hot-plug, the read-modify-write of bit 30, the segment the
// scan reads in, and that each switch is judged by its own ports.
#include "FlowTestBoard.h"

namespace {

using flowtest::json;
using flowtest::kInfo;

json& Function(json& scenario, const std::string& name) {
  for (auto& function : scenario["pci"]["functions"]) {
    if (function["name"] == name) {
      return function;
    }
  }
  ADD_FAILURE() << "no function " << name;
  static json none;
  return none;
}

std::vector<std::string> LinesStartingWith(const host::Trace& trace, std::string_view prefix) {
  std::vector<std::string> lines;
  for (const auto& line : trace.log) {
    if (line.level == kInfo && line.text.starts_with(prefix)) {
      lines.push_back(line.text);
    }
  }
  return lines;
}

size_t LockWritesOn(const host::Trace& trace, const std::string& port) {
  size_t count = 0;
  for (const auto& write : flowtest::WritesAt(trace, flowtest::kLockRegister)) {
    count += write.port == port ? 1 : 0;
  }
  return count;
}

// ---------------------------------------------------------------------------
// Which upstream ports are the platform's switches.

struct QualifyCase {
  const char* name;
  json usp;  // merged into the upstream port
  bool qualifies;
};

void PrintTo(const QualifyCase& c, std::ostream* os) { *os << c.name; }

class SwitchLockQualifyTest : public ::testing::TestWithParam<QualifyCase> {};

TEST_P(SwitchLockQualifyTest, OnlyPlatformSwitchUpstreamPortsAreWritten) {
  json scenario = flowtest::Board();
  Function(scenario, "usp").merge_patch(GetParam().usp);
  const host::Trace trace = flowtest::Run(scenario);

  const size_t perCall = GetParam().qualifies ? 1 : 0;
  EXPECT_EQ(LinesStartingWith(trace, "Found Oskan switch"),
            std::vector<std::string>(2 * perCall, "Found Oskan switch at Bus 0x1\n"));
  EXPECT_EQ(LockWritesOn(trace, "usp"), 2 * perCall);
  EXPECT_EQ(flowtest::WritesAt(trace, flowtest::kLockRegister).size(), 2 * perCall);
}

INSTANTIATE_TEST_SUITE_P(
    Qualify, SwitchLockQualifyTest,
    ::testing::Values(QualifyCase{"PlxWithPlatformSsvid", json::object(), true},
                      QualifyCase{"PlxWithLsiSsvid", {{"ssvid", "0x1000"}}, true},
                      QualifyCase{"LsiWithPlatformSsvid", {{"vendorId", "0x1000"}}, true},
                      QualifyCase{"LsiWithLsiSsvid", {{"vendorId", "0x1000"}, {"ssvid", "0x1000"}}, true},
                      QualifyCase{"PlxWithPlxSsvid", {{"ssvid", "0x10B5"}}, false},
                      QualifyCase{"PlxWithoutSsvidCapability", {{"ssvid", nullptr}}, false},
                      QualifyCase{"OtherVendorWithPlatformSsvid", {{"vendorId", "0x1AF4"}}, false},
                      QualifyCase{"DownstreamPortType", {{"type", "downstreamPort"}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Which downstream ports make the switch hot-plug capable.

struct ScanCase {
  const char* name;
  json dsp0;  // merged into the downstream ports
  json dsp1;
  std::vector<std::string> hotPlugLines;  // per call
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class SwitchLockScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(SwitchLockScanTest, OnlyHotPlugDownstreamPortsAtFunctionZeroCount) {
  json scenario = flowtest::Board();
  Function(scenario, "dsp0").merge_patch(GetParam().dsp0);
  Function(scenario, "dsp1").merge_patch(GetParam().dsp1);
  const host::Trace trace = flowtest::Run(scenario);

  std::vector<std::string> expected = GetParam().hotPlugLines;
  expected.insert(expected.end(), GetParam().hotPlugLines.begin(), GetParam().hotPlugLines.end());
  EXPECT_EQ(LinesStartingWith(trace, "This down stream port"), expected);
  EXPECT_EQ(LockWritesOn(trace, "usp"), GetParam().hotPlugLines.empty() ? 0u : 2u);
  EXPECT_EQ(flowtest::StatusOf(trace, 1), "EFI_SUCCESS");
}

const json kNoHotPlug = {{"hotPlug", false}};
const std::string kDev0 = "This down stream port is hotplug capable at Bus 0x2 Dev 0x0 which is under 0x1\n";
const std::string kDev1 = "This down stream port is hotplug capable at Bus 0x2 Dev 0x1 which is under 0x1\n";

INSTANTIATE_TEST_SUITE_P(
    Scan, SwitchLockScanTest,
    ::testing::Values(
        ScanCase{"BothHotPlug", json::object(), json::object(), {kDev0, kDev1}},
        ScanCase{"NeitherHotPlug", kNoHotPlug, kNoHotPlug, {}},
        ScanCase{"SecondHotPlug", kNoHotPlug, json::object(), {kDev1}},
        ScanCase{"AtDevice31", kNoHotPlug, {{"location", "0000:02:1f.0"}},
                 {"This down stream port is hotplug capable at Bus 0x2 Dev 0x1F which is under 0x1\n"}},
        ScanCase{"AtFunctionOne", {{"hotPlug", false}, {"headerType", "0x81"}}, {{"location", "0000:02:00.1"}}, {}},
        ScanCase{"ZeroHeaderType", {{"headerType", 0}}, kNoHotPlug, {}},
        ScanCase{"HotPlugRootPortType", {{"type", "rootPort"}}, kNoHotPlug, {}},
        // A pointer into the header is no capability, even when the bytes
        // there look like a hot-plug downstream port.
        ScanCase{"PointerIntoHeader",
                 {{"hotPlug", false}, {"config", {{"0x34", "10"}, {"0x10", "10 00 60 00"}, {"0x24", "40 00 00 00"}}}},
                 kNoHotPlug,
                 {}},
        // A capability ID of 0 ends the walk before the PCI Express capability.
        ScanCase{"ZeroCapabilityId", {{"config", {{"0x34", "50"}, {"0x50", "00 40"}}}}, kNoHotPlug, {}},
        // A PCI Express capability whose Slot Capabilities would reach past
        // 0xFF is not believed, whatever the bytes beyond hold.
        ScanCase{"CapabilityTooCloseToTheEnd",
                 {{"config", {{"0x34", "f0"}, {"0xf0", "10 00 60 00"}, {"0x104", "40"}}}},
                 kNoHotPlug,
                 {}},
        // One whose Slot Capabilities end at 0xFF is believed.
        ScanCase{"CapabilityEndingAt0xFF",
                 {{"hotPlug", false}, {"config", {{"0x34", "e8"}, {"0xe8", "10 00 60 00"}, {"0xfc", "40"}}}},
                 kNoHotPlug,
                 {kDev0}},
        // A list that points back at itself ends, and the scan goes on.
        ScanCase{"CapabilityLoop",
                 {{"hotPlug", false}, {"config", {{"0x34", "50"}, {"0x50", "09 50"}}}},
                 json::object(),
                 {kDev1}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Bit 30 is changed and every other bit kept.

struct RegisterCase {
  const char* name;
  const char* initial;
  uint32_t unlocked;
  uint32_t locked;
};

void PrintTo(const RegisterCase& c, std::ostream* os) { *os << c.name; }

class SwitchLockRegisterTest : public ::testing::TestWithParam<RegisterCase> {};

TEST_P(SwitchLockRegisterTest, ReadModifyWriteOfBit30) {
  json scenario = flowtest::Board();
  Function(scenario, "usp")["lockRegister"] = GetParam().initial;
  const host::Trace trace = flowtest::Run(scenario);

  const auto writes = flowtest::WritesAt(trace, flowtest::kLockRegister);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].width, 4u);
  EXPECT_EQ(writes[0].value, GetParam().unlocked);
  EXPECT_EQ(writes[0].after, GetParam().unlocked);
  EXPECT_EQ(writes[1].before, GetParam().unlocked);
  EXPECT_EQ(writes[1].value, GetParam().locked);
  EXPECT_EQ(writes[1].after, GetParam().locked);
  EXPECT_EQ(LinesStartingWith(trace, "PLX at Bus"),
            (std::vector<std::string>{"PLX at Bus 0x1 is set unlocked now\n", "PLX at Bus 0x1 is set locked now. \n"}));
}

INSTANTIATE_TEST_SUITE_P(Register, SwitchLockRegisterTest,
                         ::testing::Values(RegisterCase{"Locked", "0x10000002", 0x50000002, 0x10000002},
                                           RegisterCase{"AlreadyUnlocked", "0x40000000", 0x40000000, 0x00000000},
                                           RegisterCase{"AllOnes", "0xFFFFFFFF", 0xFFFFFFFF, 0xBFFFFFFF},
                                           RegisterCase{"Zero", "0x0", 0x40000000, 0x00000000}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The scan reads the switch's own segment.

// A switch in segment 1: root port, upstream port (secondary bus 3) and its
// downstream port "dsp" on bus 3.
json SegmentOneSwitch(bool hotPlug) {
  json scenario = json::parse(R"({
    "pci": {
      "hostBridges": [ { "name": "hb0", "segment": 0, "bus": 0 }, { "name": "hb1", "segment": 1, "bus": 0 } ],
      "functions": [
        { "name": "rp", "location": "0001:00:01.0", "type": "rootPort", "secondaryBus": 1, "subordinateBus": 3 },
        { "name": "usp", "location": "0001:01:00.0", "type": "upstreamPort", "vendorId": "0x10B5",
          "ssvid": "platform", "secondaryBus": 3 },
        { "name": "dsp", "location": "0001:03:00.0", "type": "downstreamPort", "secondaryBus": 4 }
      ] },
    "dpiNvme": { "busSequence": null },
    "bmc": {},
    "steps": [ "load", "SetPcieSsdBayAndSlotNumbersToBrovik" ]
  })");
  Function(scenario, "dsp")["hotPlug"] = hotPlug;
  return scenario;
}

struct SegmentCase {
  const char* name;
  json scenario;
  bool written;
};

void PrintTo(const SegmentCase& c, std::ostream* os) { *os << c.name; }

class SwitchLockSegmentTest : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(SwitchLockSegmentTest, ScanReadsTheSwitchSegment) {
  const host::Trace trace = flowtest::Run(GetParam().scenario);
  EXPECT_EQ(LockWritesOn(trace, "usp"), GetParam().written ? 2u : 0u);
  EXPECT_EQ(flowtest::WritesAt(trace, flowtest::kLockRegister).size(), GetParam().written ? 2u : 0u);
}

json WithSegmentZeroLookalike() {
  // Segment 0 holds, at the switch's own location, a bridge whose secondary
  // bus is 2; segment 1 holds a hot-plug downstream port on bus 2. Reading
  // the bridge's bus in segment 0 would find that port.
  json scenario = SegmentOneSwitch(false);
  scenario["pci"]["functions"].push_back(
      {{"name", "bridge0"}, {"location", "0000:01:00.0"}, {"type", "pciBridge"}, {"secondaryBus", 2}});
  scenario["pci"]["functions"].push_back({{"name", "dspOther"},
                                          {"location", "0001:02:00.0"},
                                          {"type", "downstreamPort"},
                                          {"hotPlug", true},
                                          {"secondaryBus", 5}});
  return scenario;
}

INSTANTIATE_TEST_SUITE_P(Segment, SwitchLockSegmentTest,
                         ::testing::Values(SegmentCase{"HotPlugPortInSegmentOne", SegmentOneSwitch(true), true},
                                           SegmentCase{"NoHotPlugPortInSegmentOne", SegmentOneSwitch(false), false},
                                           SegmentCase{"SegmentZeroLookalike", WithSegmentZeroLookalike(), false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Each switch is judged by its own downstream ports, whatever the order.

json WithSecondSwitch(bool secondFirst) {
  json scenario = flowtest::Board();
  const json second = json::parse(R"([
    { "name": "rp2",  "location": "0000:00:03.0", "type": "rootPort", "secondaryBus": 6, "subordinateBus": 7 },
    { "name": "uspB", "location": "0000:06:00.0", "type": "upstreamPort", "vendorId": "0x10B5", "ssvid": "platform",
      "lockRegister": "0x10000002", "secondaryBus": 7 },
    { "name": "dspB", "location": "0000:07:00.0", "type": "downstreamPort", "vendorId": "0x10B5",
      "ssvid": "platform", "secondaryBus": 8 }
  ])");
  json& functions = scenario["pci"]["functions"];
  functions.insert(secondFirst ? functions.begin() : functions.end(), second.begin(), second.end());
  return scenario;
}

class SwitchLockScopeTest : public ::testing::TestWithParam<bool> {};

TEST_P(SwitchLockScopeTest, SwitchWithoutHotPlugPortIsNotWritten) {
  const host::Trace trace = flowtest::Run(WithSecondSwitch(GetParam()));
  EXPECT_EQ(LockWritesOn(trace, "usp"), 2u);
  EXPECT_EQ(LockWritesOn(trace, "uspB"), 0u);
  EXPECT_EQ(LinesStartingWith(trace, "PLX at Bus"),
            (std::vector<std::string>{"PLX at Bus 0x1 is set unlocked now\n", "PLX at Bus 0x1 is set locked now. \n"}));
}

INSTANTIATE_TEST_SUITE_P(Scope, SwitchLockScopeTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "OtherSwitchFirst" : "OtherSwitchLast"); });

}  // namespace

// ---------------------------------------------------------------------------
// A build whose platform vendor ID is 0, as the QEMU firmware's is: a port
// without the subsystem vendor capability has no subsystem vendor, so it
// matches 0 no more than any other value. The switch lock, the map's switch
// walk and the slot list all see it so.

struct ZeroVendorCase {
  const char* name;
  json ssvid;  // of the upstream and both downstream ports; null: no capability
  bool platformPorts;
};

void PrintTo(const ZeroVendorCase& c, std::ostream* os) { *os << c.name; }

class SwitchLockZeroVendorTest : public ::testing::TestWithParam<ZeroVendorCase> {};

TEST_P(SwitchLockZeroVendorTest, OnlyASubsystemVendorOfZeroMatches) {
  json scenario = flowtest::Board();
  for (const char* port : {"usp", "dsp0", "dsp1"}) {
    Function(scenario, port).merge_patch({{"ssvid", GetParam().ssvid}});
  }
  scenario["steps"] = {"load", flowtest::kService, "GetNVMeBaySlotMap", "GetPcieSsdSlotInfoList"};
  const host::Trace trace = test::RunScenarioText(scenario.dump(), OSKAN_QEMU_BOARD_IMAGE_PATH);
  ASSERT_EQ(trace.steps.size(), 4u);
  ASSERT_TRUE(trace.steps[2].map.has_value());
  ASSERT_TRUE(trace.steps[3].records.has_value());

  const bool platform = GetParam().platformPorts;
  EXPECT_EQ(LockWritesOn(trace, "usp"), platform ? 2u : 0u);
  std::vector<std::string> drivePorts;
  for (const auto& port : trace.steps[2].map->drivePorts) {
    drivePorts.push_back(port.port);
  }
  const std::vector<std::string> expected =
      platform ? std::vector<std::string>{"rp1", "dsp0", "dsp1"} : std::vector<std::string>{"rp1"};
  EXPECT_EQ(drivePorts, expected);
  // The root port sits on bus 0, so only switch ports can have records.
  EXPECT_EQ(trace.steps[3].records->size(), platform ? 2u : 0u);
}

INSTANTIATE_TEST_SUITE_P(ZeroVendor, SwitchLockZeroVendorTest,
                         ::testing::Values(ZeroVendorCase{"SubsystemVendorZero", "0x0000", true},
                                           ZeroVendorCase{"NoSubsystemVendorCapability", nullptr, false},
                                           ZeroVendorCase{"TheOtherBuildsVendor", "0x1E5A", false}),
                         [](const auto& info) { return std::string(info.param.name); });
