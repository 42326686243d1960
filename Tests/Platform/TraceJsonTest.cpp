// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The --json trace of a hand-made run: every section in its documented shape.
#include <gtest/gtest.h>

#include "HostRun.h"
#include "TraceJson.h"

namespace {

using nlohmann::json;

// UEFI status codes set the top bit for errors and leave it clear for warnings, so 14 with that
// bit is EFI_NOT_FOUND, while a plain 1 is a warning. The trace must turn each value into its
// name.
constexpr uint64_t kNotFound = 0x800000000000000EULL;
constexpr uint64_t kDeviceError = 0x8000000000000007ULL;
constexpr uint64_t kWarnUnknownGlyph = 1;

// A slot record whose byte i holds i + 1 (Next, bytes 0x20..0x27, included).
host::SlotRecord NumberedRecord(std::optional<size_t> next) {
  host::SlotRecord record;
  for (size_t i = 0; i < record.bytes.size(); i++) {
    // The bytes run from 0x01 to 0x30, so a field read one byte off its place gives a different
    // value.
    record.bytes[i] = static_cast<uint8_t>(i + 1);
  }
  // The link is kept beside the bytes as an index. The hex text expected below shows zeros at
  // 0x20..0x27 although this loop filled them.
  record.next = next;
  return record;
}

host::Trace HandMadeTrace() {
  host::Trace trace;
  host::CallRecord load{"load", 0};
  load.counters = {7, 1, 2, 3, 0, 90};
  host::CallRecord map{"GetNVMeBaySlotMap", kWarnUnknownGlyph};
  // Bus numbers come out in decimal: 0x81 as 129 and 0x42 as 66. The second drive port has an
  // empty name, which must become null and not an empty string.
  map.map = host::MapSnapshot{{{1, 0x81, "rp8", 2, 3}, {0, 0x42, "", 4, 5}}, {{0x82, "usp"}}, {{0x81, "rp8"}}};
  host::CallRecord list{"GetPcieSsdSlotInfoList", 0};
  list.records = std::vector<host::SlotRecord>{NumberedRecord(1), NumberedRecord(std::nullopt)};
  // The last step gives only a name and a status, so its counters stay zero and its optional map
  // and records stay unset.
  trace.steps = {load, map, list, {"ConfigureMaxPayloadSize", kNotFound}};
  trace.ipmi = {{0x30, 0, 0xD5, {0x0A, 0x54, 0xFF}, {0x00, 0xC1}, kDeviceError, 1}};
  // The flag and the step number that end each entry have no key in the expected JSON. The offsets
  // and values do, in decimal: 0x54 is 84, and 0x00A80040 is 11010112.
  trace.configWrites = {{"rp8", 0x54, 4, 0x00000040, 0x00A80040, 0x00A80040, true, 1},
                        {"usp", 0xF60, 4, 0x10000002, 0x10000000, 0x10000000, false, 1}};
  host::CallRecord inListener{"GetNVMeBaySlotMap", 0};
  // A snapshot that is present but empty must still give a map object with three empty lists,
  // unlike a step without a snapshot, which has no map key.
  inListener.map = host::MapSnapshot{};
  trace.events = {{"gNvmeTessaroBaySlotDataCompletedGuid", "DD83A556-2A38-41F2-9D3E-EDE32A2C695B", 1, {inListener}}};
  trace.asserts = {{"Feature/OskanSetBayAndSlotDxe/OskanSetBayAndSlotDxe.cpp", 42, "Map != NULL", 2}};
  // Three of these levels have a name in the trace; 0x2 does not and must come out as eight hex
  // digits, 0x00000002.
  trace.log = {{0x40, "Enter x\n", 0}, {0x80000000, "failed\n", 1}, {0x1, "init\n", 1}, {0x2, "warn\n", 1}};
  trace.pool = {12, 11, 64};
  // These totals are deliberately not the sum of the steps' counters (100 config reads against 7),
  // so the check below shows that they are written as given.
  trace.counters = {100, 3, 40, 20, 1, 512};
  return trace;
}

TEST(TraceJson, WritesEverySectionInItsShape) {
  json trace = host::TraceToJson(host::Scenario{}, HandMadeTrace());

  ASSERT_EQ(trace["steps"].size(), 4u);
  EXPECT_EQ(trace["steps"][0],
            json::parse(R"({ "call": "load", "status": "EFI_SUCCESS",
                             "counters": { "configReads": 7, "configWrites": 1, "ioReads": 2, "ioWrites": 3,
                                           "ipmiExchanges": 0, "logBytes": 90 } })"));
  EXPECT_EQ(trace["steps"][1]["status"], "EFI_WARN_UNKNOWN_GLYPH");
  EXPECT_EQ(trace["steps"][1]["map"],
            json::parse(R"({ "drivePorts": [ { "segment": 1, "bus": 129, "port": "rp8", "bay": 2, "slot": 3 },
                                             { "segment": 0, "bus": 66, "port": null, "bay": 4, "slot": 5 } ],
                             "switchLinkPorts": [ { "bus": 130, "port": "usp" } ],
                             "rootPorts": [ { "bus": 129, "port": "rp8" } ] })"));
  // contains() is used because operator[] on a non-const json object would add the missing key as
  // null.
  EXPECT_FALSE(trace["steps"][1].contains("records"));
  EXPECT_EQ(trace["steps"][3]["status"], "EFI_NOT_FOUND");
  EXPECT_EQ(trace["steps"][3]["counters"]["configReads"], 0);
  EXPECT_FALSE(trace["steps"][3].contains("map"));

  const json& records = trace["steps"][2]["records"];
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["next"], 1);
  EXPECT_TRUE(records[1]["next"].is_null());
  EXPECT_EQ(records[0]["hex"],
            "01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f 20 "
            "00 00 00 00 00 00 00 00 29 2a 2b 2c 2d 2e 2f 30");
  // Byte i holds i + 1: each field reads its own offset, little-endian.
  const std::map<std::string, uint64_t> fields = {
      {"SlotType", 0x06}, {"SlotDataBusWidth", 0x07}, {"CurrentUsage", 0x08}, {"SlotLength", 0x09},
      {"SlotID", 0x0B0A}, {"SlotCharacteristics1", 0x0C}, {"SlotCharacteristics2", 0x0D},
      {"SegmentGroupNum", 0x0F0E}, {"BusNum", 0x10}, {"SlotInformation", 0x19}, {"SlotPitch", 0x1C1B},
      {"BayId", 0x29}};
  // For example, SlotID is expected as 0x0B0A, from byte 9 holding 0x0A and byte 10 holding 0x0B.
  // BayId is 0x29, the first byte after Next.
  for (const auto& [name, value] : fields) {
    EXPECT_EQ(records[0][name], value) << name;
  }
  // The two extra keys are next and hex, so a field added to the output must also be added to the
  // table above.
  EXPECT_EQ(records[0].size(), fields.size() + 2);

  EXPECT_EQ(trace["ipmi"], json::parse(R"([ { "netFn": 48, "lun": 0, "command": 213, "request": "0a 54 ff",
                                              "status": "EFI_DEVICE_ERROR", "response": "00 c1", "step": 1 } ])"));
  EXPECT_EQ(trace["configWrites"],
            json::parse(R"([ { "port": "rp8", "offset": 84, "width": 4, "before": 64, "value": 11010112, "after": 11010112 },
                             { "port": "usp", "offset": 3936, "width": 4, "before": 268435458, "value": 268435456,
                               "after": 268435456 } ])"));
  EXPECT_EQ(trace["events"],
            json::parse(R"([ { "event": "gNvmeTessaroBaySlotDataCompletedGuid", "guid": "DD83A556-2A38-41F2-9D3E-EDE32A2C695B",
                               "step": 1, "listenerCalls": [ { "call": "GetNVMeBaySlotMap", "status": "EFI_SUCCESS",
                               "counters": { "configReads": 0, "configWrites": 0, "ioReads": 0, "ioWrites": 0,
                                             "ipmiExchanges": 0, "logBytes": 0 },
                               "map": { "drivePorts": [], "switchLinkPorts": [], "rootPorts": [] } } ] } ])"));
  EXPECT_EQ(trace["asserts"], json::parse(R"([ { "file": "Feature/OskanSetBayAndSlotDxe/OskanSetBayAndSlotDxe.cpp",
                                                 "expression": "Map != NULL", "step": 2 } ])"));
  EXPECT_EQ(trace["log"], json::parse(R"([ { "level": "INFO", "text": "Enter x\n" }, { "level": "ERROR", "text": "failed\n" },
                                           { "level": "INIT", "text": "init\n" }, { "level": "0x00000002", "text": "warn\n" } ])"));
  EXPECT_EQ(trace["pool"], json::parse(R"({ "allocations": 12, "frees": 11, "outstandingBytes": 64 })"));
  EXPECT_EQ(trace["counters"], json::parse(R"({ "configReads": 100, "configWrites": 3, "ioReads": 40, "ioWrites": 20,
                                                "ipmiExchanges": 1, "logBytes": 512 })"));
  // The eight sections are those read above, so this also proves that no faults key is present.
  EXPECT_EQ(trace.size(), 8u);
}

TEST(TraceJson, EmptyRunKeepsEverySection) {
  json trace = host::TraceToJson(host::Scenario{}, host::Trace{});
  // A missing section would read as null here and fail is_array(), so absent and empty are told
  // apart.
  for (const char* list : {"steps", "ipmi", "configWrites", "events", "asserts", "log"}) {
    EXPECT_TRUE(trace[list].is_array() && trace[list].empty()) << list;
  }
  EXPECT_EQ(trace["pool"]["outstandingBytes"], 0);
}

// The faults section stands only in the trace of a scenario with
// faults.failCalls, one object per entry in the scenario's order.
TEST(TraceJson, FaultsOnlyWhenTheScenarioAsksForThem) {
  host::Trace trace;
  EXPECT_FALSE(host::TraceToJson(host::Scenario{}, trace).contains("faults"));
  // The scenario is the same default one in both calls, so the entries in the trace make the
  // section appear. A call with zero hits is still listed.
  trace.faults = {{"Pci.Read", 2}, {"IoRead8", 0}};
  EXPECT_EQ(host::TraceToJson(host::Scenario{}, trace)["faults"],
            json::parse(R"([ { "call": "Pci.Read", "hits": 2 }, { "call": "IoRead8", "hits": 0 } ])"));
}

}  // namespace
