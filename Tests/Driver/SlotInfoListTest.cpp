// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// GetPcieSsdSlotInfoList as another driver sees it: which ports yield a
// record, the 48 bytes of each record against the published layout, the
// pass-over rule, and who owns the records.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "SlotInfoScenario.h"

namespace {

using namespace slotinfo;

// A U.2 bay and an E3.S bay, both direct-connect root ports in the map:
// bay 1 sits on a backplane with BP ID 0x125, bay 0 on one with 0x325.
TEST(SlotInfoList, RecordBytesFollowTheLayoutForU2AndE3sBays) {
  // Array order matters twice: the lines below patch the ports by index, and the records are
  // expected in port order. Each drive sits on its port's secondary bus, which makes the expected
  // usage 4 (in use) rather than 3 (available).
  json functions = json::array({
      RootPort("rpU2", "0000:80:01.0", 0x81),
      Drive("ssdU2", 0x81),
      RootPort("rpE3", "0000:80:02.0", 0x82),
      Drive("ssdE3", 0x82),
  });
  // Indices 0 and 2 are the two root ports, 1 and 3 their drives. A function inserted ahead of
  // them would move the link settings onto the wrong entry without any error.
  functions[0]["maxLinkSpeed"] = 4;
  functions[0]["maxLinkWidth"] = 4;
  functions[2]["maxLinkSpeed"] = 5;
  functions[2]["maxLinkWidth"] = 8;
  // The two halves join on the bay number: "direct" ties a port to a bay, "backplanes" ties that
  // bay to a BP ID. So rpU2 reaches 0x125 through bay 1 and rpE3 reaches 0x325 through bay 0, and
  // only the second is expected to change slot type, length and pitch.
  json extra = {
      {"dpiPci2", {{"direct", json::array({
                      {{"locationType", 0x12}, {"port", "rpU2"}, {"bay", 1}, {"slot", 2}},
                      {{"locationType", 0x12}, {"port", "rpE3"}, {"bay", 0}, {"slot", 3}},
                  })}}},
      {"cpld", {{"backplanes", json::array({
                   {{"bpId", 0x125}, {"bays", json::array({1})}},
                   {{"bpId", 0x325}, {"bays", json::array({0})}},
               })}}},
  };
  // The same text feeds both runs below, so the in-memory records and the JSON output are held to
  // one expectation.
  const std::string text = Scenario(functions, extra).dump();

  // Values follow the member order of ExpectedSlot, with usage third and bus seventh. The pitch is
  // the one here that needs both its bytes: 2352 is 0x0930, so LayoutBytes puts 0x30 at 0x1A and
  // 0x09 at 0x1B.
  const std::vector<ExpectedSlot> expected = {
      {0x24, 0x0A, 4, 5, 2, 0, 0x81, 4, 0, 1},       // Gen 4 U.2, x4, 2.5-inch
      {0xC6, 0x0B, 4, 3, 3, 0, 0x82, 5, 2352, 0},    // E3 form factor, x8, short
  };

  host::Trace trace = test::RunScenarioText(text);
  // SlotStep returns a reference to the trace's last step, so the trace has to stay alive while
  // step is used and the service call has to be the scenario's final step.
  const auto& step = SlotStep(trace);
  ASSERT_EQ(step.status, kEfiSuccess);
  ASSERT_TRUE(step.records.has_value());
  // Fatal on purpose: the loops below index the records by position in the expected list, and a
  // shorter list would be read out of bounds.
  ASSERT_EQ(step.records->size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((*step.records)[i].bytes, LayoutBytes(expected[i]));
    // The trace gives the link as the index of the following record, not as a pointer. With two
    // records, the first must name 1 and the last must name nothing.
    EXPECT_EQ((*step.records)[i].next, i + 1 < expected.size() ? std::optional<size_t>(i + 1) : std::nullopt);
  }

  // A second run of the scenario checks the JSON form: each named field is compared by itself, so
  // a wrong name or a field decoded from the wrong offset shows up even when the hex dump is
  // right.
  json run = test::RunScenarioJson(text);
  const json& records = run["steps"].back()["records"];
  ASSERT_EQ(records.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const ExpectedSlot& e = expected[i];
    EXPECT_EQ(records[i]["hex"], HexOf(LayoutBytes(e)));
    EXPECT_EQ(records[i]["SlotType"], e.slotType);
    EXPECT_EQ(records[i]["SlotDataBusWidth"], e.busWidth);
    EXPECT_EQ(records[i]["CurrentUsage"], e.usage);
    EXPECT_EQ(records[i]["SlotLength"], e.length);
    EXPECT_EQ(records[i]["SlotID"], e.slotId);
    // ExpectedSlot has no member for the two characteristics bytes because they are the same for
    // both bays. These constants must stay equal to the ones LayoutBytes writes at 0x0B and 0x0C.
    EXPECT_EQ(records[i]["SlotCharacteristics1"], 0x04);
    EXPECT_EQ(records[i]["SlotCharacteristics2"], 0x02);
    EXPECT_EQ(records[i]["SegmentGroupNum"], e.segment);
    EXPECT_EQ(records[i]["BusNum"], e.bus);
    EXPECT_EQ(records[i]["SlotInformation"], e.slotInformation);
    EXPECT_EQ(records[i]["SlotPitch"], e.pitch);
    EXPECT_EQ(records[i]["BayId"], e.bay);
  }
}

// Which ports yield records, in handle-buffer order.
struct QualificationCase {
  // Becomes the suffix of the generated test name, so it must be unique within the suite and hold
  // only characters GoogleTest accepts there.
  const char* name;
  json functions;
  // Secondary buses of the ports expected to yield a record, not the buses the ports themselves
  // sit on.
  std::vector<uint8_t> recordBuses;
  std::vector<uint8_t> usage;  // CurrentUsage per record
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. It keeps failure messages to the case name instead of a dump of the whole JSON.
void PrintTo(const QualificationCase& c, std::ostream* os) { *os << c.name; }

class SlotInfoQualification : public ::testing::TestWithParam<QualificationCase> {};

// Buses and usage are compared as whole vectors, so a missing, extra or reordered record fails as
// well as a wrong value.
TEST_P(SlotInfoQualification, OnlyDrivePortsYieldRecords) {
  const QualificationCase& c = GetParam();
  host::Trace trace = test::RunScenarioText(Scenario(c.functions).dump());
  const auto& step = SlotStep(trace);
  ASSERT_EQ(step.status, kEfiSuccess);
  EXPECT_EQ(RecordBuses(trace), c.recordBuses);
  std::vector<uint8_t> usage;
  // A run without any list leaves usage empty, as RecordBuses does for the buses. Cases that
  // expect no records therefore accept both an absent list and an empty one.
  if (step.records) {
    for (const auto& r : *step.records) usage.push_back(r.bytes[0x07]);
  }
  EXPECT_EQ(usage, c.usage);
}

// Each refusal differs from an accepted case in one condition. RootPortOnBusZeroNever has hot-plug
// and a drive, so only its bus rules it out; RootPortWithoutHotPlug repeats RootPortOffBusZero
// with the flag cleared. In SwitchPortsByVendor the port with 0x10B5 yields nothing, while its
// platform sibling yields bus 4. In UpstreamPortBehindAPort the root port is off bus 0 and
// hot-plug, yet only the downstream port's 0x83 is expected, because a switch rather than a drive
// sits behind the root port.
INSTANTIATE_TEST_SUITE_P(
    Ports, SlotInfoQualification,
    ::testing::Values(
        QualificationCase{"RootPortOnBusZeroNever",
                          json::array({RootPort("rp", "0000:00:03.0", 0x20), Drive("ssd", 0x20)}),
                          {}, {}},
        QualificationCase{"RootPortOffBusZero",
                          json::array({RootPort("rp", "0000:80:03.0", 0x83), Drive("ssd", 0x83)}),
                          {0x83}, {4}},
        QualificationCase{"RootPortWithoutHotPlug",
                          json::array({RootPort("rp", "0000:80:03.0", 0x83, false), Drive("ssd", 0x83)}),
                          {}, {}},
        QualificationCase{"EmptyBayIsAvailable",
                          json::array({RootPort("rp", "0000:80:03.0", 0x83)}),
                          {0x83}, {3}},
        QualificationCase{"SwitchPortsByVendor",
                          json::array({
                              {{"name", "rp"}, {"location", "0000:00:01.0"}, {"type", "rootPort"},
                               {"secondaryBus", 1}, {"subordinateBus", 4}},
                              {{"name", "usp"}, {"location", "0000:01:00.0"}, {"type", "upstreamPort"},
                               {"secondaryBus", 2}, {"subordinateBus", 4}},
                              DownstreamPort("dspOther", "0000:02:00.0", 3, 0x10B5),
                              DownstreamPort("dspPlatform", "0000:02:01.0", 4, "platform"),
                              Drive("ssd", 4),
                          }),
                          {4}, {4}},
        QualificationCase{"SwitchPortWithVendor1000",
                          json::array({
                              {{"name", "rp"}, {"location", "0000:00:01.0"}, {"type", "rootPort"},
                               {"secondaryBus", 1}, {"subordinateBus", 3}},
                              {{"name", "usp"}, {"location", "0000:01:00.0"}, {"type", "upstreamPort"},
                               {"secondaryBus", 2}, {"subordinateBus", 3}},
                              DownstreamPort("dsp", "0000:02:00.0", 3, 0x1000),
                          }),
                          {3}, {3}},
        QualificationCase{"SwitchPortWithoutSubsystemVendor",
                          json::array({
                              {{"name", "rp"}, {"location", "0000:00:01.0"}, {"type", "rootPort"},
                               {"secondaryBus", 1}, {"subordinateBus", 3}},
                              {{"name", "usp"}, {"location", "0000:01:00.0"}, {"type", "upstreamPort"},
                               {"secondaryBus", 2}, {"subordinateBus", 3}},
                              DownstreamPort("dsp", "0000:02:00.0", 3, nullptr),
                          }),
                          {}, {}},
        QualificationCase{"UpstreamPortBehindAPort",
                          json::array({
                              {{"name", "rp"}, {"location", "0000:80:01.0"}, {"type", "rootPort"},
                               {"secondaryBus", 0x81}, {"subordinateBus", 0x83}, {"hotPlug", true}},
                              {{"name", "usp"}, {"location", "0000:81:00.0"}, {"type", "upstreamPort"},
                               {"secondaryBus", 0x82}, {"subordinateBus", 0x83}},
                              DownstreamPort("dsp", "0000:82:00.0", 0x83, "platform"),
                              Drive("ssd", 0x83),
                          }),
                          {0x83}, {4}}),
    [](const ::testing::TestParamInfo<QualificationCase>& info) { return std::string(info.param.name); });

// The first N vendor downstream ports (N from the DPI port information) are
// passed over; the count runs over the whole walk.
struct PassOverCase {
  const char* name;
  json portInfo;
  std::vector<uint8_t> recordBuses;
  // Expected once per vendor downstream port whenever the port information can be read, whether or
  // not that port is passed over.
  size_t enteredLines;
  // Expected once per port passed over, which is the smaller of N and the four vendor ports.
  size_t reachedLines;
};

void PrintTo(const PassOverCase& c, std::ostream* os) { *os << c.name; }

class SlotInfoPassOver : public ::testing::TestWithParam<PassOverCase> {};

TEST_P(SlotInfoPassOver, FirstVendorPortsArePassedOver) {
  const PassOverCase& c = GetParam();
  // The four downstream ports lead to buses 3 to 6 in walk order, so the buses missing from the
  // result show exactly which ports were passed over.
  json functions = json::array({
      {{"name", "rp"}, {"location", "0000:00:01.0"}, {"type", "rootPort"},
       {"secondaryBus", 1}, {"subordinateBus", 6}},
      {{"name", "usp"}, {"location", "0000:01:00.0"}, {"type", "upstreamPort"},
       {"secondaryBus", 2}, {"subordinateBus", 6}},
      DownstreamPort("dsp0", "0000:02:00.0", 3, "platform"),
      DownstreamPort("dsp1", "0000:02:01.0", 4, "platform"),
      DownstreamPort("dsp2", "0000:02:02.0", 5, "platform"),
      DownstreamPort("dsp3", "0000:02:03.0", 6, "platform"),
      // A root port never enters the count.
      RootPort("rpDirect", "0000:80:01.0", 0x81),
  });
  // No port tables: the map build makes no switch walk of its own, so every
  // line counted here comes from the slot list.
  json s = Scenario(functions);
  // Replaces the 0 that Scenario puts there. A null value stands for port information that cannot
  // be obtained, which is a different case from a count of 0.
  s["dpiNvme"]["portInfo"] = c.portInfo;

  host::Trace trace = test::RunScenarioText(s.dump());
  ASSERT_EQ(SlotStep(trace).status, kEfiSuccess);
  EXPECT_EQ(RecordBuses(trace), c.recordBuses);
  // The log texts must match exactly, trailing newline and double space included. The "2" in the
  // second is part of a fixed text: it is counted unchanged in the case where N is 9.
  EXPECT_EQ(CountLines(trace, "Entered  work around loop\n"), c.enteredLines);
  EXPECT_EQ(CountLines(trace, "Reached 2 DS count, no skip rest\n"), c.reachedLines);
}

// With N = 2, the ports to buses 3 and 4 are passed over and 5, 6 and 0x81 remain. With N = 9, all
// four switch ports go, but the root port's 0x81 still appears. Zero and PortInfoFails give the
// same records and differ only in the log: four entered lines against none.
INSTANTIATE_TEST_SUITE_P(
    PortInfo, SlotInfoPassOver,
    ::testing::Values(PassOverCase{"Two", 2, {5, 6, 0x81}, 4, 2},
                      PassOverCase{"Zero", 0, {3, 4, 5, 6, 0x81}, 4, 0},
                      PassOverCase{"MoreThanThereAre", 9, {0x81}, 4, 4},
                      PassOverCase{"PortInfoFails", nullptr, {3, 4, 5, 6, 0x81}, 0, 0}),
    [](const ::testing::TestParamInfo<PassOverCase>& info) { return std::string(info.param.name); });

// A drive whose bus the map does not hold gets an unknown position (bay and
// slot 0xFE, length 1), even right after a record whose bus the map holds.
TEST(SlotInfoList, PortOutsideTheMapHasUnknownPosition) {
  // The mapped port comes first so that a position carried over from its record would show up in
  // the second one.
  json functions = json::array({
      RootPort("rpMapped", "0000:80:01.0", 0x81),
      Drive("ssdMapped", 0x81),
      RootPort("rpUnmapped", "0000:80:02.0", 0x82),
      Drive("ssdUnmapped", 0x82),
  });
  json extra = {{"dpiPci2", {{"direct", json::array({
                                {{"locationType", 0x12}, {"port", "rpMapped"}, {"bay", 3}, {"slot", 7}},
                            })}}}};
  host::Trace trace = test::RunScenarioText(Scenario(functions, extra).dump());
  const auto& step = SlotStep(trace);
  ASSERT_EQ(step.status, kEfiSuccess);
  ASSERT_TRUE(step.records.has_value());
  ASSERT_EQ(step.records->size(), 2u);

  struct Position {
    uint8_t bus, slotId, length, bay;
    bool operator==(const Position&) const = default;
  };
  // The initialisers follow the member order of Position: bus at 0x0F, low byte of the slot ID at
  // 0x09, length at 0x08, bay at 0x28.
  auto positionOf = [](const host::SlotRecord& r) {
    return Position{r.bytes[0x0F], r.bytes[0x09], r.bytes[0x08], r.bytes[0x28]};
  };
  EXPECT_EQ(positionOf((*step.records)[0]), (Position{0x81, 7, 5, 3}));
  EXPECT_EQ(positionOf((*step.records)[1]), (Position{0x82, 0xFE, 1, 0xFE}));
  // The slot ID is 16 bits wide and positionOf reads only its low byte. This pins the unknown
  // value to 0x00FE, not a sign-extended 0xFFFE.
  EXPECT_EQ((*step.records)[1].bytes[0x0A], 0);  // SlotID high byte
}

// The service's early ends: what a caller gets back, and that no list is handed out.
struct EarlyEndCase {
  const char* name;
  json scenarioPatch;
  uint64_t status;
  const char* logLine;  // nullptr: no particular line
};

void PrintTo(const EarlyEndCase& c, std::ostream* os) { *os << c.name; }

class SlotInfoEarlyEnd : public ::testing::TestWithParam<EarlyEndCase> {};

TEST_P(SlotInfoEarlyEnd, StatusAndNoList) {
  const EarlyEndCase& c = GetParam();
  json s = Scenario(json::array({RootPort("rp", "0000:80:01.0", 0x81), Drive("ssd", 0x81)}));
  // JSON merge patch rules apply: a null removes the key, objects merge member by member, and
  // arrays are replaced whole. So the first case drops "dpiNvme" altogether, while the second
  // keeps the host bridges but swaps both functions for its single root port.
  s.merge_patch(c.scenarioPatch);
  host::Trace trace = test::RunScenarioText(s.dump());
  const auto& step = SlotStep(trace);
  EXPECT_EQ(step.status, c.status);
  EXPECT_FALSE(step.records.has_value());
  if (c.logLine != nullptr) {
    // Exactly one line is required, so a message logged twice fails too.
    EXPECT_EQ(CountLines(trace, c.logLine), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SlotInfoEarlyEnd,
    ::testing::Values(
        EarlyEndCase{"NoDpiNvme", {{"dpiNvme", nullptr}}, kEfiNotFound, "Couldnt locate DPI NVMe \n"},
        EarlyEndCase{"NoPciIoHandles",
                     {{"pci", {{"functions", json::array({
                                   {{"name", "rp"}, {"location", "0000:80:01.0"}, {"type", "rootPort"},
                                    {"secondaryBus", 0x81}, {"hotPlug", true}, {"pciIo", false}},
                               })}}}},
                     kEfiNotFound, nullptr}),
    [](const ::testing::TestParamInfo<EarlyEndCase>& info) { return std::string(info.param.name); });

// The caller owns the records: the runner's frees leave nothing behind, a
// caller that keeps them holds 48 bytes each, and a failed allocation
// releases what was built.
TEST(SlotInfoList, CallerOwnsEveryRecordAndNothingElseLeaks) {
  // No CPLD and no setting: the only allocations of the service are its records.
  json functions = json::array({
      RootPort("rp1", "0000:80:01.0", 0x81), Drive("ssd1", 0x81),
      RootPort("rp2", "0000:80:02.0", 0x82), Drive("ssd2", 0x82),
      RootPort("rp3", "0000:80:03.0", 0x83), Drive("ssd3", 0x83),
  });
  // The reference run stops just before the service. Its pool counters cover loading and the map
  // build, so any difference in the later runs belongs to the list call.
  json baseline = Scenario(functions);
  baseline["steps"] = json::array({"load", "PrepareNVMeBusToBaySlotMap"});
  host::Trace before = test::RunScenarioText(baseline.dump());

  host::Trace freed = test::RunScenarioText(Scenario(functions).dump());
  ASSERT_EQ(SlotStep(freed).status, kEfiSuccess);
  ASSERT_TRUE(SlotStep(freed).records.has_value());
  const size_t recordCount = SlotStep(freed).records->size();
  ASSERT_EQ(recordCount, 3u);
  // One allocation per record and no others. The fault loop below depends on this to aim at a
  // particular record.
  EXPECT_EQ(freed.pool.allocations, before.pool.allocations + recordCount);
  EXPECT_EQ(freed.pool.outstandingBytes, before.pool.outstandingBytes);

  json keep = Scenario(functions);
  // The object form of the step turns off the runner's frees. Three kept records should leave 3 *
  // 48 = 144 bytes more outstanding than the reference run.
  keep["steps"] = json::array({"load", "PrepareNVMeBusToBaySlotMap", {{"call", "GetPcieSsdSlotInfoList"}, {"free", false}}});
  host::Trace kept = test::RunScenarioText(keep.dump());
  EXPECT_EQ(kept.pool.outstandingBytes, before.pool.outstandingBytes + recordCount * kRecordSize);

  // Starts at 1 because the reference allocations come first: if they number n, the failures hit
  // n+1, n+2 and n+3. The first fails with nothing built yet, the last with two finished records
  // that the service must release itself, since the caller gets no list to free.
  for (uint64_t failing = 1; failing <= recordCount; ++failing) {
    SCOPED_TRACE(failing);
    json fail = Scenario(functions);
    fail["faults"] = {{"failAllocation", json::array({before.pool.allocations + failing})}};
    host::Trace failed = test::RunScenarioText(fail.dump());
    EXPECT_EQ(SlotStep(failed).status, kEfiOutOfResources);
    EXPECT_FALSE(SlotStep(failed).records.has_value());
    // Equality with the reference run shows that the partly built list was freed, and also that
    // nothing belonging to the map build was freed along with it.
    EXPECT_EQ(failed.pool.outstandingBytes, before.pool.outstandingBytes);
  }
}

}  // namespace
