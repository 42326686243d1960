// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// One fault of each kind of faults.failCalls, on a board where the driver
// makes that call: the trace shows that the fault was reached, and the run
// shows what the driver makes of the failure. Among them the mends that only
// a failing call can show: no register write computed from a failed read
// (Physical Slot Number, max payload, slot type), and a port-information
// call that succeeds without a record.
#include <fstream>
#include <functional>
#include <sstream>

#include "FlowTestBoard.h"
#include "HostUefi.h"

namespace {

using flowtest::json;
using flowtest::kError;
using flowtest::kInfo;

// The PCI Express capability sits at 0x40 in these functions' config space and Device Control is 8
// bytes into it, so the accesses to watch are at 0x48.
constexpr uint32_t kDeviceControl = 0x40 + 0x08;
// These four are byte offsets into a slot record and one value found there; the checks read
// records as raw bytes, so a change of the record layout has to be repeated here.
constexpr size_t kSlotType = 0x05;
constexpr size_t kSlotDataBusWidth = 0x06;
constexpr size_t kSlotInformation = 0x18;
constexpr uint8_t kE3FormFactor = 0xC6;

// The flow board with every platform protocol, an E3.S backplane for the
// switch's bay 2, and all five services after the load.
json Board() {
  // Keys assigned below replace the flow board's entries of the same name as a whole; they are not
  // merged with what was there.
  json board = flowtest::Board();
  // The feature protocol is installed with no feature set, so a case can make its lookup or its
  // query fail, and cases that need feature 54 patch it in.
  board["dsf"] = {{"features", json::array()}};
  board["settings"] = {{"ESISSDSettingCust1", "Enabled"}};
  // Both switch drives sit in bay 2, at slots 0 and 1, so the second backplane decides the slot
  // type of both records.
  board["cpld"] = {{"backplanes", {{{"bpId", "0x125"}, {"bays", {0}}}, {{"bpId", "0x325"}, {"bays", {2}}}}}};
  // The order matters: the step constants below index this list, and the map getter and slot list
  // run after service 1 has already caused the map build.
  board["steps"] = {"load", flowtest::kService, "GetNVMeBaySlotMap", "GetPcieSsdSlotInfoList",
                    "ConfigureMaxPayloadSize"};
  return board;
}

// Positions in the steps array of Board(). The load is step 0, so the first service call is step
// 1.
constexpr size_t kLoad = 0;
constexpr size_t kSet = 1;
constexpr size_t kGetMap = 2;
constexpr size_t kSlotList = 3;

// One fault and its expected effect. The test merges the patch, adds the fault, runs the board and
// makes the checks common to all cases before it calls check.
struct ReachCase {
  const char* name;
  json patch;  // merged over the board
  json fault;  // one faults.failCalls entry
  // Receives the finished trace of all five steps, even where the load failed and the later calls
  // had no protocol to use.
  std::function<void(const host::Trace&)> check;
};

// GoogleTest finds this by argument lookup and prints the case name; without it a failing case
// would be shown as a dump of the struct's bytes.
void PrintTo(const ReachCase& c, std::ostream* os) { *os << c.name; }

// The level is part of the match and defaults to info, so a check for an error line has to pass
// kError or it looks for the wrong line.
bool Logged(const host::Trace& trace, const std::string& text, uint64_t level = kInfo) {
  return flowtest::CountLog(trace, text, level) != 0;
}

// Keeps the order of the writes and any repeats, so comparing with a list also proves that each
// named port was written once and in that sequence.
std::vector<std::string> Ports(const std::vector<host::ConfigWrite>& writes) {
  std::vector<std::string> ports;
  for (const auto& write : writes) {
    ports.push_back(write.port);
  }
  return ports;
}

// Reads the map from the GetNVMeBaySlotMap step. Without that step or without a map the result is
// empty, so a comparison fails instead of reading past the end.
std::vector<std::string> MapPorts(const host::Trace& trace) {
  std::vector<std::string> ports;
  if (trace.steps.size() > kGetMap && trace.steps[kGetMap].map.has_value()) {
    for (const auto& port : trace.steps[kGetMap].map->drivePorts) {
      ports.push_back(port.port);
    }
  }
  return ports;
}

// Returns a reference into the trace, which must outlive it. The static empty vector gives the
// fallback something lasting to refer to, and callers check the size before they index.
const std::vector<host::SlotRecord>& Records(const host::Trace& trace) {
  static const std::vector<host::SlotRecord> kNone;
  return trace.steps.size() > kSlotList && trace.steps[kSlotList].records ? *trace.steps[kSlotList].records : kNone;
}

// A run without a fault writes the lock register twice on the switch, once to unlock and once to
// lock. A count of 1 therefore means one half was lost, and 0 that both were.
size_t LockWritesOn(const host::Trace& trace, const std::string& port) {
  size_t count = 0;
  for (const auto& write : flowtest::WritesAt(trace, flowtest::kLockRegister)) {
    count += write.port == port ? 1 : 0;
  }
  return count;
}

// Map order: the directly attached port comes before the switch's downstream ports.
const std::vector<std::string> kAllDrivePorts = {"rp1", "dsp0", "dsp1"};

class FaultReachTest : public ::testing::TestWithParam<ReachCase> {};

TEST_P(FaultReachTest, TheFaultIsReachedAndHandled) {
  const ReachCase& c = GetParam();
  json scenario = Board();
  scenario.merge_patch(c.patch);
  scenario["faults"] = {{"failCalls", {c.fault}}};
  const host::Trace trace = flowtest::Run(scenario);
  // A failed load does not end the run: the four service calls still follow, so five steps are
  // expected in every case.
  ASSERT_EQ(trace.steps.size(), 5u);
  ASSERT_EQ(trace.faults.size(), 1u);
  // Without this a case could pass only because the driver had stopped making the call, and its
  // checks would prove nothing about the failure.
  EXPECT_GE(trace.faults[0].hits, 1u) << "the fault was never reached";
  // The message is built only when the expectation fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(trace.errors.empty()) << trace.errors.front().text;
  // After a good load only the private record may stay allocated, whatever failed later. The two
  // cases whose load fails check for zero bytes themselves.
  if (trace.steps[kLoad].status == EFI_SUCCESS) {
    EXPECT_EQ(trace.pool.outstandingBytes, flowtest::kPrivateRecordBytes);
  }
  c.check(trace);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, FaultReachTest,
    ::testing::Values(
        ReachCase{"AllocatePool", json::object(), {{"call", "AllocatePool"}, {"nth", 1}},
                  [](const host::Trace& trace) {
                    EXPECT_EQ(flowtest::StatusOf(trace, kLoad), "EFI_OUT_OF_RESOURCES");
                    EXPECT_EQ(flowtest::StatusOf(trace, kSet), "EFI_NOT_FOUND");
                    EXPECT_EQ(trace.pool.outstandingBytes, 0u);
                  }},
        ReachCase{"HandleProtocol", json::object(),
                  {{"call", "HandleProtocol"}, {"guid", "gEfiPciIoProtocolGuid"}, {"port", "usp"}, {"nth", 1}},
                  [](const host::Trace& trace) {
                    // The unlock scan passes the switch over; the lock finds it.
                    EXPECT_EQ(LockWritesOn(trace, "usp"), 1u);
                    EXPECT_FALSE(Logged(trace, "PLX at Bus 0x1 is set unlocked now\n"));
                  }},
        ReachCase{"LocateHandleBuffer", json::object(),
                  {{"call", "LocateHandleBuffer"}, {"guid", "gEfiPciIoProtocolGuid"}, {"nth", 1}},
                  [](const host::Trace& trace) {
                    EXPECT_TRUE(Logged(trace, "Failed to unlock switch upstream port\n"));
                    EXPECT_EQ(LockWritesOn(trace, "usp"), 1u);
                    EXPECT_EQ(flowtest::StatusOf(trace, kSet), "EFI_SUCCESS");
                  }},
        // A search that succeeds with no handle is no handle: the unlock
        // scan finds nothing to unlock, the switch walk records no port.
        ReachCase{"LocateHandleBufferWithNoHandle", json::object(),
                  {{"call", "LocateHandleBuffer"}, {"guid", "gEfiPciIoProtocolGuid"}, {"nth", 1},
                   {"status", "EFI_SUCCESS"}},
                  [](const host::Trace& trace) {
                    EXPECT_TRUE(Logged(trace, "Failed to unlock switch upstream port\n"));
                    EXPECT_EQ(LockWritesOn(trace, "usp"), 1u);
                    EXPECT_EQ(flowtest::StatusOf(trace, kSet), "EFI_SUCCESS");
                  }},
        // The direct walk's device-path lookup finds no handle: rp1 takes no
        // record, the switch drives keep theirs.
        ReachCase{"DirectLookupWithNoHandle", json::object(),
                  {{"call", "LocateHandleBuffer"}, {"guid", "gEfiPciIoProtocolGuid"}, {"nth", 2},
                   {"status", "EFI_SUCCESS"}},
                  [](const host::Trace& trace) {
                    EXPECT_EQ(MapPorts(trace), (std::vector<std::string>{"dsp0", "dsp1"}));
                    EXPECT_EQ(flowtest::StatusOf(trace, kGetMap), "EFI_SUCCESS");
                  }},
        // The switch walk finds no handle: no switch drive, the direct one stays.
        ReachCase{"SwitchWalkWithNoHandle", json::object(),
                  {{"call", "LocateHandleBuffer"}, {"guid", "gEfiPciIoProtocolGuid"}, {"nth", 3},
                   {"status", "EFI_SUCCESS"}},
                  [](const host::Trace& trace) {
                    EXPECT_EQ(MapPorts(trace), (std::vector<std::string>{"rp1"}));
                    EXPECT_EQ(flowtest::StatusOf(trace, kGetMap), "EFI_SUCCESS");
                  }},
        ReachCase{"LocateProtocol", {{"dsf", {{"features", {54}}}}},
                  {{"call", "LocateProtocol"}, {"guid", "gDsfProtocolGuid"}},
                  [](const host::Trace& trace) {
                    EXPECT_TRUE(Logged(trace, "Tessaro support detected, send new Set Drive Slot Bus Map (0x54) IPMI "
                                              "command\n"));
                    EXPECT_FALSE(Logged(trace, "DsfNoTessaroBaySlotSupport = 0x1\n"));
                  }},
        ReachCase{"LocateDevicePath", json::object(), {{"call", "LocateDevicePath"}},
                  [](const host::Trace& trace) {
                    EXPECT_TRUE(Logged(trace, "Fail to call LocateDevicePath, return error status Not Found \n"));
                    EXPECT_EQ(MapPorts(trace), std::vector<std::string>{"rp1"});
                  }},
        ReachCase{"InstallMultipleProtocolInterfaces", json::object(), {{"call", "InstallMultipleProtocolInterfaces"}},
                  [](const host::Trace& trace) {
                    EXPECT_EQ(flowtest::StatusOf(trace, kLoad), "EFI_DEVICE_ERROR");
                    EXPECT_EQ(trace.pool.outstandingBytes, 0u);
                  }},
        ReachCase{"InstallProtocolInterface", json::object(),
                  {{"call", "InstallProtocolInterface"}, {"guid", "gNvmeTessaroBaySlotDataCompletedGuid"}},
                  [](const host::Trace& trace) {
                    EXPECT_TRUE(Logged(trace,
                                       "PrepareNVMeBusToBaySlotMap: ERROR Invalid Parameter from EfiNamedEventSignal "
                                       "gNvmeTessaroBaySlotDataCompletedGuid DD83A556-2A38-41F2-9D3E-EDE32A2C695B\n",
                                       kError));
                    ASSERT_EQ(trace.events.size(), 1u);
                    EXPECT_EQ(trace.events[0].event, "gNvmeLegacyBaySlotDataAvailableGuid");
                    EXPECT_EQ(MapPorts(trace), kAllDrivePorts) << "the map is published all the same";
                  }},
        ReachCase{"UninstallProtocolInterface", json::object(),
                  {{"call", "UninstallProtocolInterface"}, {"guid", "gNvmeLegacyBaySlotDataAvailableGuid"}},
                  [](const host::Trace& trace) {
                    EXPECT_EQ(flowtest::StatusOf(trace, kSet), "EFI_ACCESS_DENIED");
                    EXPECT_TRUE(Logged(trace,
                                       "SetPcieSsdBayAndSlotNumbersToBrovik: ERROR Access Denied from "
                                       "EfiNamedEventSignal gNvmeLegacyBaySlotDataAvailableGuid "
                                       "6D1BA782-F557-49E4-ACA8-FAD5425891E9\n",
                                       kError));
                  }},
        // The Physical Slot Number is not written from a Slot Capabilities
        // read that failed. The map build reads rp1's hot-plug bit there
        // twice (direct walk, switch walk); the third read is the update's.
        ReachCase{"PciReadOfSlotCapabilities", json::object(),
                  {{"call", "Pci.Read"}, {"port", "rp1"}, {"offset", flowtest::kSlotCapabilities}, {"nth", 3}},
                  [](const host::Trace& trace) {
                    EXPECT_EQ(MapPorts(trace), kAllDrivePorts) << "rp1 is in the map";
                    EXPECT_EQ(Ports(flowtest::WritesAt(trace, flowtest::kSlotCapabilities)),
                              (std::vector<std::string>{"dsp0", "dsp1"}));
                  }},
        // Nor Max_Payload_Size from a Device Control read that failed.
        ReachCase{"PciReadOfDeviceControl", json::object(),
                  {{"call", "Pci.Read"}, {"port", "dsp1"}, {"offset", kDeviceControl}},
                  [](const host::Trace& trace) {
                    EXPECT_EQ(Ports(flowtest::WritesAt(trace, kDeviceControl)),
                              (std::vector<std::string>{"rp1", "dsp0", "rp0"}));
                  }},
        // Nor the slot type and width from a Link Capabilities read that
        // failed: that record keeps its zeros.
        ReachCase{"PciReadOfLinkCapabilities", json::object(),
                  {{"call", "Pci.Read"}, {"port", "dsp0"}, {"offset", 0x40 + 0x0C}},
                  [](const host::Trace& trace) {
                    EXPECT_TRUE(Logged(trace, "GetSsdSlotType: PciIo->Pci.Read failed with error Status Device Error\n"));
                    ASSERT_EQ(Records(trace).size(), 2u);
                    const auto& failed = Records(trace)[0].bytes;
                    EXPECT_EQ(failed[kSlotType], 0u);
                    EXPECT_EQ(failed[kSlotDataBusWidth], 0u);
                    EXPECT_EQ(failed[kSlotInformation], 0u);
                    EXPECT_EQ(Records(trace)[1].bytes[kSlotType], kE3FormFactor);
                  }},
        ReachCase{"PciWrite", json::object(),
                  {{"call", "Pci.Write"}, {"port", "dsp0"}, {"offset", flowtest::kSlotCapabilities}},
                  [](const host::Trace& trace) {
                    EXPECT_EQ(MapPorts(trace), kAllDrivePorts);
                    EXPECT_EQ(Ports(flowtest::WritesAt(trace, flowtest::kSlotCapabilities)),
                              (std::vector<std::string>{"rp1", "dsp1"}));
                  }},
        // A switch whose location cannot be had is looked for at 0000:00:00.0,
        // where nothing answers: it is neither unlocked nor locked.
        ReachCase{"GetLocation", json::object(), {{"call", "GetLocation"}, {"port", "usp"}},
                  [](const host::Trace& trace) {
                    EXPECT_EQ(flowtest::CountLog(trace, "Found Oskan switch at Bus 0x0\n", kInfo), 2u);
                    EXPECT_EQ(LockWritesOn(trace, "usp"), 0u);
                  }},
        ReachCase{"EcamRead", json::object(), {{"call", "EcamRead"}, {"port", "usp"}, {"offset", "0x19"}},
                  [](const host::Trace& trace) {
                    EXPECT_EQ(flowtest::CountLog(trace, "Found Oskan switch at Bus 0x1\n", kInfo), 2u);
                    EXPECT_EQ(LockWritesOn(trace, "usp"), 0u) << "secondary bus 0xFF has no downstream port";
                  }},
        ReachCase{"GetDirectPortEntry", json::object(), {{"call", "GetDirectPortEntry"}, {"countOnly", true}},
                  [](const host::Trace& trace) {
                    EXPECT_TRUE(Logged(trace, "PrepareNVMeBusToBaySlotMap: No Direct Connect slots found \n"));
                    EXPECT_EQ(MapPorts(trace), (std::vector<std::string>{"dsp0", "dsp1"}));
                  }},
        ReachCase{"GetSwitchPortEntry", json::object(), {{"call", "GetSwitchPortEntry"}, {"index", 0}},
                  [](const host::Trace& trace) {
                    // dsp0 finds entry 0 refused and takes entry 1; dsp1 finds none left.
                    ASSERT_TRUE(trace.steps[kGetMap].map.has_value());
                    const auto& ports = trace.steps[kGetMap].map->drivePorts;
                    ASSERT_EQ(ports.size(), 2u);
                    EXPECT_EQ(ports[1].port, "dsp0");
                    EXPECT_EQ(ports[1].slot, 1u);
                  }},
        // A call that succeeds without a record is a success: each walk logs
        // its two vendor ports (the switch walk and the slot list: four
        // lines), and then passes none over.
        ReachCase{"GetDpiPortInfoWithoutARecord", {{"dpiNvme", {{"portInfo", 1}}}},
                  {{"call", "GetDpiPortInfo"}, {"nullRecord", true}},
                  [](const host::Trace& trace) {
                    EXPECT_EQ(flowtest::CountLog(trace, "Entered  work around loop\n", kInfo), 4u);
                    EXPECT_FALSE(Logged(trace, "Reached 2 DS count, no skip rest\n"));
                    EXPECT_EQ(MapPorts(trace), kAllDrivePorts);
                    EXPECT_EQ(Records(trace).size(), 2u);
                  }},
        // A transport found with a NULL interface: the flow goes on, every
        // builder refuses the transport, nothing reaches the BMC.
        ReachCase{"LocateProtocolWithoutAnInterface", json::object(),
                  {{"call", "LocateProtocol"}, {"guid", "gOskanIpmiTransportProtocolGuid"}, {"nullInterface", true}},
                  [](const host::Trace& trace) {
                    EXPECT_EQ(flowtest::StatusOf(trace, kSet), "EFI_SUCCESS");
                    EXPECT_TRUE(trace.ipmi.empty());
                    EXPECT_EQ(Ports(flowtest::WritesAt(trace, flowtest::kSlotCapabilities)), kAllDrivePorts);
                    EXPECT_EQ(LockWritesOn(trace, "usp"), 2u);
                    EXPECT_EQ(trace.events.size(), 2u);
                  }},
        ReachCase{"GetNvmeBusSequence", {{"dpiPci2", nullptr}}, {{"call", "GetNvmeBusSequence"}},
                  [](const host::Trace& trace) {
                    EXPECT_TRUE(Logged(trace, "Couldnt get GetNvmeBusSequence \n"));
                    EXPECT_TRUE(trace.ipmi.empty());
                  }},
        ReachCase{"SwizzleNvmeEntries", {{"dsf", {{"features", {54}}}}}, {{"call", "SwizzleNvmeEntries"}},
                  [](const host::Trace& trace) {
                    EXPECT_TRUE(Logged(trace,
                                       "SetPcieSsdBayAndSlotNumbersToBrovik: PopulateActiveNvmeList returned error "
                                       "with Status = Device Error\n",
                                       kError));
                    EXPECT_TRUE(trace.ipmi.empty());
                  }},
        ReachCase{"IsFeatureSet", {{"dsf", {{"features", {54}}}}}, {{"call", "IsFeatureSet"}},
                  [](const host::Trace& trace) {
                    EXPECT_TRUE(Logged(trace, "DsfNoTessaroBaySlotSupport = 0x0\n"));
                    EXPECT_TRUE(Logged(trace, "Tessaro support detected, send new Set Drive Slot Bus Map (0x54) IPMI "
                                              "command\n"));
                  }},
        // The setting is read as not enabled; the hook would have kept the
        // slot numbers anyway.
        ReachCase{"GetSettingValue", json::object(), {{"call", "GetSettingValue"}},
                  [](const host::Trace& trace) {
                    ASSERT_EQ(Records(trace).size(), 2u);
                    EXPECT_EQ(Records(trace)[0].bytes[0x09], 0u);
                    EXPECT_EQ(Records(trace)[1].bytes[0x09], 1u);
                  }},
        ReachCase{"SendIpmiCommand", json::object(), {{"call", "SendIpmiCommand"}, {"nth", 1}},
                  [](const host::Trace& trace) {
                    EXPECT_TRUE(Logged(trace,
                                       "SendBaySlotDataToBrovik: IpmiCmdSetDriveSlotBusMappingCommand Failed with "
                                       "Status Device Error\n"));
                    ASSERT_EQ(trace.ipmi.size(), 2u);
                    EXPECT_EQ(trace.ipmi[0].status, EFI_DEVICE_ERROR);
                    EXPECT_EQ(trace.ipmi[1].status, EFI_SUCCESS);
                  }},
        // The second backplane's payload type reads 0xFF: bay 2 is no E3.S bay.
        ReachCase{"IoRead8", json::object(), {{"call", "IoRead8"}, {"ioPort", "0x904"}, {"cpldAddress", "0x1C42"}},
                  [](const host::Trace& trace) {
                    EXPECT_TRUE(Logged(trace, "ERROR: Unknown PayloadType '0xFF', skip it.\n", kError));
                    ASSERT_EQ(Records(trace).size(), 2u);
                    EXPECT_NE(Records(trace)[0].bytes[kSlotType], kE3FormFactor);
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// One failed CPLD read on the harnesses' E3.S board: the BP ID byte of the
// E3.S backplane reads 0xFF in the first decode that reads it, one that tests
// a bay of the other backplane. Every later decode reads the byte again, so
// no record changes.
TEST(FaultReachCpld, OneFailedReadStaysInItsDecode) {
  std::ifstream file(std::string(OSKAN_SOURCE_DIR) + "/Tests/Fuzz/FuzzBoard.json");
  std::stringstream text;
  text << file.rdbuf();
  json board = json::parse(text.str(), nullptr, true, true);
  board["steps"] = {"load", "GetNVMeBaySlotMap", "GetPcieSsdSlotInfoList"};
  const host::Trace clean = flowtest::Run(board);
  board["faults"] = {{"failCalls", {{{"call", "IoRead8"}, {"cpldAddress", "0x1C46"}, {"nth", 1}}}}};
  const host::Trace failed = flowtest::Run(board);

  ASSERT_EQ(failed.faults.size(), 1u);
  EXPECT_EQ(failed.faults[0].hits, 1u);
  ASSERT_TRUE(clean.steps[2].records.has_value() && failed.steps[2].records.has_value());
  ASSERT_EQ(failed.steps[2].records->size(), clean.steps[2].records->size());
  size_t e3Records = 0;
  for (size_t i = 0; i < clean.steps[2].records->size(); ++i) {
    EXPECT_EQ((*failed.steps[2].records)[i].bytes, (*clean.steps[2].records)[i].bytes) << "record " << i;
    e3Records += (*clean.steps[2].records)[i].bytes[kSlotType] == kE3FormFactor ? 1 : 0;
  }
  EXPECT_EQ(e3Records, 2u) << "the board's two E3.S bays";
  EXPECT_EQ(flowtest::CountLog(failed, "IsE3Backplane: Drive BP ID = 3FF , BayID = 1\n", kInfo), 0u);
}

}  // namespace
