// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Service 1 as another driver calls it: which way the drives reach the BMC,
// that the switch ports are unlocked before and locked after the send, the
// data-available event at the end, and what each failure leaves behind.
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "FlowTestBoard.h"
#include "HostPlatform.h"
#include "ScenarioLoader.h"

namespace {

using flowtest::json;
using flowtest::kError;
using flowtest::kInfo;
using flowtest::kInit;

// Log texts are compared whole, level included, so the blank before a line break and the spelling
// of each word here have to match what the driver prints. A reworded driver message must be
// changed here too.
const std::string kEnter = "Enter OskanSetBayAndSlotDxe: SetPcieSsdBayAndSlotNumbersToBrovik \n";
const std::string kExit = "Exit OskanSetBayAndSlotDxe: SetPcieSsdBayAndSlotNumbersToBrovik\n";
const std::string kUnlocked = "PLX at Bus 0x1 is set unlocked now\n";
const std::string kLocked = "PLX at Bus 0x1 is set locked now. \n";
const std::string kMapReceived = "Bay Slot info received from Tessaro (DpiPci2) sucessfully\n";
const std::string kSlotBusMapPath = "Tessaro support detected, send new Set Drive Slot Bus Map (0x54) IPMI command\n";
const std::string kLegacyMapPath =
    "Non-Tessaro backplane detected, send old Set Drive Map Query (0x35) IPMI command\n";
const std::string kSignalling =
    "SetPcieSsdBayAndSlotNumbersToBrovik: Calling EfiNamedEventSignal gNvmeLegacyBaySlotDataAvailableGuid "
    "6D1BA782-F557-49E4-ACA8-FAD5425891E9\n";
// The completion event comes from the map build, the other one from the end of service 1. A first
// call therefore yields both in this order, and a repeated call yields only the second.
const std::string kCompleted = "gNvmeTessaroBaySlotDataCompletedGuid";
const std::string kAvailable = "gNvmeLegacyBaySlotDataAvailableGuid";

// One exchange as (sub-command, its key byte): the bay of a 0x54, the
// connector byte of a 0x35, the bus of a 0x37.
using Exchange = std::pair<int, int>;

// Reduces the recorded IPMI traffic to pairs that a test can list in one line. Order and
// repetitions are kept, so comparing with an expected vector also checks how many messages went
// out and in which sequence.
std::vector<Exchange> Exchanges(const host::Trace& trace) {
  std::vector<Exchange> exchanges;
  for (const auto& ipmi : trace.ipmi) {
    // A request too short to hold a sub-command gives -1 instead of a read past its end. No
    // expected pair contains -1, so such a request makes the comparison fail visibly.
    const int sub = ipmi.request.size() > 1 ? ipmi.request[1] : -1;
    // In a 0x37 request the bus is byte 6; for the other sub-commands the byte of interest is byte
    // 8. A 0x37 for bus 5 thus becomes (0x37, 5), and a 0x54 for bay 2 becomes (0x54, 2).
    const size_t key = sub == 0x37 ? 6 : 8;
    exchanges.emplace_back(sub, key < ipmi.request.size() ? ipmi.request[key] : -1);
  }
  return exchanges;
}

// Names in the order of signalling, with duplicates kept, so that a missing, extra or swapped
// event changes the result.
std::vector<std::string> EventNames(const host::Trace& trace) {
  std::vector<std::string> names;
  for (const auto& event : trace.events) {
    names.push_back(event.event);
  }
  return names;
}

// Picks the lines of one step with their levels. This keeps the lines logged while loading, which
// is step 0, out of a check that lists everything the service call in step 1 may print.
std::vector<std::pair<uint64_t, std::string>> StepLog(const host::Trace& trace, size_t step) {
  std::vector<std::pair<uint64_t, std::string>> lines;
  for (const auto& line : trace.log) {
    if (line.step == step) {
      lines.emplace_back(line.level, line.text);
    }
  }
  return lines;
}

// Applies a JSON merge patch to the flow board: objects merge member by member, arrays are
// replaced as a whole, and a null value removes the member. A patch of dpiPci2 to null therefore
// takes that protocol's section off the board, and an empty functions array empties the PCI bus.
json Patched(const json& patch) {
  json scenario = flowtest::Board();
  scenario.merge_patch(patch);
  return scenario;
}

// ---------------------------------------------------------------------------
// The three ways to the BMC.

struct PathCase {
  const char* name;
  json patch;
  std::string featureLine;                                  // before the unlock; "" when not asked
  // Only what differs between the paths belongs here. The test itself adds the common lines before
  // and after, so a case must not repeat the unlock, lock or signalling lines.
  std::vector<std::pair<uint64_t, std::string>> pathLines;  // between the unlock and the lock, in order
  std::vector<Exchange> exchanges;
  std::map<std::string, uint32_t> slotNumbers;  // port -> Physical Slot Number written
  // Decides whether the line about the received map must appear exactly once or not at all.
  bool viaMap;
};

// GoogleTest finds this overload by argument lookup and prints the case name in its messages;
// without it the parameter would be shown as raw bytes.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class FlowPathTest : public ::testing::TestWithParam<PathCase> {};

// Checks one path from two independent records: the configuration writes show what happened to the
// hardware and in which order, and the log shows the order of the stages. Neither alone proves
// that the sending lies between the unlock and the lock.
TEST_P(FlowPathTest, UnlocksSendsLocksAndSignalsInThatOrder) {
  const PathCase& c = GetParam();
  const host::Trace trace = flowtest::Run(Patched(c.patch));

  EXPECT_EQ(flowtest::StatusOf(trace, 1), "EFI_SUCCESS");
  EXPECT_EQ(Exchanges(trace), c.exchanges);

  // The switch is unlocked, then locked, with its other bits kept.
  const auto lockWrites = flowtest::WritesAt(trace, flowtest::kLockRegister);
  // Must stop the test when the count is wrong, because the following lines index both elements.
  ASSERT_EQ(lockWrites.size(), 2u);
  EXPECT_EQ(lockWrites[0].port, "usp");
  // The unlock sets bit 30 and leaves the rest: 0x10000002 | 0x40000000 = 0x50000002. The lock
  // clears the same bit, which brings back 0x10000002.
  EXPECT_EQ(lockWrites[0].before, 0x10000002u);
  EXPECT_EQ(lockWrites[0].after, 0x50000002u);
  EXPECT_EQ(lockWrites[1].port, "usp");
  EXPECT_EQ(lockWrites[1].after, 0x10000002u);

  // Every slot number is written while the switch is unlocked.
  const size_t unlockAt = flowtest::WriteIndex(trace, flowtest::kLockRegister);
  // Starts one past the unlock; a search from the beginning would find the unlock write again.
  // Both results are positions in trace.configWrites, so they can be compared with the loop index
  // below.
  const size_t lockAt = flowtest::WriteIndex(trace, flowtest::kLockRegister, unlockAt + 1);
  std::map<std::string, uint32_t> slotNumbers;
  for (size_t i = 0; i < trace.configWrites.size(); ++i) {
    const auto& write = trace.configWrites[i];
    // Only full 32-bit writes count, since the shift below needs the whole register.
    if (write.offset == flowtest::kSlotCapabilities && write.width == 4) {
      EXPECT_GT(i, unlockAt) << write.port;
      EXPECT_LT(i, lockAt) << write.port;
      // The Physical Slot Number fills bits 31 to 19 of Slot Capabilities. A register value of
      // 0x06000000 shifted right by 19 gives 0xC0, the number expected for dsp0. If a port is
      // written more than once, the last value stays.
      slotNumbers[write.port] = write.after >> 19;
    }
  }
  // Comparing whole maps also catches a write to a port that should have been left alone, such as
  // rp1 when the platform's list is used.
  EXPECT_EQ(slotNumbers, c.slotNumbers);

  // Builds the expected sequence in the order of the flow: entry, the optional feature query,
  // unlock, start of the map build, the lines of the path, lock, signal, exit. The map build is
  // expected in each case, even where the board offers no map data, because the service tries it
  // before falling back to the platform's list.
  std::vector<std::pair<uint64_t, std::string>> order = {{kInfo, kEnter}};
  if (!c.featureLine.empty()) {
    order.emplace_back(kInfo, c.featureLine);
  }
  order.insert(order.end(), {{kInfo, kUnlocked}, {kInfo, "PrepareNVMeBusToBaySlotMap: Start\n"}});
  order.insert(order.end(), c.pathLines.begin(), c.pathLines.end());
  order.insert(order.end(), {{kInfo, kLocked}, {kInit, kSignalling}, {kInfo, kExit}});
  flowtest::ExpectLogInOrder(trace, order);

  EXPECT_EQ(flowtest::CountLog(trace, kMapReceived, kInfo), c.viaMap ? 1u : 0u);
  size_t featureLines = 0;
  // Counts by prefix, so the line is found whether it ends in 0x0 or 0x1, and a second query in
  // the same call would show.
  for (const auto& text : test::LogTexts(trace)) {
    featureLines += text.starts_with("DsfNoTessaroBaySlotSupport") ? 1 : 0;
  }
  EXPECT_EQ(featureLines, c.featureLine.empty() ? 0u : 1u) << "one query, only with the flags installed";
  EXPECT_EQ(EventNames(trace), (std::vector<std::string>{kCompleted, kAvailable}));
  for (const auto& event : trace.events) {
    EXPECT_EQ(event.step, 1u) << event.event;
  }
  // After the call only the driver's private record may still be allocated; a map list or message
  // buffer left behind would raise this figure.
  EXPECT_EQ(trace.pool.outstandingBytes, flowtest::kPrivateRecordBytes);
}

// Expected slot numbers by port when the drives come from the map. The next table lacks rp1: the
// platform's own list on this board covers just the two drives behind the switch.
const std::map<std::string, uint32_t> kAllDrivePorts = {{"rp1", 0x81}, {"dsp0", 0xC0}, {"dsp1", 0xC1}};
const std::map<std::string, uint32_t> kPlatformListPorts = {{"dsp0", 0xC0}, {"dsp1", 0xC1}};
// The 0x54 command goes out once for each bay, not for each drive: three drive ports are numbered,
// yet two messages are sent, for bays 0 and 2.
const std::vector<Exchange> kSlotBusMapExchanges = {{0x54, 0}, {0x54, 2}};
// The older commands send one 0x35 for the connector and then one 0x37 for each drive's bus, here
// buses 5, 3 and 4.
const std::vector<Exchange> kMapListExchanges = {{0x35, 0x80}, {0x37, 5}, {0x37, 3}, {0x37, 4}};
// A list with connector 1 and buses 3 and 4 gives one 0x35 with key 0x01, then a 0x37 for bus 3
// and one for bus 4.
const std::vector<Exchange> kPlatformListExchanges = {{0x35, 0x01}, {0x37, 3}, {0x37, 4}};
const std::string kHelperDone =
    "SetPcieSsdBayAndSlotNumbersToBrovik: SetPcieSsdBayAndSlotNumbersToBrovikHelper returned with Status = Success\n";

// The cases vary two inputs: whether the platform supplies a map, and whether the feature flags
// are absent, clear or set. With a map, absent and clear flags both lead to 0x54, while feature 54
// leads to 0x35 and 0x37 built from the map. Without a map the feature only adds its query line;
// the exchanges and slot numbers stay those of the platform's list.
INSTANTIATE_TEST_SUITE_P(
    Paths, FlowPathTest,
    ::testing::Values(
        PathCase{"MapWithoutFeatureFlags",
                 json::object(),
                 "",
                 {{kInfo, kMapReceived}, {kInfo, kSlotBusMapPath}, {kInfo, "Sending the IPMI command for bay = 2 \n"}},
                 kSlotBusMapExchanges,
                 kAllDrivePorts,
                 true},
        PathCase{"MapWithFeatureClear",
                 {{"dsf", {{"features", json::array()}}}},
                 "DsfNoTessaroBaySlotSupport = 0x0\n",
                 {{kInfo, kMapReceived},
                  {kInfo, kSlotBusMapPath},
                  {kInfo, "Sending the IPMI command for bay = 2 \n"}},
                 kSlotBusMapExchanges,
                 kAllDrivePorts,
                 true},
        PathCase{"MapWithFeatureSet",
                 {{"dsf", {{"features", {54}}}}},
                 "DsfNoTessaroBaySlotSupport = 0x1\n",
                 {{kInfo, kMapReceived},
                  {kInfo, kLegacyMapPath},
                  {kInfo, "Enter SetBayAndSlotToBrovik\n"},
                  {kInfo, kHelperDone}},
                 kMapListExchanges,
                 kAllDrivePorts,
                 true},
        PathCase{"NoMap",
                 {{"dpiPci2", nullptr}},
                 "",
                 {{kInfo, "DriveCountCpuDirect = 2 \n"}, {kInfo, "Enter SetBayAndSlotToBrovik\n"}},
                 kPlatformListExchanges,
                 kPlatformListPorts,
                 false},
        PathCase{"NoMapWithFeatureSet",
                 {{"dpiPci2", nullptr}, {"dsf", {{"features", {54}}}}},
                 "DsfNoTessaroBaySlotSupport = 0x1\n",
                 {{kInfo, "DriveCountCpuDirect = 2 \n"},
                  {kInfo, "Enter SetBayAndSlotToBrovik\n"}},
                 kPlatformListExchanges,
                 kPlatformListPorts,
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// What each failure does and leaves.

// Platform changes that a scenario cannot describe (a protocol installed with
// a NULL interface, a register that cannot be read, ...), made before the
// image is loaded.
using Prepare = std::function<void(host::HostPlatform&)>;

// Without a hook this is an ordinary run. With one, the run is spelled out by hand so that the
// hook can change a platform that already exists but has not yet executed a step.
host::Trace RunPrepared(const json& scenarioJson, const Prepare& prepare) {
  if (!prepare) {
    return flowtest::Run(scenarioJson);
  }
  host::Scenario scenario;
  std::string error;
  EXPECT_TRUE(host::LoadScenarioText(scenarioJson.dump(), scenario, error)) << error;
  host::HostPlatform platform(scenario);
  platform.SetImagePath(host::DefaultImagePath());
  // Keeps the platform that was active before, so that it can be put back once this run is over.
  host::HostPlatform* previous = platform.Activate();
  // Has to come after activation and before step 0, so that the loaded image meets the changed
  // protocols and tables from its first call.
  prepare(platform);
  for (size_t step = 0; step < scenario.steps.size(); ++step) {
    // The step number is set before the call, since the tests sort log lines, events and register
    // writes by it.
    platform.SetStep(step);
    platform.GetTrace().steps.push_back(platform.RunCall(scenario.steps[step]));
  }
  platform.FinishTrace();
  platform.UnloadImages();
  // The trace is moved out because the platform that owns it is destroyed on return. It is taken
  // last, after the steps have run and the images are unloaded.
  host::Trace trace = std::move(platform.GetTrace());
  host::HostPlatform::Restore(previous);
  return trace;
}

// An aggregate whose last members have defaults, so a case can stop after its events. New members
// belong at the end with a default, otherwise the positional initialisers below shift.
struct FailureCase {
  const char* name;
  json patch;
  std::string status;
  std::vector<std::pair<uint64_t, std::string>> lines;  // in order
  bool onlyThese;                                       // the call logs nothing else
  std::vector<Exchange> exchanges;
  // Two stands for an unlock and its lock, zero for a call that never wrote the switch register.
  // Only the number is checked here; the values are checked in the path test.
  size_t lockWrites;
  std::vector<std::string> events;
  // Matched as prefixes against the log of the whole run, loading included. The entry "PLX at Bus"
  // therefore rules out both the unlocked and the locked message.
  std::vector<std::string> absent = {};  // texts the run never logs
  Prepare prepare = nullptr;
  // No value means that the slot numbers are not checked. An empty map would be a real
  // expectation, namely that no port is numbered.
  std::optional<std::map<std::string, uint32_t>> slotNumbers = std::nullopt;  // port -> Physical Slot Number written
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FlowFailureTest : public ::testing::TestWithParam<FailureCase> {};

// Checks the status, log, traffic, register writes, events and pool after one failure. A case may
// fix the log of the call completely or only require some lines in order, which leaves room for
// unrelated output.
TEST_P(FlowFailureTest, IsLoggedAndLeavesOnlyThePrivateRecord) {
  const FailureCase& c = GetParam();
  const host::Trace trace = RunPrepared(Patched(c.patch), c.prepare);

  EXPECT_EQ(flowtest::StatusOf(trace, 1), c.status);
  if (c.onlyThese) {
    // Exact comparison of text, level, order and number, so any line added to such an early exit
    // breaks the case.
    EXPECT_EQ(StepLog(trace, 1), c.lines);
  } else {
    flowtest::ExpectLogInOrder(trace, c.lines);
  }
  for (const auto& line : trace.log) {
    for (const auto& text : c.absent) {
      EXPECT_FALSE(line.text.starts_with(text)) << line.text;
    }
  }
  EXPECT_EQ(Exchanges(trace), c.exchanges);
  EXPECT_EQ(flowtest::WritesAt(trace, flowtest::kLockRegister).size(), c.lockWrites);
  // Ties the status to the absence of side effects: this result is expected only when the service
  // gives up before the unlock, so not even a switch register may have been touched.
  if (c.status == "EFI_NOT_FOUND") {
    EXPECT_TRUE(trace.configWrites.empty()) << "a service that finds a required protocol missing writes nothing";
  }
  EXPECT_EQ(EventNames(trace), c.events);
  if (c.slotNumbers) {
    std::map<std::string, uint32_t> written;
    for (const auto& write : flowtest::WritesAt(trace, flowtest::kSlotCapabilities)) {
      // The same shift as in the path test, so both kinds of cases state slot numbers in the same
      // form.
      written[write.port] = write.after >> 19;
    }
    EXPECT_EQ(written, *c.slotNumbers);
  }
  EXPECT_EQ(trace.pool.outstandingBytes, flowtest::kPrivateRecordBytes);
}

// Installs Guid with a NULL interface on a handle of its own.
Prepare InstallNull(const EFI_GUID& guid) {
  // Captures the GUID by reference, and the hook runs long after this function has returned.
  // Callers must pass an object that lives that long, such as the global protocol GUIDs used
  // below; a temporary would dangle.
  return [&guid](host::HostPlatform& platform) {
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(platform.Database().Install(&handle, guid, nullptr), EFI_SUCCESS);
  };
}

// A DPI NVMe protocol that reports drives but hands out no list.
EFI_STATUS EFIAPI CountWithoutList(UINT8* driveCount, ACTIVE_NVME_LIST** list) {
  *driveCount = 3;
  *list = nullptr;
  // Success together with a count of 3 and a NULL list: a caller that looks only at the status or
  // the count would follow the NULL pointer.
  return EFI_SUCCESS;
}

// The initialiser is positional: only the fourth member has a function, the others are NULL. A
// case that installs this table must not lead the driver to call any of those.
DPI_NVME_PROTOCOL gCountWithoutList = {nullptr, nullptr, nullptr, CountWithoutList, nullptr, nullptr, nullptr, nullptr};

// The case using this hook also removes the board's own dpiNvme, so that a lookup of the GUID can
// find only this instance.
void InstallCountWithoutList(host::HostPlatform& platform) {
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(platform.Database().Install(&handle, gDpiNvmeProtocolGuid, &gCountWithoutList), EFI_SUCCESS);
}

// The upstream port's PCI I/O fails every read of the lock register.
EFI_PCI_IO_PROTOCOL_CONFIG gRealConfigRead = nullptr;

EFI_STATUS EFIAPI FailLockRegisterRead(EFI_PCI_IO_PROTOCOL* pciIo, EFI_PCI_IO_PROTOCOL_WIDTH width, UINT32 offset,
                                       UINTN count, VOID* buffer) {
  // Fails only an access that starts exactly at the lock register and leaves the buffer untouched.
  // Other offsets go to the saved function, so the switch is still recognised and the rest of the
  // flow runs as usual.
  if (offset == flowtest::kLockRegister) {
    return EFI_DEVICE_ERROR;
  }
  return gRealConfigRead(pciIo, width, offset, count, buffer);
}

void MakeLockRegisterUnreadable(host::HostPlatform& platform) {
  const auto& functions = platform.GetScenario().functions;
  for (size_t i = 0; i < functions.size(); ++i) {
    if (functions[i].name == "usp") {
      EFI_PCI_IO_PROTOCOL* pciIo = platform.PciIoOf(i);
      // The original pointer is saved before it is replaced. In the other order the replacement
      // would save itself and call itself without end.
      gRealConfigRead = pciIo->Pci.Read;
      pciIo->Pci.Read = FailLockRegisterRead;
      return;
    }
  }
  // Makes the test fail if the board no longer has a function of this name; otherwise the run
  // would go on with a readable register.
  ADD_FAILURE() << "no usp";
}

// HandleProtocol refuses the PCI I/O of the last handle in the buffer (an
// NVMe endpoint on the board).
EFI_HANDLE_PROTOCOL gRealHandleProtocol = nullptr;
EFI_HANDLE gRefusedHandle = nullptr;

EFI_STATUS EFIAPI RefuseLastPciIo(EFI_HANDLE handle, EFI_GUID* protocol, VOID** interface) {
  // Both the handle and the protocol must match, so other protocols on this handle and PCI I/O on
  // other handles are still answered normally.
  if (handle == gRefusedHandle && host::SameGuid(*protocol, gEfiPciIoProtocolGuid)) {
    return EFI_UNSUPPORTED;
  }
  return gRealHandleProtocol(handle, protocol, interface);
}

void RefuseLastPciIoHandle(host::HostPlatform& platform) {
  const auto handles = platform.Database().ByProtocol(gEfiPciIoProtocolGuid);
  ASSERT_FALSE(handles.empty());
  // Takes the last handle in database order at this moment. The case relies on the driver's handle
  // search returning the handles in the same order, with this one at the end.
  gRefusedHandle = handles.back();
  gRealHandleProtocol = platform.BootServices()->HandleProtocol;
  platform.BootServices()->HandleProtocol = RefuseLastPciIo;
}

// A required protocol is missing: one line after the entry, and nothing else.
const std::string kNoDpiNvme = "Couldnt locate DPI NVMe \n";
const std::string kNoTransport =
    "SetPcieSsdBayAndSlotNumbersToBrovik: Locate OskanIpmiTransport failed with error Status Not Found\n";

// Describes a call that ends at a missing requirement: exactly two log lines, no exchange, no lock
// write, no event. Passing a hook that installs a NULL interface demands the same outcome, so such
// an interface has to count as a missing protocol.
FailureCase NothingDone(const char* name, const json& patch, const std::string& line, Prepare prepare = nullptr) {
  return FailureCase{name, patch, "EFI_NOT_FOUND", {{kInfo, kEnter}, {kInfo, line}}, true, {}, 0, {}, {}, prepare};
}

// A transport installed with a NULL interface: every message builder refuses
// it before anything is allocated or sent, and the flow goes on. The legacy
// paths ask the BMC for nothing, so each drive port is numbered bay 0, slot 0.
const std::string kRefused = "Invalid Parameter\n";
// The lines come in pairs: the function that builds the message reports first, then its caller at
// error level. Both pairs are expected, which shows that the refused 0x35 does not keep the flow
// from trying the 0x37.
const std::vector<std::pair<uint64_t, std::string>> kLegacyRefused = {
    {kInfo, "SetBayAndSlotToBrovik: IpmiCmdSetDriveMappingQuery Failed with Status " + kRefused},
    {kError, "SetPcieSsdBayAndSlotNumbersToBrovik: IpmiCmdSetDriveMappingQuery returned error with Status = " + kRefused},
    {kInfo, "GetBayAndSlotIdFromBrovik: IpmiCmdGetSystemStorageMapping Failed with Status " + kRefused},
    {kError, "SetPcieSsdBayAndSlotNumbersToBrovik: IpmiCmdGetDriveMappingQuery returned error with Status = " + kRefused},
};
// As a register value this is 0x80 << 19 = 0x04000000, so the field is really written although no
// answer from the BMC exists.
constexpr uint32_t kBay0Slot0 = 0x80;

// Wraps the lines of one path in the common start and end. The absent text separates this case
// from a failed lookup: the transport is found, and only its use is refused.
FailureCase NullTransport(const char* name, const json& patch, std::vector<std::pair<uint64_t, std::string>> path,
                          std::map<std::string, uint32_t> slotNumbers) {
  std::vector<std::pair<uint64_t, std::string>> lines = {{kInfo, kEnter}, {kInfo, kUnlocked}};
  lines.insert(lines.end(), path.begin(), path.end());
  lines.insert(lines.end(), {{kInfo, kLocked}, {kInit, kSignalling}, {kInfo, kExit}});
  json withoutBmc = patch;
  // Removes the board's working transport from a copy of the patch, which leaves the NULL
  // interface as the only one to be found.
  withoutBmc["bmc"] = nullptr;
  return FailureCase{name,
                     withoutBmc,
                     "EFI_SUCCESS",
                     lines,
                     false,
                     {},
                     2,
                     {kCompleted, kAvailable},
                     {"SetPcieSsdBayAndSlotNumbersToBrovik: Locate OskanIpmiTransport"},
                     InstallNull(gOskanIpmiTransportProtocolGuid),
                     slotNumbers};
}

// Takes the first list by value and returns it extended, so that calls can be nested inside an
// initialiser, where one vector cannot be spliced into another.
std::vector<std::pair<uint64_t, std::string>> Then(std::vector<std::pair<uint64_t, std::string>> first,
                                                   const std::vector<std::pair<uint64_t, std::string>>& rest) {
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

// No map and no drives from the platform: nothing is sent, the rest runs.
FailureCase NoPlatformList(const char* name, const json& busSequence) {
  // Used for a drive count of zero and for a platform without a bus sequence. Both must end in the
  // same message and still lock the switch, signal the event and succeed.
  return FailureCase{name,
                     {{"dpiPci2", nullptr}, {"dpiNvme", {{"busSequence", busSequence}}}},
                     "EFI_SUCCESS",
                     {{kInfo, kUnlocked},
                      {kInfo, "Couldnt get GetNvmeBusSequence \n"},
                      {kInfo, kLocked},
                      {kInit, kSignalling}},
                     false,
                     {},
                     2,
                     {kCompleted, kAvailable}};
}

// The statuses follow one rule: a missing requirement gives EFI_NOT_FOUND before anything is
// touched, failures in unlocking, building, sending or locking are logged but still give
// EFI_SUCCESS, and only a failed final signal passes its own status on. Once the switch is
// unlocked, the lock must follow whatever happened in between, hence two lock writes even where
// nothing was sent.
INSTANTIATE_TEST_SUITE_P(
    Failures, FlowFailureTest,
    ::testing::Values(
        NothingDone("NoDpiNvme", {{"dpiNvme", nullptr}}, kNoDpiNvme),
        NothingDone("NoTransport", {{"bmc", nullptr}, {"dsf", {{"features", {54}}}}}, kNoTransport),
        FailureCase{"NoPciIoForUnlockOrLock",
                    json::parse(R"({ "pci": { "functions": [] }, "dpiPci2": null,
                                     "dpiNvme": { "busSequence": { "connectors": [
                                       { "connectorNum": 1, "entries": [ { "bus": 3 }, { "bus": 4 } ] } ] } } })"),
                    "EFI_SUCCESS",
                    {{kInfo, kEnter},
                     {kInfo, "Failed to unlock switch upstream port\n"},
                     {kInfo, "DriveCountCpuDirect = 2 \n"},
                     {kInfo, "Failed to lock switch upstream port\n"},
                     {kInit, kSignalling},
                     {kInfo, kExit}},
                    false,
                    kPlatformListExchanges,
                    0,
                    {kCompleted, kAvailable}},
        NoPlatformList("EmptyPlatformList", {{"driveCount", 0}}),
        NoPlatformList("FailedPlatformList", nullptr),
        FailureCase{"SwizzleFails",
                    {{"dsf", {{"features", {54}}}}, {"dpiNvme", {{"swizzle", {{"fail", "EFI_DEVICE_ERROR"}}}}}},
                    "EFI_SUCCESS",
                    {{kInfo, kUnlocked},
                     {kInfo, kLegacyMapPath},
                     {kError,
                      "SetPcieSsdBayAndSlotNumbersToBrovik: PopulateActiveNvmeList returned error with Status = "
                      "Device Error\n"},
                     {kInfo, kLocked},
                     {kInit, kSignalling}},
                    false,
                    {},
                    2,
                    {kCompleted, kAvailable}},
        FailureCase{"SlotBusMapSendFails",
                    {{"bmc", {{"failExchanges", {1, 2}}}}},
                    "EFI_SUCCESS",
                    {{kInfo, kUnlocked},
                     {kInfo, kSlotBusMapPath},
                     {kError,
                      "SetPcieSsdBayAndSlotNumbersToBrovik: IpmiCmdSetDriveBusSlotMapping returned error with Status "
                      "= Device Error\n"},
                     {kInfo, "Enter SetSlotNumUsingBaySlot\n"},
                     {kInfo, kLocked},
                     {kInit, kSignalling}},
                    false,
                    kSlotBusMapExchanges,
                    2,
                    {kCompleted, kAvailable}},
        // UefiLib asserts the failed installation, still removes the
        // interface (from no handle) and returns what the removal gives.
        FailureCase{"EventSignalFails",
                    {{"faults", {{"failEventSignal", {"gNvmeLegacyBaySlotDataAvailableGuid"}}}}},
                    "EFI_INVALID_PARAMETER",
                    {{kInfo, kLocked},
                     {kInit, kSignalling},
                     {kError, "\nASSERT_EFI_ERROR (Status = Out of Resources)\n"},
                     {kError, "\nASSERT_EFI_ERROR (Status = Invalid Parameter)\n"},
                     {kError,
                      "SetPcieSsdBayAndSlotNumbersToBrovik: ERROR Invalid Parameter from EfiNamedEventSignal "
                      "gNvmeLegacyBaySlotDataAvailableGuid 6D1BA782-F557-49E4-ACA8-FAD5425891E9\n"},
                     {kInfo, kExit}},
                    false,
                    kSlotBusMapExchanges,
                    2,
                    {kCompleted}},
        NothingDone("NullDpiNvme", {{"dpiNvme", nullptr}}, kNoDpiNvme, InstallNull(gDpiNvmeProtocolGuid)),
        NullTransport("NullTransport", json::object(),
                      {{kInfo, kSlotBusMapPath},
                       {kInfo, "SendBaySlotDataToBrovik: IpmiCmdSetDriveSlotBusMappingCommand Failed with Status " + kRefused},
                       {kInfo, "SendBaySlotDataToBrovik: IpmiCmdSetDriveSlotBusMappingCommand Failed with Status " + kRefused},
                       {kError, "SetPcieSsdBayAndSlotNumbersToBrovik: IpmiCmdSetDriveBusSlotMapping returned error with "
                                "Status = " + kRefused},
                       {kInfo, "Enter SetSlotNumUsingBaySlot\n"}},
                      kAllDrivePorts),
        NullTransport("NullTransportLegacyMap", {{"dsf", {{"features", {54}}}}},
                      Then({{kInfo, kLegacyMapPath}}, Then(kLegacyRefused, {{kInfo,
                           "SetPcieSsdBayAndSlotNumbersToBrovik: SetPcieSsdBayAndSlotNumbersToBrovikHelper returned "
                           "with Status = " + kRefused}})),
                      {{"rp1", kBay0Slot0}, {"dsp0", kBay0Slot0}, {"dsp1", kBay0Slot0}}),
        NullTransport("NullTransportNoMap", {{"dpiPci2", nullptr}},
                      Then({{kInfo, "DriveCountCpuDirect = 2 \n"}}, kLegacyRefused),
                      {{"dsp0", kBay0Slot0}, {"dsp1", kBay0Slot0}}),
        FailureCase{"NullFeatureFlags",
                    json::object(),
                    "EFI_SUCCESS",
                    {{kInfo, kEnter},
                     {kInfo, kUnlocked},
                     {kInfo, kMapReceived},
                     {kInfo, kSlotBusMapPath},
                     {kInfo, kLocked},
                     {kInit, kSignalling},
                     {kInfo, kExit}},
                    false,
                    kSlotBusMapExchanges,
                    2,
                    {kCompleted, kAvailable},
                    {"DsfNoTessaroBaySlotSupport"},
                    InstallNull(gDsfProtocolGuid)},
        FailureCase{"PlatformCountWithoutList",
                    {{"dpiPci2", nullptr}, {"dpiNvme", nullptr}},
                    "EFI_SUCCESS",
                    {{kInfo, kUnlocked},
                     {kError, "SetPcieSsdBayAndSlotNumbersToBrovik: GetNvmeBusSequence reported 3 drives without a list\n"},
                     {kInfo, kLocked},
                     {kInit, kSignalling}},
                    false,
                    {},
                    2,
                    {kCompleted, kAvailable},
                    {"DriveCountCpuDirect"},
                    InstallCountWithoutList},
        FailureCase{"LockRegisterUnreadable",
                    json::object(),
                    "EFI_SUCCESS",
                    {{kInfo, "Found Oskan switch at Bus 0x1\n"},
                     {kInfo, kSlotBusMapPath},
                     {kInfo, "Found Oskan switch at Bus 0x1\n"},
                     {kInit, kSignalling}},
                    false,
                    kSlotBusMapExchanges,
                    0,
                    {kCompleted, kAvailable},
                    {"PLX at Bus", "Failed to"},
                    MakeLockRegisterUnreadable},
        // The lock returns the status of the last handle's lookup: both
        // calls fail, with every switch written all the same.
        FailureCase{"LastPciIoHandleRefused",
                    json::object(),
                    "EFI_SUCCESS",
                    {{kInfo, kUnlocked},
                     {kInfo, "Failed to unlock switch upstream port\n"},
                     {kInfo, kSlotBusMapPath},
                     {kInfo, kLocked},
                     {kInfo, "Failed to lock switch upstream port\n"},
                     {kInit, kSignalling}},
                    false,
                    kSlotBusMapExchanges,
                    2,
                    {kCompleted, kAvailable},
                    {},
                    RefuseLastPciIoHandle,
                    kAllDrivePorts}),
    [](const auto& info) { return std::string(info.param.name); });

// A 0x54 send that fails still leaves every drive port with its slot number.
TEST(FlowSlotBusMap, SlotNumbersAreWrittenWhenTheSendFails) {
  // Both exchanges of the path fail, one for each bay, so no drive's number can depend on a
  // successful send.
  const host::Trace trace = flowtest::Run(Patched({{"bmc", {{"failExchanges", {1, 2}}}}}));
  std::set<std::string> ports;
  for (const auto& write : flowtest::WritesAt(trace, flowtest::kSlotCapabilities)) {
    ports.insert(write.port);
  }
  EXPECT_EQ(ports, (std::set<std::string>{"rp1", "dsp0", "dsp1"}));
}

// The list built from the map is released however far its building got: each
// of its four pool blocks in turn fails, nothing is sent, nothing leaks.
TEST(FlowLegacyMapList, FailedAllocationSendsNothingAndLeaksNothing) {
  // A first run that ends after the map is built counts the allocations made up to that point.
  // This gives the position of the list's first block without a fixed number that would change
  // with the driver.
  json probe = Patched({{"dsf", {{"features", {54}}}}});
  probe["steps"] = {"load", "GetNVMeBaySlotMap"};
  const host::Trace before = flowtest::Run(probe);
  // Also guards the use of the count: without a map the flow would take the other path, and the
  // positions below would mean different allocations.
  ASSERT_TRUE(before.steps.size() == 2 && before.steps[1].map.has_value()) << "the board builds a map";
  const uint64_t allocationsBeforeList = before.pool.allocations;

  // Allocations are numbered from 1, so if the first run counted 10, the failing ones here are 11
  // to 14. The bound has to match the number of blocks that the list is built from.
  for (uint64_t block = 1; block <= 4; ++block) {
    SCOPED_TRACE("list block " + std::to_string(block));
    const host::Trace trace = flowtest::Run(
        Patched({{"dsf", {{"features", {54}}}}, {"faults", {{"failAllocation", {allocationsBeforeList + block}}}}}));
    EXPECT_EQ(flowtest::StatusOf(trace, 1), "EFI_SUCCESS");
    EXPECT_EQ(flowtest::CountLog(trace,
                                 "SetPcieSsdBayAndSlotNumbersToBrovik: PopulateActiveNvmeList returned error with "
                                 "Status = Out of Resources\n",
                                 kError),
              1u);
    EXPECT_EQ(Exchanges(trace), std::vector<Exchange>{});
    // The failure happens while the switch is unlocked, so the lock write is still required.
    EXPECT_EQ(flowtest::WritesAt(trace, flowtest::kLockRegister).size(), 2u);
    // When the third block fails, for example, the first two must have been released by now, or
    // their bytes would be counted here.
    EXPECT_EQ(trace.pool.outstandingBytes, flowtest::kPrivateRecordBytes);
  }
}

// Every call repeats the whole publication; the map is built only once.
struct RepeatCase {
  const char* name;
  json patch;
  // The exchanges of a single call; the test doubles them for its two calls.
  std::vector<Exchange> perCall;
};

void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }

class FlowRepeatTest : public ::testing::TestWithParam<RepeatCase> {};

// Runs the service twice on one loaded image, so whatever the driver keeps between calls is reused
// by the second. Only the map may be kept; the sending, the lock sequence and the available event
// must happen again.
TEST_P(FlowRepeatTest, EachCallUnlocksSendsLocksAndSignals) {
  json scenario = Patched(GetParam().patch);
  scenario["steps"] = {"load", flowtest::kService, flowtest::kService};
  const host::Trace trace = flowtest::Run(scenario);

  EXPECT_EQ(flowtest::StatusOf(trace, 1), "EFI_SUCCESS");
  EXPECT_EQ(flowtest::StatusOf(trace, 2), "EFI_SUCCESS");

  std::vector<Exchange> twice = GetParam().perCall;
  twice.insert(twice.end(), GetParam().perCall.begin(), GetParam().perCall.end());
  EXPECT_EQ(Exchanges(trace), twice);

  std::vector<std::pair<size_t, bool>> lockStates;  // (step, unlocked after the write)
  for (const auto& write : flowtest::WritesAt(trace, flowtest::kLockRegister)) {
    // Reads the state from the value after the write: a set bit means unlocked. The expected list
    // alternates within each step, so a call that left the switch unlocked would show up.
    lockStates.emplace_back(write.step, (write.after & flowtest::kUnlockedBit) != 0);
  }
  EXPECT_EQ(lockStates, (std::vector<std::pair<size_t, bool>>{{1, true}, {1, false}, {2, true}, {2, false}}));

  std::vector<std::pair<std::string, size_t>> events;
  for (const auto& event : trace.events) {
    events.emplace_back(event.event, event.step);
  }
  // The completion event appears in step 1 only, which proves that the second call used the
  // existing map instead of building it again.
  EXPECT_EQ(events, (std::vector<std::pair<std::string, size_t>>{{kCompleted, 1}, {kAvailable, 1}, {kAvailable, 2}}));
  // Checked after two calls, so a list that is not released after each send would show here as
  // growth.
  EXPECT_EQ(trace.pool.outstandingBytes, flowtest::kPrivateRecordBytes);
}

// Covers both ways of sending from the map: directly with 0x54, and through the list that is built
// from the map for the older commands.
INSTANTIATE_TEST_SUITE_P(Repeat, FlowRepeatTest,
                         ::testing::Values(RepeatCase{"SlotBusMap", json::object(), kSlotBusMapExchanges},
                                           RepeatCase{"MapList", {{"dsf", {{"features", {54}}}}}, kMapListExchanges}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
