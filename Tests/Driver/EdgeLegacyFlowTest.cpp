// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Service 1 on the two legacy ways, end to end: the drive list made from the
// map (feature 0x36 set) or taken from the platform (no map), one 0x35 request
// per connector with valid drives, one 0x37 question per drive, and the
// Physical Slot Numbers from the BMC's answers, all while the switch is
// unlocked.
#include "EdgeBoard.h"

namespace {

using edge::json;
using edge::kError;
using edge::kInfo;

using Lines = std::vector<std::pair<uint64_t, std::string>>;

// BMC answers: bus 0x10 -> (3, 7), 0x11 -> (6, 2), 3 -> (1, 9), 4 unknown -> (0, 0).
json WithAnswers(json scenario) {
  scenario["bmc"]["storageMapping"] = {{"0x10", {{"bay", 3}, {"slot", 7}}},
                                       {"0x11", {{"bay", 6}, {"slot", 2}}},
                                       {"3", {{"bay", 1}, {"slot", 9}}}};
  return scenario;
}

// Four drive ports: r0 and r1 from the direct-connect table, dspA and dspB
// from the switch table, whose bays and slots the BMC contradicts.
json MapBoard() {
  json scenario = edge::Board(json::array({edge::DirectEntry(0, 0, 0), edge::DirectEntry(1, 0, 1)}),
                              json::array({edge::SwitchEntry(2, 0), edge::SwitchEntry(2, 1)}));
  scenario["dsf"] = {{"features", {54}}};
  return WithAnswers(scenario);
}

// The platform's list: connector 0x85 (type 1) with dspA, an invalid entry
// and dspB; connector 2 (type 2) with r0 and r1; connector 7 with only an
// invalid entry.
json PlatformList() {
  return json::parse(R"({ "connectors": [
      { "connectorNum": "0x85", "connectorType": 1, "entries": [
          { "bus": 3, "port": "dspA", "dspSlotNum": 4 }, { "bus": 9, "valid": 0 }, { "bus": 4, "port": "dspB" } ] },
      { "connectorNum": 2, "connectorType": 2, "entries": [
          { "bus": "0x10", "port": "r0", "dspSlotNum": 7 }, { "bus": "0x11", "port": "r1" } ] },
      { "connectorNum": 7, "entries": [ { "bus": "0x20", "valid": 0 } ] } ] })");
}

const std::vector<std::pair<std::string, uint32_t>> kAnsweredInMapOrder = {
    {"r0", 0x0E7}, {"r1", 0x1C2}, {"dspA", 0x0A9}, {"dspB", 0x080}};

std::vector<host::Bytes> OneConnector(uint8_t connectorByte, const std::vector<uint8_t>& buses) {
  std::vector<host::Bytes> requests = {edge::DriveMapQueryRequest(connectorByte, buses)};
  for (uint8_t bus : buses) requests.push_back(edge::StorageMappingRequest(bus));
  return requests;
}

const std::string kMapPath = "Non-Tessaro backplane detected, send old Set Drive Map Query (0x35) IPMI command\n";
const std::string kHelperReturned =
    "SetPcieSsdBayAndSlotNumbersToBrovik: SetPcieSsdBayAndSlotNumbersToBrovikHelper returned with Status = ";

// Lines of the map list's one connector (number 0, type 1) with these
// entries, of which the first `invalidLeading` are not valid.
Lines MapConnectorLines(const std::vector<uint8_t>& buses, size_t invalidLeading = 0) {
  const std::string entries = std::to_string(buses.size());
  const std::string valid = std::to_string(buses.size() - invalidLeading);
  Lines lines = {{kInfo, kMapPath}, {kInfo, "PopulateActiveNvmeList Enter\n"}, {kInfo, "PopulateActiveNvmeList Exit\n"},
                 {kInfo, "EntriesPerConnector = " + entries + " \n"}, {kInfo, "ConnectorCount = 1 \n"}};
  for (size_t i = 0; i < buses.size(); ++i) {
    lines.insert(lines.end(), {{kInfo, std::string("ValidEntry status = ") + (i < invalidLeading ? "0" : "1") + " \n"},
                               {kInfo, "Busnum = " + std::to_string(buses[i]) + " \n"}});
  }
  lines.insert(lines.end(), {{kInfo, "DspCount = " + valid + " \n"},
                             {kInfo, "BusCount = " + entries + " \n"},
                             {kInfo, "ConnectorNum = 0 \n"},
                             {kInfo, "ConnectorType = 1 \n"},
                             {kInfo, "Enter SetBayAndSlotToBrovik\n"}});
  for (size_t i = invalidLeading; i < buses.size(); ++i) {
    lines.emplace_back(kInfo, "SetBayAndSlotToBrovik: Bus " + std::to_string(buses[i]) + ", DspSlotNum 0\n");
  }
  lines.insert(lines.end(), {{kInfo, "Index = " + valid + " \n"},
                             {kInfo, "SkipEntryCount = 0 \n"},
                             {kInfo, " Exit SetBayAndSlotToBrovik\n"}});
  return lines;
}

Lines Concat(Lines first, const Lines& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

const Lines kMapAnswers = {{kInfo, "GetBayAndSlotIdFromBrovik: BayID = 3, SlotID = 7\n"},
                           {kInfo, "GetBayAndSlotIdFromBrovik: BayID = 6, SlotID = 2\n"},
                           {kInfo, "GetBayAndSlotIdFromBrovik: BayID = 1, SlotID = 9\n"},
                           {kInfo, "GetBayAndSlotIdFromBrovik: BayID = 0, SlotID = 0\n"},
                           {kInfo, "Enter OverridePhysicalSlotId\n"}};

// Every 0x37 fails without an answer: bay 0, slot 0 for each drive.
Lines EveryGetFailed() {
  Lines lines;
  for (int i = 0; i < 4; ++i) {
    lines.insert(lines.end(),
                 {{kInfo, "GetBayAndSlotIdFromBrovik: IpmiCmdGetSystemStorageMapping Failed with Status Device Error\n"},
                  {kInfo, "GetBayAndSlotIdFromBrovik: BayID = 0, SlotID = 0\n"}});
  }
  lines.insert(lines.end(),
               {{kError, "SetPcieSsdBayAndSlotNumbersToBrovik: IpmiCmdGetDriveMappingQuery returned error with Status = "
                         "Device Error\n"},
                {kInfo, "Enter OverridePhysicalSlotId\n"},
                {kInfo, kHelperReturned + "Device Error\n"}});
  return lines;
}

const Lines kPlatformListLines = {
    {kInfo, "DriveCountCpuDirect = 6 \n"},
    {kInfo, "EntriesPerConnector = 3 \n"}, {kInfo, "ConnectorCount = 3 \n"},
    {kInfo, "ValidEntry status = 1 \n"}, {kInfo, "Busnum = 3 \n"},
    {kInfo, "ValidEntry status = 0 \n"}, {kInfo, "Busnum = 9 \n"},
    {kInfo, "ValidEntry status = 1 \n"}, {kInfo, "Busnum = 4 \n"},
    {kInfo, "DspCount = 2 \n"}, {kInfo, "BusCount = 3 \n"}, {kInfo, "ConnectorNum = 133 \n"}, {kInfo, "ConnectorType = 1 \n"},
    {kInfo, "SetBayAndSlotToBrovik: Bus 3, DspSlotNum 4\n"}, {kInfo, "SetBayAndSlotToBrovik: Bus 4, DspSlotNum 0\n"},
    {kInfo, "Index = 2 \n"}, {kInfo, "SkipEntryCount = 0 \n"},
    {kInfo, "GetBayAndSlotIdFromBrovik: BayID = 1, SlotID = 9\n"}, {kInfo, "GetBayAndSlotIdFromBrovik: BayID = 0, SlotID = 0\n"},
    {kInfo, "Enter OverridePhysicalSlotId\n"},
    {kInfo, "EntriesPerConnector = 2 \n"}, {kInfo, "ConnectorCount = 3 \n"},
    {kInfo, "DspCount = 2 \n"}, {kInfo, "BusCount = 5 \n"}, {kInfo, "ConnectorNum = 2 \n"}, {kInfo, "ConnectorType = 2 \n"},
    {kInfo, "SetBayAndSlotToBrovik: Bus 16, DspSlotNum 7\n"}, {kInfo, "SetBayAndSlotToBrovik: Bus 17, DspSlotNum 0\n"},
    {kInfo, "GetBayAndSlotIdFromBrovik: BayID = 3, SlotID = 7\n"}, {kInfo, "GetBayAndSlotIdFromBrovik: BayID = 6, SlotID = 2\n"},
    {kInfo, "Enter OverridePhysicalSlotId\n"},
    {kInfo, "EntriesPerConnector = 1 \n"}, {kInfo, "ConnectorCount = 3 \n"},
    {kInfo, "ValidEntry status = 0 \n"}, {kInfo, "Busnum = 32 \n"},
    {kInfo, "No DSP's for Connector 7 \n"}};

std::vector<host::Bytes> PlatformListRequests() {
  std::vector<host::Bytes> requests = OneConnector(0x85, {3, 4});
  const std::vector<host::Bytes> second = OneConnector(0x02, {0x10, 0x11});
  requests.insert(requests.end(), second.begin(), second.end());
  return requests;
}

const std::vector<std::pair<std::string, uint32_t>> kPlatformListSlotNumbers = {
    {"dspA", 0x0A9}, {"dspB", 0x080}, {"r0", 0x0E7}, {"r1", 0x1C2}};

struct LegacyCase {
  const char* name;
  json scenario;
  std::vector<host::Bytes> requests;
  std::vector<std::pair<std::string, uint32_t>> slotNumbers;  // in write order
  Lines lines;                                                // between unlock and lock, in order
  std::string listenerStatus;
  std::vector<std::string> absent = {};  // line beginnings never logged
};

void PrintTo(const LegacyCase& c, std::ostream* os) { *os << c.name; }

class EdgeLegacyFlow : public ::testing::TestWithParam<LegacyCase> {};

TEST_P(EdgeLegacyFlow, AsksPerConnectorAndWritesTheAnsweredSlotNumbersWhileUnlocked) {
  const LegacyCase& c = GetParam();
  const host::Trace trace = test::RunScenarioText(c.scenario.dump());
  ASSERT_EQ(trace.steps.size(), 2u);
  EXPECT_EQ(host::StatusName(trace.steps[1].status), "EFI_SUCCESS");
  edge::ExpectEvents(trace, c.listenerStatus);

  EXPECT_EQ(edge::Requests(trace), c.requests);
  EXPECT_EQ(edge::SlotNumberWrites(trace), c.slotNumbers);

  Lines order = {{kInfo, edge::kUnlocked}};
  order.insert(order.end(), c.lines.begin(), c.lines.end());
  order.emplace_back(kInfo, edge::kLocked);
  edge::ExpectLogInOrder(trace, order);
  for (const auto& line : trace.log) {
    for (const auto& text : c.absent) EXPECT_FALSE(line.text.starts_with(text)) << line.text;
  }
}

json Patched(json scenario, const json& patch) {
  scenario.merge_patch(patch);
  return scenario;
}

const json kPlatformOnly = {{"dpiNvme", {{"busSequence", PlatformList()}}}};

// The platform's list on a board whose map build finds no drive port (the
// only direct entry has no bay, and there is no switch table).
json NoDrivePortBoard(const json& features) {
  json scenario = Patched(WithAnswers(edge::Board(json::array({edge::DirectEntry(0, 0xFF, 0)}), nullptr)), kPlatformOnly);
  scenario["dsf"] = {{"features", features}};
  return scenario;
}

json NoPortTablesWithList(const json& list) {
  json scenario = MapBoard();
  scenario["dpiNvme"]["busSequence"] = list;
  scenario.erase("dpiPci2");
  return scenario;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, EdgeLegacyFlow,
    ::testing::Values(
        LegacyCase{"MapList", MapBoard(), OneConnector(0x80, {0x10, 0x11, 3, 4}), kAnsweredInMapOrder,
                   Concat(Concat(MapConnectorLines({0x10, 0x11, 3, 4}), kMapAnswers),
                          {{kInfo, kHelperReturned + "Success\n"}}),
                   "EFI_SUCCESS"},
        // The hook passes slot numbers through unchanged.
        LegacyCase{"MapListSettingEnabled", Patched(MapBoard(), {{"settings", {{"ESISSDSettingCust1", "Enabled"}}}}),
                   OneConnector(0x80, {0x10, 0x11, 3, 4}), kAnsweredInMapOrder,
                   Concat(MapConnectorLines({0x10, 0x11, 3, 4}), kMapAnswers), "EFI_SUCCESS"},
        // The connector walk takes the entries as the swizzle left them.
        LegacyCase{"MapListReversed", Patched(MapBoard(), {{"dpiNvme", {{"swizzle", "reverse"}}}}),
                   OneConnector(0x80, {4, 3, 0x11, 0x10}),
                   {{"dspB", 0x080}, {"dspA", 0x0A9}, {"r1", 0x1C2}, {"r0", 0x0E7}},
                   MapConnectorLines({4, 3, 0x11, 0x10}), "EFI_SUCCESS"},
        // An entry the swizzle made invalid is neither sent nor written.
        LegacyCase{"MapListFirstInvalidated", Patched(MapBoard(), {{"dpiNvme", {{"swizzle", "invalidateFirst"}}}}),
                   OneConnector(0x80, {0x11, 3, 4}), {{"r1", 0x1C2}, {"dspA", 0x0A9}, {"dspB", 0x080}},
                   MapConnectorLines({0x10, 0x11, 3, 4}, 1), "EFI_SUCCESS", {"Skip the invalid entries"}},
        // A failed 0x35 is logged twice and the questions are still asked.
        LegacyCase{"MapListSetFails", Patched(MapBoard(), {{"bmc", {{"failExchanges", {1}}}}}),
                   OneConnector(0x80, {0x10, 0x11, 3, 4}), kAnsweredInMapOrder,
                   Concat({{kInfo, "SetBayAndSlotToBrovik: IpmiCmdSetDriveMappingQuery Failed with Status Device Error\n"},
                           {kInfo, " Exit SetBayAndSlotToBrovik\n"},
                           {kError, "SetPcieSsdBayAndSlotNumbersToBrovik: IpmiCmdSetDriveMappingQuery returned error with "
                                    "Status = Device Error\n"}},
                          Concat(kMapAnswers, {{kInfo, kHelperReturned + "Success\n"}})),
                   "EFI_SUCCESS"},
        // Every 0x37 fails: every port gets bay 0, slot 0; the call still succeeds.
        LegacyCase{"MapListEveryGetFails", Patched(MapBoard(), {{"bmc", {{"failExchanges", {2, 3, 4, 5}}}}}),
                   OneConnector(0x80, {0x10, 0x11, 3, 4}),
                   {{"r0", 0x080}, {"r1", 0x080}, {"dspA", 0x080}, {"dspB", 0x080}},
                   Concat(MapConnectorLines({0x10, 0x11, 3, 4}), EveryGetFailed()), "EFI_SUCCESS"},
        // Without a map the platform's list is sent, whatever the feature flag says.
        LegacyCase{"NoPortTables", NoPortTablesWithList(PlatformList()),
                   PlatformListRequests(), kPlatformListSlotNumbers, kPlatformListLines, "EFI_UNSUPPORTED",
                   {kHelperReturned, "Bay Slot info received", "Non-Tessaro", "Skip the invalid entries"}},
        LegacyCase{"NoDrivePortFeatureClear",
                   NoDrivePortBoard(json::array()),
                   PlatformListRequests(), kPlatformListSlotNumbers,
                   Concat({{kInfo, "PrepareNVMeBusToBaySlotMap: Invalid PciNvmePort value 0 \n"}}, kPlatformListLines),
                   "EFI_UNSUPPORTED", {kHelperReturned, "Bay Slot info received", "Tessaro support"}},
        LegacyCase{"NoDrivePortFeatureSet",
                   NoDrivePortBoard({54}),
                   PlatformListRequests(), kPlatformListSlotNumbers,
                   Concat({{kInfo, "PrepareNVMeBusToBaySlotMap: Invalid PciNvmePort value 0 \n"}}, kPlatformListLines),
                   "EFI_UNSUPPORTED",
                   {kHelperReturned, "Bay Slot info received", "Non-Tessaro"}},
        // A drive without a port is asked for, and no port is written for it.
        LegacyCase{"PlatformListDriveWithoutPort", NoPortTablesWithList(json::parse(R"({ "connectors": [
                       { "connectorNum": 3, "entries": [ { "bus": "0x30" }, { "bus": 3, "port": "dspA" } ] } ] })")),
                   OneConnector(0x03, {0x30, 3}), {{"dspA", 0x0A9}},
                   {{kInfo, "DriveCountCpuDirect = 2 \n"},
                    {kInfo, "ConnectorNum = 3 \n"},
                    {kInfo, "ConnectorType = 0 \n"},
                    {kInfo, "SetBayAndSlotToBrovik: Bus 48, DspSlotNum 0\n"},
                    {kInfo, "SetBayAndSlotToBrovik: Bus 3, DspSlotNum 0\n"},
                    {kInfo, "GetBayAndSlotIdFromBrovik: BayID = 0, SlotID = 0\n"},
                    {kInfo, "GetBayAndSlotIdFromBrovik: BayID = 1, SlotID = 9\n"},
                    {kInfo, "Enter OverridePhysicalSlotId\n"}},
                   "EFI_UNSUPPORTED"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
