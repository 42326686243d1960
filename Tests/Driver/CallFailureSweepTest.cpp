// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Every kind of call the driver image makes into the platform, failed one at
// a time on four reference boards. A clean run of each board notes every call
// with the service running and where in the driver it was made: the source
// line of the call and the chain of the driver's functions above it, named
// from the image's debug information. Then one run per call fails just that
// call (faults.failCalls with its kind and number), and must give what a
// failure in its context gives: the statuses, the map and the slot records
// handed out, the requests sent, the registers written, the events, and the
// pool holding only the private record. A context without a rule fails the
// test.
//
// Whatever the context, no register may be written from a read that failed
// (a watch on every PCI I/O instance), a write changes only the bits the
// driver owns, and nothing reaches the platform's error list.
//
// MdePkg's device-path text conversion does not survive a failed
// allocation (a debug build asserts first), so those runs guard their calls
// as the simulator does: each must die with the faulting frame inside that
// conversion, MdePkg's code alone between it and the driver's call, or end
// with an assertion in it and nothing but debug text changed.
//
// One test per board and kind of call, so that ctest runs them side by side.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "HostPlatform.h"
#include "HostRun.h"
#include "ImageSymbols.h"
#include "ScenarioLoader.h"

namespace {

using nlohmann::json;
using host::PlatformCall;

const std::vector<std::string> kSteps = {"load", "SetPcieSsdBayAndSlotNumbersToBrovik", "GetNVMeBaySlotMap",
                                         "GetPcieSsdSlotInfoList", "ConfigureMaxPayloadSize"};
constexpr size_t kLoad = 0;
constexpr size_t kSet = 1;
constexpr size_t kGetMap = 2;
constexpr size_t kSlotList = 3;
constexpr size_t kMaxPayload = 4;

constexpr uint64_t kPrivateRecordBytes = 0x40;
constexpr uint32_t kLockRegister = 0xF60;
constexpr uint8_t kUnknownBayOrSlot = 0xFE;
constexpr uint8_t kSlotLengthOther = 1;

// Slot-record fields by offset.
constexpr size_t kSlotType = 0x05;
constexpr size_t kSlotDataBusWidth = 0x06;
constexpr size_t kCurrentUsage = 0x07;
constexpr size_t kSlotLength = 0x08;
constexpr size_t kSlotId = 0x09;
constexpr size_t kBusNum = 0x0F;
constexpr size_t kSlotInformation = 0x18;
constexpr size_t kSlotPitch = 0x1A;
constexpr size_t kBayId = 0x28;

const std::set<size_t> kE3Fields = {kSlotType, kSlotLength, kSlotPitch, kSlotPitch + 1};
const std::set<size_t> kPlaceFields = {kBayId, kSlotId, kSlotId + 1, kSlotLength, kSlotType, kSlotPitch, kSlotPitch + 1};
const std::set<size_t> kLinkFields = {kSlotType, kSlotDataBusWidth, kSlotInformation, kSlotPitch, kSlotPitch + 1};
const std::set<size_t> kSecondaryBusFields = {kBusNum, kCurrentUsage, kBayId, kSlotId, kSlotId + 1, kSlotLength,
                                              kSlotType, kSlotPitch, kSlotPitch + 1};
const std::set<size_t> kUsageFields = {kCurrentUsage};

//
// The boards.
//

std::string FileText(const std::string& path) {
  std::ifstream file(std::string(OSKAN_SOURCE_DIR) + "/" + path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

struct Board {
  const char* name;
  const char* file;    // the board the change is merged over
  const char* change;  // JSON merge patch (null removes a key)
};

const Board kBoards[] = {
    {"Default", "Scenarios/default.json", R"({})"},
    {"LegacyPath", "Scenarios/default.json", R"({ "dsf": { "features": [54] } })"},
    {"NoMap", "Scenarios/default.json", R"({ "dpiPci2": null })"},
    // Direct-connect ports, a platform switch to lock and an E3.S backplane,
    // with the feature flags and the setting installed, so that their calls
    // are made too.
    {"E3SwitchBoard", "Tests/Fuzz/FuzzBoard.json",
     R"({ "dsf": { "features": [] }, "settings": { "ESISSDSettingCust1": "Enabled" } })"},
};

json BoardJson(const Board& board) {
  json scenario = json::parse(FileText(board.file), nullptr, true, true);
  scenario.merge_patch(json::parse(board.change));
  scenario["steps"] = kSteps;
  return scenario;
}

bool HasFeature54(const json& scenario) {
  if (!scenario.contains("dsf") || !scenario["dsf"].contains("features")) {
    return false;
  }
  for (const json& feature : scenario["dsf"]["features"]) {
    if (feature == 54) {
      return true;
    }
  }
  return false;
}

//
// Call sites.
//

struct Site {
  std::string service;
  PlatformCall call = PlatformCall::AllocatePool;
  std::string guid;                    // for the calls that take one
  std::string location;                // the source line that makes the call
  std::vector<std::string> functions;  // the driver's own, innermost first, inlined ones included
  // The context of a call: what decides what its failure gives.
  std::string Text() const {
    std::string text = service + ": " + host::PlatformCallName(call) + (guid.empty() ? "" : " of " + guid) + " at " +
                       location;
    for (size_t i = 0; i < functions.size(); ++i) {
      text += (i == 0 ? " in " : " < ") + functions[i];
    }
    return text;
  }
  bool operator<(const Site& o) const { return Text() < o.Text(); }
};

bool TakesGuid(PlatformCall call) {
  switch (call) {
    case PlatformCall::HandleProtocol:
    case PlatformCall::LocateHandleBuffer:
    case PlatformCall::LocateProtocol:
    case PlatformCall::LocateDevicePath:
    case PlatformCall::InstallProtocolInterface:
    case PlatformCall::UninstallProtocolInterface:
      return true;
    default:
      return false;
  }
}

// The driver's own code: Feature/, Library/ and the inline helpers of
// Include/ in this tree (MdePkg's library code in the image is not).
std::optional<std::string> OwnFile(const std::string& file) {
  const std::string root = std::string(OSKAN_SOURCE_DIR) + "/";
  if (file.rfind(root, 0) != 0) {
    return std::nullopt;
  }
  std::string relative = file.substr(root.size());
  for (const char* folder : {"Feature/", "Library/", "Include/"}) {
    if (relative.rfind(folder, 0) == 0) {
      return relative;
    }
  }
  return std::nullopt;
}

Site SiteOf(const host::PlatformCallRecord& call, const test::ImageSymbols& symbols) {
  Site site;
  site.service = kSteps.at(call.step);
  site.call = call.call;
  site.guid = TakesGuid(call.call) ? call.guid : "";
  for (const void* address : call.callers) {
    for (const test::SourceFrame& frame : symbols.Frames(address)) {
      std::optional<std::string> own = OwnFile(frame.file);
      if (!own) {
        continue;
      }
      if (site.location.empty()) {
        site.location = *own + ":" + std::to_string(frame.line);
      }
      // A one-line accessor of a header is where the call stands, not what
      // it is for.
      if (own->rfind("Include/", 0) != 0) {
        site.functions.push_back(frame.function);
      }
    }
  }
  return site;
}

//
// Runs: a platform built from the scenario, the five steps, and optionally
// the call record with callers and the watch on configuration writes.
//

struct SweepRun {
  host::Trace trace;
  std::vector<std::string> watchViolations;  // writes made from a read that failed
  std::vector<Site> sites;                   // of trace.calls, when its callers were recorded
};

struct Watch {
  std::map<const EFI_PCI_IO_PROTOCOL*, EFI_PCI_IO_PROTOCOL_CONFIG> reads;
  std::map<const EFI_PCI_IO_PROTOCOL*, EFI_PCI_IO_PROTOCOL_CONFIG> writes;
  std::set<std::pair<const EFI_PCI_IO_PROTOCOL*, UINT32>> failedReads;  // not read again since
  std::vector<std::string>* violations = nullptr;
  host::HostPlatform* platform = nullptr;
};
Watch* gWatch = nullptr;

EFI_STATUS EFIAPI WatchedRead(EFI_PCI_IO_PROTOCOL* pciIo, EFI_PCI_IO_PROTOCOL_WIDTH width, UINT32 offset, UINTN count,
                              VOID* buffer) {
  EFI_STATUS status = gWatch->reads.at(pciIo)(pciIo, width, offset, count, buffer);
  if (EFI_ERROR(status)) {
    gWatch->failedReads.insert({pciIo, offset});
  } else {
    gWatch->failedReads.erase({pciIo, offset});
  }
  return status;
}

EFI_STATUS EFIAPI WatchedWrite(EFI_PCI_IO_PROTOCOL* pciIo, EFI_PCI_IO_PROTOCOL_WIDTH width, UINT32 offset,
                               UINTN count, VOID* buffer) {
  if (gWatch->failedReads.count({pciIo, offset}) != 0) {
    gWatch->violations->push_back(gWatch->platform->PortName(pciIo) + " written at " + std::to_string(offset) +
                                  " after its read there failed");
  }
  return gWatch->writes.at(pciIo)(pciIo, width, offset, count, buffer);
}

host::Scenario Loaded(const json& scenarioJson) {
  host::Scenario scenario;
  std::string error;
  EXPECT_TRUE(host::LoadScenarioText(scenarioJson.dump(), scenario, error)) << error;
  return scenario;
}

// Runs the board; with symbols, every call is recorded, and those of the
// kinds in callersOf with their site, which is named while the image is
// still loaded.
SweepRun RunBoard(host::Scenario scenario, test::ImageSymbols* symbols,
                  std::bitset<host::kPlatformCallKinds> callersOf = {}, bool guard = false) {
  bool record = symbols != nullptr;
  SweepRun run;
  const std::vector<host::Call> steps = scenario.steps;
  host::HostPlatform platform(std::move(scenario));
  host::HostPlatform* previous = platform.Activate();
  platform.RecordCalls(record, callersOf);
  platform.GuardCalls(guard);
  Watch watch;
  watch.violations = &run.watchViolations;
  watch.platform = &platform;
  for (size_t i = 0; i < platform.Pci().Count(); ++i) {
    if (EFI_PCI_IO_PROTOCOL* pciIo = platform.PciIoOf(i)) {
      watch.reads[pciIo] = pciIo->Pci.Read;
      watch.writes[pciIo] = pciIo->Pci.Write;
      pciIo->Pci.Read = WatchedRead;
      pciIo->Pci.Write = WatchedWrite;
    }
  }
  gWatch = &watch;
  for (size_t i = 0; i < steps.size() && !platform.GetTrace().crash; ++i) {
    platform.SetStep(i);
    platform.GetTrace().steps.push_back(platform.RunCall(steps[i]));
  }
  platform.FinishTrace();
  run.trace = std::move(platform.GetTrace());
  if (record) {
    std::vector<const void*> addresses;
    for (const host::PlatformCallRecord& call : run.trace.calls) {
      addresses.insert(addresses.end(), call.callers.begin(), call.callers.end());
    }
    symbols->Resolve(addresses);
    for (const host::PlatformCallRecord& call : run.trace.calls) {
      run.sites.push_back(SiteOf(call, *symbols));
    }
  }
  platform.UnloadImages();
  gWatch = nullptr;
  host::HostPlatform::Restore(previous);
  return run;
}

SweepRun RunBoard(const json& scenarioJson, test::ImageSymbols* symbols,
                  std::bitset<host::kPlatformCallKinds> callersOf = {}) {
  return RunBoard(Loaded(scenarioJson), symbols, callersOf);
}

//
// What a failure at each site gives.
//

enum class Outcome {
  Same,                      // nothing a caller, the BMC or a register sees changes
  NothingInstalled,          // the entry point fails: no protocol, nothing touched
  Service1NotFound,          // service 1 stops at once; the map is built by service 4
  AsFeatureClear,            // as the board with the feature flag clear
  AsFeatureFlipped,          // as the board with feature 0x36 the other way
  AsNoMap,                   // as the board without DPI_PCI2_PROTOCOL
  AsNoDirectTable,           // as the board without a direct-connect table
  AsWithoutDirectEntry,      // as the board without the direct entry walked then
  SameOrWithoutDirectEntry,  // as the clean run, or as that board
  DirectEntryBus,            // that entry's record may carry another bus
  AsNoSwitchTable,           // as the board without a switch table
  AsNoPortInfo,              // as the board whose GetDpiPortInfo fails
  SwitchWalkDisturbed,       // switch ports and their pairing may change
  CompletionSignalFails,     // the completion event's installation fails
  CompletionRemovalFails,    // its removal fails
  AvailableSignalFails,      // the data-available event's installation fails
  AvailableRemovalFails,     // its removal fails
  LockWritesMissing,         // unlock or lock writes of service 1 may be missing
  SlotNumberWriteMissing,    // one Physical Slot Number is not written
  MaxPayloadWriteMissing,    // one Max_Payload_Size is not written
  NothingSent,               // service 1 sends nothing and writes no slot number
  ExchangeLost,              // one exchange fails or is not made
  SlotListFails,             // service 2 fails as a whole
  SlotRecordMissing,         // one slot record may be missing
  SlotRecordGained,          // one slot record may be gained (a switch link port)
  RecordE3Fields,            // one record's E3.S fields may change
  RecordPlaceFields,         // one record's bay, slot, length and E3.S fields
  RecordLinkFields,          // one record's slot type, width and speed stay zero
  RecordSecondaryBusFields,  // one record's bus and what follows from it, or a
                             // switch link port read as a drive port
  RecordUsage,               // one record's current usage
  PathTextFatal,             // MdePkg's text conversion: dies there, calls guarded
};

struct SiteRule {
  PlatformCall call;
  const char* function;
  const char* caller;  // nullptr: any
  const char* guid;    // nullptr: any
  Outcome outcome;
};

constexpr const char* kSet1 = "SetPcieSsdBayAndSlotNumbersToBrovik";
constexpr const char* kLock = "ConfigureSwitchUpstreamPortLock";
constexpr const char* kSwitchVisit = "VisitSwitchWalkHandle";
constexpr const char* kList = "GetPcieSsdSlotInfoList";
constexpr const char* kFind = "FindPciCapability";
constexpr const char* kFacts = "ReadDrivePortFacts";
constexpr const char* kVendor = "IsPlatformSubsystemVendor";
constexpr const char* kPsn = "UpdatePhysicalSlotNumber";
constexpr const char* kSetMaxPayload = "SetPortMaxPayloadSize";
constexpr const char* kSendRequest = "SendStorageMappingRequest";

const SiteRule kSiteRules[] = {
    // The entry point.
    {PlatformCall::AllocatePool, "OskanSetBayAndSlotEntryPoint", nullptr, nullptr, Outcome::NothingInstalled},
    {PlatformCall::InstallMultipleProtocolInterfaces, "OskanSetBayAndSlotEntryPoint", nullptr, nullptr,
     Outcome::NothingInstalled},
    {PlatformCall::LocateProtocol, "OskanSetBayAndSlotEntryPoint", nullptr, nullptr, Outcome::Same},
    // Service 1's protocols, feature flag, platform list and event.
    {PlatformCall::LocateProtocol, kSet1, nullptr, "gDpiNvmeProtocolGuid", Outcome::Service1NotFound},
    {PlatformCall::LocateProtocol, kSet1, nullptr, "gOskanIpmiTransportProtocolGuid", Outcome::Service1NotFound},
    {PlatformCall::LocateProtocol, "IsNonTessaroBackplane", nullptr, nullptr, Outcome::AsFeatureClear},
    {PlatformCall::IsFeatureSet, "IsNonTessaroBackplane", nullptr, nullptr, Outcome::AsFeatureFlipped},
    {PlatformCall::GetNvmeBusSequence, "SendPlatformActiveNvmeList", nullptr, nullptr, Outcome::NothingSent},
    {PlatformCall::InstallProtocolInterface, kSet1, nullptr, nullptr, Outcome::AvailableSignalFails},
    {PlatformCall::UninstallProtocolInterface, kSet1, nullptr, nullptr, Outcome::AvailableRemovalFails},
    // The switch lock: its upstream-port test, its downstream-port scan, bit 30.
    {PlatformCall::LocateHandleBuffer, "LocatePciIoHandles", kLock, nullptr, Outcome::LockWritesMissing},
    {PlatformCall::HandleProtocol, kLock, nullptr, nullptr, Outcome::LockWritesMissing},
    {PlatformCall::GetLocation, "IsPlatformSwitchUpstreamPort", nullptr, nullptr, Outcome::LockWritesMissing},
    {PlatformCall::PciRead, "IsPlatformSwitchUpstreamPort", nullptr, nullptr, Outcome::LockWritesMissing},
    {PlatformCall::PciRead, kFind, kLock, nullptr, Outcome::LockWritesMissing},
    {PlatformCall::PciRead, kVendor, kLock, nullptr, Outcome::LockWritesMissing},
    {PlatformCall::PciRead, "WriteSwitchPortLock", nullptr, nullptr, Outcome::LockWritesMissing},
    {PlatformCall::PciWrite, "WriteSwitchPortLock", nullptr, nullptr, Outcome::LockWritesMissing},
    {PlatformCall::EcamRead, kLock, nullptr, nullptr, Outcome::LockWritesMissing},
    {PlatformCall::EcamRead, "IsHotPlugDownstreamPort", nullptr, nullptr, Outcome::LockWritesMissing},
    // The map build frame.
    {PlatformCall::LocateProtocol, "BuildNvmeMap", nullptr, nullptr, Outcome::AsNoMap},
    {PlatformCall::InstallProtocolInterface, "SignalNvmeMapBuildCompleted", nullptr, nullptr,
     Outcome::CompletionSignalFails},
    {PlatformCall::UninstallProtocolInterface, "SignalNvmeMapBuildCompleted", nullptr, nullptr,
     Outcome::CompletionRemovalFails},
    // The direct-connect walk: its table, the lookup by path, the hot-plug
    // test, the port taken, and the path text of the debug rows.
    {PlatformCall::GetDirectPortEntry, "NvmeMapDirectPortWalk", nullptr, nullptr, Outcome::AsWithoutDirectEntry},
    {PlatformCall::LocateHandleBuffer, "FindPciIoHandleByDevicePath", nullptr, nullptr,
     Outcome::SameOrWithoutDirectEntry},
    {PlatformCall::HandleProtocol, "FindPciIoHandleByDevicePath", nullptr, nullptr, Outcome::SameOrWithoutDirectEntry},
    {PlatformCall::HandleProtocol, "GetPciIoFromDevicePath", nullptr, nullptr, Outcome::SameOrWithoutDirectEntry},
    {PlatformCall::PciRead, kFind, "IsPortHotPlugCapable", nullptr, Outcome::SameOrWithoutDirectEntry},
    {PlatformCall::PciRead, "IsPortHotPlugCapable", nullptr, nullptr, Outcome::SameOrWithoutDirectEntry},
    {PlatformCall::GetLocation, "TakeDirectPort", nullptr, nullptr, Outcome::DirectEntryBus},
    {PlatformCall::EcamRead, "TakeDirectPort", nullptr, nullptr, Outcome::DirectEntryBus},
    {PlatformCall::AllocatePool, "NvmeMapDirectPortWalk", nullptr, nullptr, Outcome::PathTextFatal},
    // The switch walk: its table and protocols, then per handle the port's
    // facts, a further switch behind it, its root port and its entry.
    {PlatformCall::GetSwitchPortEntry, "NvmeMapSwitchPortWalk", nullptr, nullptr, Outcome::AsNoSwitchTable},
    {PlatformCall::LocateHandleBuffer, "NvmeMapSwitchPortWalk", nullptr, nullptr, Outcome::AsNoSwitchTable},
    {PlatformCall::LocateProtocol, "NvmeMapSwitchPortWalk", nullptr, nullptr, Outcome::AsNoSwitchTable},
    {PlatformCall::GetDpiPortInfo, "GetSwitchPortsToPassOver", nullptr, nullptr, Outcome::AsNoPortInfo},
    {PlatformCall::HandleProtocol, kSwitchVisit, nullptr, nullptr, Outcome::SwitchWalkDisturbed},
    {PlatformCall::PciRead, kSwitchVisit, nullptr, nullptr, Outcome::SwitchWalkDisturbed},
    {PlatformCall::PciRead, kFacts, kSwitchVisit, nullptr, Outcome::SwitchWalkDisturbed},
    {PlatformCall::PciRead, kFind, kSwitchVisit, nullptr, Outcome::SwitchWalkDisturbed},
    {PlatformCall::PciRead, kVendor, kSwitchVisit, nullptr, Outcome::SwitchWalkDisturbed},
    {PlatformCall::GetLocation, kFacts, kSwitchVisit, nullptr, Outcome::SwitchWalkDisturbed},
    {PlatformCall::EcamRead, "IsUpstreamPortBehind", kSwitchVisit, nullptr, Outcome::SwitchWalkDisturbed},
    {PlatformCall::HandleProtocol, "GetRootPortOf", nullptr, nullptr, Outcome::SwitchWalkDisturbed},
    {PlatformCall::GetLocation, "GetRootPortOf", nullptr, nullptr, Outcome::SwitchWalkDisturbed},
    {PlatformCall::AllocatePool, "GetRootPortHandle", nullptr, nullptr, Outcome::SwitchWalkDisturbed},
    {PlatformCall::HandleProtocol, "GetRootPortHandle", nullptr, nullptr, Outcome::SwitchWalkDisturbed},
    {PlatformCall::LocateDevicePath, "GetRootPortHandle", nullptr, nullptr, Outcome::SwitchWalkDisturbed},
    {PlatformCall::GetSwitchPortEntry, "PairWithSwitchEntry", nullptr, nullptr, Outcome::SwitchWalkDisturbed},
    // The BMC paths and the Physical Slot Numbers.
    {PlatformCall::AllocatePool, "IpmiCmdAllocateBuffers", nullptr, nullptr, Outcome::ExchangeLost},
    {PlatformCall::SendIpmiCommand, kSendRequest, nullptr, nullptr, Outcome::ExchangeLost},
    {PlatformCall::AllocatePool, "PopulateActiveNvmeList", nullptr, nullptr, Outcome::NothingSent},
    {PlatformCall::LocateProtocol, "PopulateActiveNvmeList", nullptr, nullptr, Outcome::NothingSent},
    {PlatformCall::SwizzleNvmeEntries, "PopulateActiveNvmeList", nullptr, nullptr, Outcome::NothingSent},
    {PlatformCall::LocateProtocol, "IsSettingStringEqual", nullptr, nullptr, Outcome::Same},
    {PlatformCall::GetSettingValue, "IsSettingStringEqual", nullptr, nullptr, Outcome::Same},
    {PlatformCall::PciRead, kFind, kPsn, nullptr, Outcome::SlotNumberWriteMissing},
    {PlatformCall::PciRead, kPsn, nullptr, nullptr, Outcome::SlotNumberWriteMissing},
    {PlatformCall::PciWrite, kPsn, nullptr, nullptr, Outcome::SlotNumberWriteMissing},
    // The slot-information list: the handle search and its record, the port
    // qualification, the probe behind the port, the slot facts.
    {PlatformCall::LocateHandleBuffer, "LocatePciIoHandles", kList, nullptr, Outcome::SlotListFails},
    {PlatformCall::LocateProtocol, kList, nullptr, nullptr, Outcome::SlotListFails},
    {PlatformCall::AllocatePool, "BuildSlotRecord", nullptr, nullptr, Outcome::SlotListFails},
    {PlatformCall::HandleProtocol, kList, nullptr, nullptr, Outcome::SlotRecordMissing},
    {PlatformCall::PciRead, kFacts, kList, nullptr, Outcome::SlotRecordMissing},
    {PlatformCall::PciRead, kVendor, kList, nullptr, Outcome::SlotRecordMissing},
    {PlatformCall::GetLocation, kFacts, kList, nullptr, Outcome::SlotRecordMissing},
    {PlatformCall::PciRead, "BuildSlotRecord", nullptr, nullptr, Outcome::RecordSecondaryBusFields},
    {PlatformCall::EcamRead, "BuildSlotRecord", nullptr, nullptr, Outcome::RecordUsage},
    {PlatformCall::EcamRead, "IsUpstreamPortBehind", "BuildSlotRecord", nullptr, Outcome::SlotRecordGained},
    {PlatformCall::PciRead, "GetSsdSlotType", nullptr, nullptr, Outcome::RecordLinkFields},
    {PlatformCall::GetLocation, "GetSsdSlotType", nullptr, nullptr, Outcome::RecordE3Fields},
    {PlatformCall::LocateProtocol, "LocateNVMeBaySlotMap", "GetSsdSlotType", nullptr, Outcome::RecordE3Fields},
    {PlatformCall::LocateProtocol, "LocateNVMeBaySlotMap", "GetBaySlotIdAndSlotLength", nullptr,
     Outcome::RecordPlaceFields},
    {PlatformCall::AllocatePool, "DecodeOemBlock", nullptr, nullptr, Outcome::RecordE3Fields},
    {PlatformCall::IoRead8, "CpldReadBits", nullptr, nullptr, Outcome::RecordE3Fields},
    // Max payload.
    {PlatformCall::PciRead, kFind, kSetMaxPayload, nullptr, Outcome::MaxPayloadWriteMissing},
    {PlatformCall::PciRead, kSetMaxPayload, nullptr, nullptr, Outcome::MaxPayloadWriteMissing},
    {PlatformCall::PciWrite, kSetMaxPayload, nullptr, nullptr, Outcome::MaxPayloadWriteMissing},
    // The capability search of the slot list's qualification, once the
    // other callers of the search above have had their rules.
    {PlatformCall::PciRead, kFind, kList, nullptr, Outcome::SlotRecordMissing},
};

// A rule names the function whose line makes the call and, optionally, one
// that called it further up (tail calls leave frames out of optimized code,
// so not necessarily the next). The first rule that matches decides.
std::optional<Outcome> OutcomeOf(const Site& site) {
  for (const SiteRule& rule : kSiteRules) {
    if (rule.call != site.call || site.functions.empty() || site.functions[0] != rule.function ||
        (rule.guid != nullptr && site.guid != rule.guid)) {
      continue;
    }
    if (rule.caller == nullptr ||
        std::find(site.functions.begin() + 1, site.functions.end(), rule.caller) != site.functions.end()) {
      return rule.outcome;
    }
  }
  return std::nullopt;
}

//
// What a run shows.
//

std::vector<uint64_t> Statuses(const host::Trace& trace) {
  std::vector<uint64_t> statuses;
  for (const host::CallRecord& step : trace.steps) {
    statuses.push_back(step.status);
  }
  return statuses;
}

std::vector<host::Bytes> Requests(const host::Trace& trace) {
  std::vector<host::Bytes> requests;
  for (const host::IpmiExchange& exchange : trace.ipmi) {
    requests.push_back(exchange.request);
  }
  return requests;
}

using DrivePort = std::tuple<std::string, uint8_t, uint8_t, uint8_t, uint8_t>;  // port, segment, bus, bay, slot
using BridgePort = std::pair<std::string, uint8_t>;

struct Map {
  std::vector<DrivePort> drives;
  std::vector<BridgePort> links;
  std::vector<BridgePort> roots;
  bool operator==(const Map& o) const { return drives == o.drives && links == o.links && roots == o.roots; }
};

std::optional<Map> MapOf(const host::Trace& trace) {
  if (trace.steps.size() <= kGetMap || !trace.steps[kGetMap].map.has_value()) {
    return std::nullopt;
  }
  Map map;
  for (const host::DrivePortRecord& p : trace.steps[kGetMap].map->drivePorts) {
    map.drives.emplace_back(p.port, p.segment, p.bus, p.bay, p.slot);
  }
  for (const host::BridgePortRecord& p : trace.steps[kGetMap].map->switchLinkPorts) {
    map.links.emplace_back(p.port, p.bus);
  }
  for (const host::BridgePortRecord& p : trace.steps[kGetMap].map->rootPorts) {
    map.roots.emplace_back(p.port, p.bus);
  }
  return map;
}

using Record = std::array<uint8_t, 48>;

std::optional<std::vector<Record>> Records(const host::Trace& trace) {
  if (trace.steps.size() <= kSlotList || !trace.steps[kSlotList].records.has_value()) {
    return std::nullopt;
  }
  std::vector<Record> records;
  for (const host::SlotRecord& record : *trace.steps[kSlotList].records) {
    records.push_back(record.bytes);
  }
  return records;
}

using Write = std::tuple<size_t, std::string, uint32_t, uint8_t, uint32_t>;  // step, port, offset, width, value

std::vector<Write> Writes(const host::Trace& trace) {
  std::vector<Write> writes;
  for (const host::ConfigWrite& w : trace.configWrites) {
    writes.emplace_back(w.step, w.port, w.offset, w.width, w.value);
  }
  return writes;
}

std::vector<std::pair<std::string, size_t>> Events(const host::Trace& trace) {
  std::vector<std::pair<std::string, size_t>> events;
  for (const host::EventRecord& event : trace.events) {
    events.emplace_back(event.event, event.step);
  }
  return events;
}

// Whether `part` is `whole` with some elements left out, none added.
template <typename T>
bool IsSubsequence(const std::vector<T>& part, const std::vector<T>& whole) {
  size_t at = 0;
  for (const T& item : whole) {
    if (at < part.size() && part[at] == item) {
      ++at;
    }
  }
  return at == part.size();
}

// The elements of `whole` that `part` lacks (part a subsequence of whole).
template <typename T>
std::vector<T> LeftOut(const std::vector<T>& part, const std::vector<T>& whole) {
  std::vector<T> missing;
  size_t at = 0;
  for (const T& item : whole) {
    if (at < part.size() && part[at] == item) {
      ++at;
    } else {
      missing.push_back(item);
    }
  }
  return missing;
}

bool IsSlotNumberWrite(const Write& w) {
  return std::get<0>(w) == kSet && std::get<2>(w) != kLockRegister && std::get<3>(w) == 4;
}

//
// The BMC and the slot numbers as the map that the run handed out asks for
// them: one 0x54 message per run of same-bay records on the slot-bus map
// path; on the legacy path a 0x35 message for each group of up to 12 drive
// buses, each followed by the 0x37 questions for its buses, and the slot
// numbers from the BMC's answers.
//

constexpr size_t kDrivesPerBayMessage = 24;
constexpr size_t kDrivesPerConnectorMessage = 12;

host::Bytes SlotBusMapRequest(uint8_t bay, const std::vector<std::pair<uint8_t, uint8_t>>& elements) {
  host::Bytes request = {0x00, 0x54, 0x35, 0, 0, 0, 0x35, 0x00, bay};
  for (const auto& [bus, slot] : elements) {
    request.push_back(bus);
    request.push_back(static_cast<uint8_t>(0x80 | (slot & 0x7F)));
  }
  request.resize(59, 0);
  return request;
}

std::vector<host::Bytes> SlotBusMapRequests(const Map& map) {
  std::vector<host::Bytes> requests;
  std::vector<std::pair<uint8_t, uint8_t>> elements;
  for (size_t i = 0; i < map.drives.size(); ++i) {
    const auto& [port, segment, bus, bay, slot] = map.drives[i];
    elements.emplace_back(bus, slot);
    bool runEnds = i + 1 == map.drives.size() || std::get<3>(map.drives[i + 1]) != bay;
    if (runEnds || elements.size() == kDrivesPerBayMessage) {
      requests.push_back(SlotBusMapRequest(bay, elements));
      elements.clear();
    }
  }
  return requests;
}

std::vector<host::Bytes> LegacyRequests(const Map& map) {
  std::vector<host::Bytes> requests;
  for (size_t first = 0; first < map.drives.size(); first += kDrivesPerConnectorMessage) {
    size_t count = std::min(kDrivesPerConnectorMessage, map.drives.size() - first);
    host::Bytes query = {0x00, 0x35, 0x1E, 0, 0, 0, 0x1E, 0x00, 0x80};
    for (size_t k = 0; k < count; ++k) {
      query.push_back(1);
      query.push_back(std::get<2>(map.drives[first + k]));
    }
    query.resize(36, 0);
    requests.push_back(query);
    for (size_t k = 0; k < count; ++k) {
      requests.push_back({0x01, 0x37, 0x06, 0, 0, 0, std::get<2>(map.drives[first + k]), 0});
    }
  }
  return requests;
}

uint32_t SlotNumber(uint8_t bay, uint8_t slot) {
  return (slot & 0x1Fu) | ((bay & 0x3u) << 5) | 0x80u | (((bay >> 2) & 0x1u) << 8);
}

// The slot numbers written in service 1, as (port, composed value), in order.
std::vector<std::pair<std::string, uint32_t>> SlotNumbersWritten(const host::Trace& trace) {
  std::vector<std::pair<std::string, uint32_t>> written;
  for (const Write& w : Writes(trace)) {
    if (IsSlotNumberWrite(w)) {
      written.emplace_back(std::get<1>(w), std::get<4>(w) >> 19);
    }
  }
  return written;
}

// A scenario number: a JSON number or a "0x" string.
unsigned NumberOf(const json& value) {
  return value.is_string() ? static_cast<unsigned>(std::stoul(value.get<std::string>(), nullptr, 0))
                           : value.get<unsigned>();
}

std::vector<std::pair<std::string, uint32_t>> ExpectedSlotNumbers(const Map& map, bool legacy, const json& board) {
  std::map<unsigned, std::pair<uint8_t, uint8_t>> answers;  // bus: what the BMC answers for it
  for (const auto& [bus, place] : board["bmc"]["storageMapping"].items()) {
    answers[static_cast<unsigned>(std::stoul(bus, nullptr, 0))] = {static_cast<uint8_t>(NumberOf(place["bay"])),
                                                                   static_cast<uint8_t>(NumberOf(place["slot"]))};
  }
  std::vector<std::pair<std::string, uint32_t>> expected;
  for (const auto& [port, segment, bus, bay, slot] : map.drives) {
    // A bus the BMC does not know is answered with bay 0, slot 0.
    std::pair<uint8_t, uint8_t> place = !legacy ? std::make_pair(bay, slot)
                                        : answers.count(bus) != 0 ? answers[bus]
                                                                  : std::make_pair(uint8_t{0}, uint8_t{0});
    expected.emplace_back(port, SlotNumber(place.first, place.second));
  }
  return expected;
}

// The records' bay and slot as the map gives them for their bus.
void ExpectRecordsFollowTheMap(const std::vector<Record>& records, const Map& map) {
  for (const Record& record : records) {
    std::optional<std::pair<uint8_t, uint8_t>> place;
    for (const auto& [port, segment, bus, bay, slot] : map.drives) {
      if (segment == record[0x0D] && bus == record[kBusNum]) {
        place = std::make_pair(bay, slot);
        break;
      }
    }
    SCOPED_TRACE("the record on bus " + std::to_string(record[kBusNum]));
    EXPECT_EQ(record[kBayId], place ? place->first : kUnknownBayOrSlot);
    EXPECT_EQ(record[kSlotId], place ? place->second : kUnknownBayOrSlot);
    if (!place) {
      EXPECT_EQ(record[kSlotLength], kSlotLengthOther);
    }
  }
}

//
// The checks.
//

// Clean runs of the board and of the boards a failure can turn it into.
class Twins {
 public:
  explicit Twins(json board) : board_(std::move(board)) {}
  const json& Board() const { return board_; }
  const host::Trace& Get(const std::string& name, const std::function<void(json&)>& change) {
    auto found = runs_.find(name);
    if (found == runs_.end()) {
      json twin = board_;
      change(twin);
      found = runs_.emplace(name, RunBoard(twin, nullptr).trace).first;
    }
    return found->second;
  }
  const host::Trace& FeatureClear() {
    return Get("feature clear", [](json& b) { b["dsf"] = {{"features", json::array()}}; });
  }
  const host::Trace& FeatureFlipped() {
    bool set = HasFeature54(board_);
    return Get("feature flipped",
               [set](json& b) { b["dsf"] = {{"features", set ? json::array() : json::array({54})}}; });
  }
  const host::Trace& NoMap() {
    return Get("no map", [](json& b) { b.erase("dpiPci2"); });
  }
  const host::Trace& NoDirectTable() {
    return Get("no direct table", [](json& b) { b["dpiPci2"].erase("direct"); });
  }
  const host::Trace& NoSwitchTable() {
    return Get("no switch table", [](json& b) { b["dpiPci2"].erase("switch"); });
  }
  const host::Trace& NoPortInfo() {
    return Get("no port info", [](json& b) { b["dpiNvme"]["portInfo"] = nullptr; });
  }
  const host::Trace& ZeroPortInfo() {
    return Get("port info 0", [](json& b) { b["dpiNvme"]["portInfo"] = 0; });
  }
  const host::Trace& WithoutDirectEntry(size_t index) {
    return Get("without direct entry " + std::to_string(index), [index](json& b) {
      json& direct = b["dpiPci2"]["direct"];
      if (index < direct.size()) {
        direct.erase(index);
      }
    });
  }

 private:
  json board_;
  std::map<std::string, host::Trace> runs_;
};

// What a caller, the BMC and the registers see, against another run.
void ExpectAsRun(const host::Trace& failed, const host::Trace& other) {
  EXPECT_EQ(Statuses(failed), Statuses(other));
  EXPECT_EQ(MapOf(failed), MapOf(other));
  EXPECT_EQ(Records(failed), Records(other));
  EXPECT_EQ(Requests(failed), Requests(other));
  EXPECT_EQ(Writes(failed), Writes(other));
  EXPECT_EQ(Events(failed), Events(other));
}

bool AsRun(const host::Trace& failed, const host::Trace& other) {
  return Statuses(failed) == Statuses(other) && MapOf(failed) == MapOf(other) && Records(failed) == Records(other) &&
         Requests(failed) == Requests(other) && Writes(failed) == Writes(other) && Events(failed) == Events(other);
}

// Records alike but for `fields` of at most one record, which then hold
// zeros when `zeroed`.
void ExpectRecordsAlikeBut(const host::Trace& failed, const host::Trace& clean, const std::set<size_t>& fields,
                           bool zeroed = false) {
  std::optional<std::vector<Record>> failedRecords = Records(failed);
  std::optional<std::vector<Record>> cleanRecords = Records(clean);
  ASSERT_EQ(failedRecords.has_value(), cleanRecords.has_value());
  if (!failedRecords) {
    return;
  }
  ASSERT_EQ(failedRecords->size(), cleanRecords->size());
  size_t changed = 0;
  for (size_t i = 0; i < failedRecords->size(); ++i) {
    Record a = (*failedRecords)[i];
    Record b = (*cleanRecords)[i];
    if (a == b) {
      continue;
    }
    ++changed;
    for (size_t field : fields) {
      if (zeroed) {
        EXPECT_EQ(a[field], 0u) << "record " << i << " byte " << field << " was set from a read that failed";
      }
      a[field] = 0;
      b[field] = 0;
    }
    EXPECT_EQ(a, b) << "record " << i << " changed beyond the fields its failure decides";
  }
  EXPECT_LE(changed, 1u);
}

size_t UefiLibAsserts(const host::Trace& trace) {
  const std::string kUefiLib = "MdePkg/Library/UefiLib/UefiLib.c";
  return static_cast<size_t>(std::count_if(trace.asserts.begin(), trace.asserts.end(), [&](const auto& a) {
    return a.file.size() >= kUefiLib.size() && a.file.compare(a.file.size() - kUefiLib.size(), kUefiLib.size(), kUefiLib) == 0;
  }));
}

// The lines service 1 logs when the unlock or the lock fails.
const std::string kUnlockFailed = "Failed to unlock switch upstream port\n";
const std::string kLockFailed = "Failed to lock switch upstream port\n";
const std::string kPassOverLine = "Entered  work around loop\n";

size_t LogCount(const host::Trace& trace, const std::string& text) {
  return static_cast<size_t>(
      std::count_if(trace.log.begin(), trace.log.end(), [&](const auto& line) { return line.text == text; }));
}

// How many times each step logs `text`.
std::vector<size_t> LogCountsByStep(const host::Trace& trace, const std::string& text) {
  std::vector<size_t> counts(trace.steps.size());
  for (const auto& line : trace.log) {
    if (line.text == text && line.step < counts.size()) {
      ++counts[line.step];
    }
  }
  return counts;
}

// The lookup of the last handle in a walk's buffer decides the walk's status:
// for the lock, the line service 1 then logs; for the slot list, its status.
struct LastLookup {
  const std::string* lockLine = nullptr;
  bool slotList = false;
};

std::vector<LastLookup> LastLookups(const std::vector<host::PlatformCallRecord>& calls, const std::vector<Site>& sites) {
  std::vector<LastLookup> last(calls.size());
  size_t lockWalks = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].call != PlatformCall::HandleProtocol || sites[i].functions.empty() ||
        (sites[i].functions[0] != kLock && sites[i].functions[0] != kList)) {
      continue;
    }
    const std::string& walk = sites[i].functions[0];
    bool isLast = true;
    for (size_t j = i + 1; j < calls.size() && calls[j].step == calls[i].step; ++j) {
      if (calls[j].call == PlatformCall::LocateHandleBuffer) {
        break;
      }
      if (calls[j].call == PlatformCall::HandleProtocol && !sites[j].functions.empty() &&
          sites[j].functions[0] == walk) {
        isLast = false;
        break;
      }
    }
    if (!isLast) {
      continue;
    }
    if (walk == kLock) {
      last[i].lockLine = lockWalks++ % 2 == 0 ? &kUnlockFailed : &kLockFailed;
    } else {
      last[i].slotList = true;
    }
  }
  return last;
}

struct Failure {
  const host::PlatformCallRecord& call;
  std::optional<size_t> directEntry;  // the direct-connect entry walked when the call was made
  LastLookup lastLookup;              // for the lookups of the last handle of a walk
  bool nullRecord = false;            // the call succeeded without a record
};

// The steps' statuses as the clean run's, with one changed.
std::vector<uint64_t> StatusesWith(const host::Trace& clean, size_t step, uint64_t status) {
  std::vector<uint64_t> statuses = Statuses(clean);
  statuses[step] = status;
  return statuses;
}

// Map, records and requests consistent with the map the failed run handed out.
void ExpectSentAndWrittenFromItsMap(const host::Trace& failed, const json& board) {
  std::optional<Map> map = MapOf(failed);
  ASSERT_TRUE(map.has_value());
  bool legacy = HasFeature54(board);
  EXPECT_EQ(Requests(failed), legacy ? LegacyRequests(*map) : SlotBusMapRequests(*map));
  EXPECT_EQ(SlotNumbersWritten(failed), ExpectedSlotNumbers(*map, legacy, board));
  if (std::optional<std::vector<Record>> records = Records(failed)) {
    ExpectRecordsFollowTheMap(*records, *map);
  }
}

void ExpectOutcome(Outcome outcome, const Failure& f, const host::Trace& clean, const host::Trace& failed,
                   Twins& twins) {
  const std::vector<Write> cleanWrites = Writes(clean);
  const std::vector<Write> failedWrites = Writes(failed);
  switch (outcome) {
    case Outcome::Same:
      ExpectAsRun(failed, clean);
      return;
    case Outcome::NothingInstalled: {
      std::vector<uint64_t> notFound(kSteps.size(), EFI_NOT_FOUND);
      notFound[kLoad] = f.call.call == PlatformCall::AllocatePool ? EFI_OUT_OF_RESOURCES : EFI_DEVICE_ERROR;
      EXPECT_EQ(Statuses(failed), notFound);
      EXPECT_TRUE(failed.ipmi.empty());
      EXPECT_TRUE(failed.configWrites.empty());
      EXPECT_TRUE(failed.events.empty());
      return;
    }
    case Outcome::Service1NotFound: {
      EXPECT_EQ(Statuses(failed), StatusesWith(clean, kSet, EFI_NOT_FOUND));
      EXPECT_EQ(MapOf(failed), MapOf(clean));
      EXPECT_EQ(Records(failed), Records(clean));
      EXPECT_TRUE(failed.ipmi.empty());
      std::vector<Write> laterWrites;
      std::copy_if(cleanWrites.begin(), cleanWrites.end(), std::back_inserter(laterWrites),
                   [](const Write& w) { return std::get<0>(w) != kSet; });
      EXPECT_EQ(failedWrites, laterWrites);
      // The build, and so its event, comes with service 4.
      for (const auto& [event, step] : Events(failed)) {
        EXPECT_EQ(event, "gNvmeTessaroBaySlotDataCompletedGuid");
        EXPECT_EQ(step, kGetMap);
      }
      return;
    }
    case Outcome::AsFeatureClear:
      ExpectAsRun(failed, twins.FeatureClear());
      return;
    case Outcome::AsFeatureFlipped:
      ExpectAsRun(failed, twins.FeatureFlipped());
      return;
    case Outcome::AsNoMap:
      ExpectAsRun(failed, twins.NoMap());
      return;
    case Outcome::AsNoDirectTable:
      ExpectAsRun(failed, twins.NoDirectTable());
      return;
    case Outcome::AsWithoutDirectEntry:
      // A failed count call is a missing table; a failed entry call, a missing entry.
      if (f.call.countOnly) {
        ExpectAsRun(failed, twins.NoDirectTable());
      } else {
        ExpectAsRun(failed, twins.WithoutDirectEntry(*f.call.index));
      }
      return;
    case Outcome::SameOrWithoutDirectEntry:
      ASSERT_TRUE(f.directEntry.has_value());
      EXPECT_TRUE(AsRun(failed, clean) || AsRun(failed, twins.WithoutDirectEntry(*f.directEntry)))
          << "neither as the clean run nor as without direct entry " << *f.directEntry;
      return;
    case Outcome::DirectEntryBus: {
      ASSERT_TRUE(f.directEntry.has_value());
      std::optional<Map> cleanMap = MapOf(clean);
      std::optional<Map> failedMap = MapOf(failed);
      ASSERT_TRUE(cleanMap && failedMap);
      EXPECT_EQ(Statuses(failed), Statuses(clean));
      ASSERT_EQ(failedMap->drives.size(), cleanMap->drives.size());
      size_t changed = 0;
      for (size_t i = 0; i < cleanMap->drives.size(); ++i) {
        DrivePort a = failedMap->drives[i];
        DrivePort b = cleanMap->drives[i];
        if (a != b) {
          ++changed;
          EXPECT_EQ(std::get<0>(a), std::get<0>(b));
          EXPECT_EQ(std::get<3>(a), std::get<3>(b));
          EXPECT_EQ(std::get<4>(a), std::get<4>(b));
        }
      }
      EXPECT_LE(changed, 1u) << "only the entry walked may carry another bus";
      ExpectSentAndWrittenFromItsMap(failed, twins.Board());
      return;
    }
    case Outcome::AsNoSwitchTable:
      ExpectAsRun(failed, twins.NoSwitchTable());
      return;
    case Outcome::AsNoPortInfo:
    {
      // A call that succeeds without a record is a success that passes no
      // port over: its walk still logs each vendor port, as with a count of
      // 0. A failed one logs none. The other walk's call was not failed.
      ExpectAsRun(failed, f.nullRecord ? twins.ZeroPortInfo() : twins.NoPortInfo());
      std::vector<size_t> expected = LogCountsByStep(clean, kPassOverLine);
      expected[f.call.step] = f.nullRecord ? LogCountsByStep(twins.ZeroPortInfo(), kPassOverLine)[f.call.step] : 0;
      EXPECT_EQ(LogCountsByStep(failed, kPassOverLine), expected);
      return;
    }
    case Outcome::SwitchWalkDisturbed: {
      std::optional<Map> cleanMap = MapOf(clean);
      std::optional<Map> failedMap = MapOf(failed);
      ASSERT_TRUE(cleanMap && failedMap);
      EXPECT_EQ(Statuses(failed), Statuses(clean));
      // Direct-connect records come first and stay; a switch port is one the
      // clean map has as a drive port or as a switch link, with a bay and
      // slot of the switch table that no other port took.
      std::multiset<std::pair<uint8_t, uint8_t>> places;
      std::set<std::string> ports;
      for (const DrivePort& p : cleanMap->drives) {
        places.insert({std::get<3>(p), std::get<4>(p)});
        ports.insert(std::get<0>(p));
      }
      for (const BridgePort& p : cleanMap->links) {
        ports.insert(p.first);
      }
      EXPECT_LE(failedMap->drives.size(), cleanMap->drives.size() + 1);
      for (const DrivePort& p : failedMap->drives) {
        EXPECT_EQ(ports.count(std::get<0>(p)), 1u) << std::get<0>(p) << " is no port of the clean map";
        auto place = places.find({std::get<3>(p), std::get<4>(p)});
        EXPECT_NE(place, places.end()) << std::get<0>(p) << " has a bay and slot no entry gives twice";
        if (place != places.end()) {
          places.erase(place);
        }
      }
      EXPECT_TRUE(IsSubsequence(failedMap->links, cleanMap->links));
      EXPECT_TRUE(IsSubsequence(failedMap->roots, cleanMap->roots));
      ExpectSentAndWrittenFromItsMap(failed, twins.Board());
      return;
    }
    case Outcome::CompletionSignalFails:
    case Outcome::AvailableSignalFails: {
      bool completion = outcome == Outcome::CompletionSignalFails;
      const char* event = completion ? "gNvmeTessaroBaySlotDataCompletedGuid" : "gNvmeLegacyBaySlotDataAvailableGuid";
      // UefiLib asserts the failed installation and the removal from the
      // handle it never got, and returns the removal's status.
      EXPECT_EQ(UefiLibAsserts(failed), 2u);
      EXPECT_EQ(Statuses(failed), completion ? Statuses(clean) : StatusesWith(clean, kSet, EFI_INVALID_PARAMETER));
      std::vector<std::pair<std::string, size_t>> events = Events(clean);
      events.erase(std::remove_if(events.begin(), events.end(), [&](const auto& e) { return e.first == event; }),
                   events.end());
      EXPECT_EQ(Events(failed), events);
      EXPECT_EQ(MapOf(failed), MapOf(clean));
      EXPECT_EQ(Records(failed), Records(clean));
      EXPECT_EQ(Requests(failed), Requests(clean));
      EXPECT_EQ(failedWrites, cleanWrites);
      return;
    }
    case Outcome::CompletionRemovalFails:
    case Outcome::AvailableRemovalFails:
      EXPECT_EQ(UefiLibAsserts(failed), 1u);
      EXPECT_EQ(Statuses(failed), outcome == Outcome::CompletionRemovalFails
                                      ? Statuses(clean)
                                      : StatusesWith(clean, kSet, EFI_ACCESS_DENIED));
      EXPECT_EQ(Events(failed), Events(clean));
      EXPECT_EQ(MapOf(failed), MapOf(clean));
      EXPECT_EQ(Records(failed), Records(clean));
      EXPECT_EQ(Requests(failed), Requests(clean));
      EXPECT_EQ(failedWrites, cleanWrites);
      return;
    case Outcome::LockWritesMissing:
    case Outcome::SlotNumberWriteMissing:
    case Outcome::MaxPayloadWriteMissing: {
      EXPECT_EQ(Statuses(failed), Statuses(clean));
      EXPECT_EQ(MapOf(failed), MapOf(clean));
      EXPECT_EQ(Records(failed), Records(clean));
      EXPECT_EQ(Requests(failed), Requests(clean));
      EXPECT_EQ(Events(failed), Events(clean));
      ASSERT_TRUE(IsSubsequence(failedWrites, cleanWrites)) << "a write the clean run does not make";
      // The lock returns the status of its last handle's lookup.
      if (f.call.call == PlatformCall::HandleProtocol) {
        const std::string* line = f.lastLookup.lockLine;
        EXPECT_EQ(LogCount(failed, kUnlockFailed), line == &kUnlockFailed ? 1u : 0u);
        EXPECT_EQ(LogCount(failed, kLockFailed), line == &kLockFailed ? 1u : 0u);
      }
      std::vector<Write> missing = LeftOut(failedWrites, cleanWrites);
      if (outcome != Outcome::LockWritesMissing) {
        EXPECT_LE(missing.size(), 1u);
      }
      for (const Write& w : missing) {
        bool lock = std::get<0>(w) == kSet && std::get<2>(w) == kLockRegister;
        bool slotNumber = IsSlotNumberWrite(w);
        bool maxPayload = std::get<0>(w) == kMaxPayload;
        EXPECT_TRUE(outcome == Outcome::LockWritesMissing      ? lock
                    : outcome == Outcome::SlotNumberWriteMissing ? slotNumber
                                                                 : maxPayload)
            << std::get<1>(w) << " at " << std::get<2>(w) << " in step " << std::get<0>(w);
      }
      return;
    }
    case Outcome::NothingSent: {
      EXPECT_EQ(Statuses(failed), Statuses(clean));
      EXPECT_EQ(MapOf(failed), MapOf(clean));
      EXPECT_EQ(Records(failed), Records(clean));
      EXPECT_TRUE(failed.ipmi.empty());
      EXPECT_EQ(Events(failed), Events(clean));
      std::vector<Write> withoutSlotNumbers;
      std::copy_if(cleanWrites.begin(), cleanWrites.end(), std::back_inserter(withoutSlotNumbers),
                   [](const Write& w) { return !IsSlotNumberWrite(w); });
      EXPECT_EQ(failedWrites, withoutSlotNumbers);
      return;
    }
    case Outcome::ExchangeLost: {
      EXPECT_EQ(Statuses(failed), Statuses(clean));
      EXPECT_EQ(MapOf(failed), MapOf(clean));
      EXPECT_EQ(Records(failed), Records(clean));
      EXPECT_EQ(Events(failed), Events(clean));
      std::vector<host::Bytes> expected = Requests(clean);
      ASSERT_LT(f.call.exchangesBefore, expected.size());
      const host::Bytes lost = expected[f.call.exchangesBefore];
      if (f.call.call == PlatformCall::AllocatePool) {
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(f.call.exchangesBefore));
      } else {
        ASSERT_LT(f.call.exchangesBefore, failed.ipmi.size());
        EXPECT_EQ(failed.ipmi[f.call.exchangesBefore].status, EFI_DEVICE_ERROR);
      }
      EXPECT_EQ(Requests(failed), expected);
      // An unanswered 0x37 leaves its drive at bay 0, slot 0; nothing else changes.
      ASSERT_EQ(failedWrites.size(), cleanWrites.size());
      for (size_t i = 0; i < cleanWrites.size(); ++i) {
        if (failedWrites[i] != cleanWrites[i]) {
          EXPECT_EQ(lost[1], 0x37) << "only a lost answer changes a slot number";
          EXPECT_TRUE(IsSlotNumberWrite(failedWrites[i]));
          EXPECT_EQ(std::get<4>(failedWrites[i]) >> 19, SlotNumber(0, 0));
        }
      }
      return;
    }
    case Outcome::SlotListFails:
      EXPECT_EQ(Statuses(failed), StatusesWith(clean, kSlotList,
                                               f.call.call == PlatformCall::LocateProtocol ? EFI_NOT_FOUND
                                                                                           : EFI_OUT_OF_RESOURCES));
      EXPECT_FALSE(Records(failed).has_value());
      EXPECT_EQ(MapOf(failed), MapOf(clean));
      EXPECT_EQ(Requests(failed), Requests(clean));
      EXPECT_EQ(failedWrites, cleanWrites);
      return;
    case Outcome::SlotRecordMissing:
    case Outcome::SlotRecordGained: {
      // The list is handed out with the status of the last handle's lookup.
      EXPECT_EQ(Statuses(failed),
                f.lastLookup.slotList ? StatusesWith(clean, kSlotList, EFI_UNSUPPORTED) : Statuses(clean));
      EXPECT_EQ(MapOf(failed), MapOf(clean));
      EXPECT_EQ(Requests(failed), Requests(clean));
      EXPECT_EQ(failedWrites, cleanWrites);
      std::optional<std::vector<Record>> failedRecords = Records(failed);
      std::optional<std::vector<Record>> cleanRecords = Records(clean);
      ASSERT_TRUE(failedRecords && cleanRecords);
      if (outcome == Outcome::SlotRecordMissing) {
        EXPECT_TRUE(IsSubsequence(*failedRecords, *cleanRecords));
        EXPECT_LE(cleanRecords->size() - failedRecords->size(), 1u);
      } else {
        EXPECT_TRUE(IsSubsequence(*cleanRecords, *failedRecords));
        EXPECT_LE(failedRecords->size() - cleanRecords->size(), 1u);
      }
      return;
    }
    case Outcome::RecordE3Fields:
    case Outcome::RecordPlaceFields:
    case Outcome::RecordLinkFields:
    case Outcome::RecordSecondaryBusFields:
    case Outcome::RecordUsage: {
      EXPECT_EQ(Statuses(failed), Statuses(clean));
      EXPECT_EQ(MapOf(failed), MapOf(clean));
      EXPECT_EQ(Requests(failed), Requests(clean));
      EXPECT_EQ(failedWrites, cleanWrites);
      // A port whose secondary bus reads as 0 finds no switch behind it: a
      // switch link port then has a record of its own.
      if (outcome == Outcome::RecordSecondaryBusFields && Records(failed) && Records(clean) &&
          Records(failed)->size() != Records(clean)->size()) {
        EXPECT_TRUE(IsSubsequence(*Records(clean), *Records(failed)));
        EXPECT_EQ(Records(failed)->size(), Records(clean)->size() + 1);
        return;
      }
      const std::set<size_t>& fields = outcome == Outcome::RecordE3Fields      ? kE3Fields
                                       : outcome == Outcome::RecordPlaceFields ? kPlaceFields
                                       : outcome == Outcome::RecordLinkFields  ? kLinkFields
                                       : outcome == Outcome::RecordUsage       ? kUsageFields
                                                                               : kSecondaryBusFields;
      // A slot type read that failed leaves the record's slot fields zero.
      ExpectRecordsAlikeBut(failed, clean, fields, outcome == Outcome::RecordLinkFields);
      return;
    }
    case Outcome::PathTextFatal:
      ADD_FAILURE() << "a path-text allocation run unguarded";
      return;
  }
}

// Checks every failed run makes, whatever its site.
void ExpectSound(const SweepRun& run) {
  const host::Trace& trace = run.trace;
  EXPECT_TRUE(trace.errors.empty()) << trace.errors.front().text;
  EXPECT_TRUE(run.watchViolations.empty()) << run.watchViolations.front();
  bool loaded = !trace.steps.empty() && trace.steps[kLoad].status == EFI_SUCCESS;
  EXPECT_EQ(trace.pool.outstandingBytes, loaded ? kPrivateRecordBytes : 0u) << "only the private record stays";
  // A write changes only Device Control bits 7:5, Slot Capabilities bits
  // 31:19 or bit 30 of the lock register.
  for (const host::ConfigWrite& w : trace.configWrites) {
    uint32_t owned = w.offset == kLockRegister ? (1u << 30) : w.width == 4 ? 0xFFF80000u : 0xE0u;
    EXPECT_EQ((w.before ^ w.value) & ~owned, 0u) << w.port << " at " << w.offset << ": " << w.value << " over "
                                                 << w.before;
  }
}

constexpr const char* kPathTextFile = "MdePkg/Library/UefiDevicePathLib/DevicePathToText.c";

// A crash frame's file is given from the project root.
bool OwnSource(const std::string& file) { return OwnFile(std::string(OSKAN_SOURCE_DIR) + "/" + file).has_value(); }

// A failed path-text allocation, with the calls guarded: the run dies in the
// step of the failed call, with a fault in MdePkg's text conversion (from
// the faulting frame out to the driver's own code only MdePkg's, that file
// among them), or lives on with an assertion in that file and nothing but
// debug text changed. died: whether it died.
void ExpectPathTextFailure(const host::Scenario& failing, const host::PlatformCallRecord& call,
                           const host::Trace& clean, bool& died) {
  const host::Trace failed = RunBoard(failing, nullptr, {}, true).trace;
  EXPECT_TRUE(failed.errors.empty()) << failed.errors.front().text;
  died = failed.crash.has_value();
  if (!died) {
    EXPECT_TRUE(std::any_of(failed.asserts.begin(), failed.asserts.end(),
                            [](const host::AssertRecord& a) { return a.file == kPathTextFile; }))
        << "it lived on without an assertion in the text conversion";
    EXPECT_TRUE(AsRun(failed, clean)) << "it lived on with more than debug text changed";
    return;
  }
  const host::CrashRecord& crash = *failed.crash;
  EXPECT_EQ(crash.step, call.step);
  EXPECT_EQ(crash.signalName, "SIGSEGV");
  auto own = std::find_if(crash.frames.begin(), crash.frames.end(),
                          [](const host::CrashFrame& f) { return OwnSource(f.file); });
  std::string frames;
  for (const host::CrashFrame& f : crash.frames) {
    frames += "\n  " + f.function + " " + f.file + ":" + std::to_string(f.line);
  }
  ASSERT_NE(own, crash.frames.begin()) << "the fault is in the driver's own code:" << frames;
  ASSERT_NE(own, crash.frames.end()) << "no frame of the driver's own code:" << frames;
  EXPECT_TRUE(std::all_of(crash.frames.begin(), own,
                          [](const host::CrashFrame& f) { return f.file.rfind("MdePkg/", 0) == 0; }))
      << "code other than MdePkg's between the fault and the driver:" << frames;
  EXPECT_TRUE(std::any_of(crash.frames.begin(), own, [](const host::CrashFrame& f) { return f.file == kPathTextFile; }))
      << "the fault is not in the text conversion:" << frames;
}

// The direct-connect entry walked when each call was made.
std::vector<std::optional<size_t>> DirectEntries(const std::vector<host::PlatformCallRecord>& calls) {
  std::vector<std::optional<size_t>> entries;
  std::optional<size_t> current;
  for (const host::PlatformCallRecord& call : calls) {
    if (call.call == PlatformCall::GetDirectPortEntry && call.index.has_value()) {
      current = *call.index;
    }
    entries.push_back(current);
  }
  return entries;
}

// How a call of each kind is failed: as the call fails, and for the port
// information also by succeeding without a record, which gives the same.
std::vector<json> FailureModes(PlatformCall kind) {
  if (kind == PlatformCall::GetDpiPortInfo) {
    return {json::object(), {{"nullRecord", true}}};
  }
  return {json::object()};
}

struct SweepCase {
  size_t board;
  PlatformCall call;
};

std::string SweepName(const SweepCase& c) {
  std::string name = std::string(kBoards[c.board].name) + "_" + host::PlatformCallName(c.call);
  std::replace(name.begin(), name.end(), '.', '_');
  return name;
}

void PrintTo(const SweepCase& c, std::ostream* os) { *os << SweepName(c); }

class CallFailureSweep : public ::testing::TestWithParam<SweepCase> {};

// One board and one kind of call: every site of that kind on the board is
// reached by the clean run and failed, call by call.
// Every backplane decode reads the whole CPLD directory again, so a board's
// CPLD reads are one register sequence repeated per decode (thousands of
// reads). Failing each of them would take minutes under the sanitizers and
// show nothing new: a read's failure reaches only the decode it is in. So
// every read of a site's first and last decode is failed, and one read of
// each decode between them, its place in the decode moving on by a prime
// stride so that the failures land on ever other registers. A decode starts
// where the site's first register is read again.
std::vector<size_t> CpldDecodeSample(const std::vector<host::PlatformCallRecord>& calls,
                                     const std::vector<size_t>& indexes) {
  std::vector<std::vector<size_t>> decodes;
  for (size_t index : indexes) {
    if (decodes.empty() || calls[index].cpldAddress == calls[indexes.front()].cpldAddress) {
      decodes.emplace_back();
    }
    decodes.back().push_back(index);
  }
  constexpr size_t kStride = 37;
  std::vector<size_t> sample;
  for (size_t d = 0; d < decodes.size(); ++d) {
    if (d == 0 || d + 1 == decodes.size()) {
      sample.insert(sample.end(), decodes[d].begin(), decodes[d].end());
    } else {
      sample.push_back(decodes[d][(d * kStride) % decodes[d].size()]);
    }
  }
  return sample;
}

TEST_P(CallFailureSweep, EachFailedCallGivesWhatItsSiteGives) {
  const Board& board = kBoards[GetParam().board];
  const PlatformCall kind = GetParam().call;
  json scenario = BoardJson(board);
  test::ImageSymbols symbols(host::DefaultImagePath());
  SweepRun clean = RunBoard(scenario, &symbols, std::bitset<host::kPlatformCallKinds>().set(static_cast<size_t>(kind)));
  ASSERT_EQ(clean.trace.steps.size(), kSteps.size());
  ASSERT_EQ(clean.trace.steps[kLoad].status, EFI_SUCCESS);
  ASSERT_EQ(clean.trace.pool.outstandingBytes, kPrivateRecordBytes) << "the clean run keeps the private record alone";
  ASSERT_TRUE(clean.watchViolations.empty());

  const std::vector<host::PlatformCallRecord>& calls = clean.trace.calls;
  std::vector<std::optional<size_t>> directEntries = DirectEntries(calls);
  std::vector<LastLookup> lastLookups = LastLookups(calls, clean.sites);
  std::map<Site, std::vector<size_t>> sites;  // site: the indexes of its calls in the clean run
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].call == kind) {
      sites[clean.sites[i]].push_back(i);
    }
  }

  if (kind == PlatformCall::IoRead8) {
    for (auto& [site, indexes] : sites) {
      indexes = CpldDecodeSample(calls, indexes);
    }
  }

  // Each way of failing the call is loaded once; a run takes a copy with the
  // call's number.
  std::vector<host::Scenario> modes;
  for (const json& mode : FailureModes(kind)) {
    json fault = mode;
    fault["call"] = host::PlatformCallName(kind);
    fault["nth"] = 1;
    json failing = scenario;
    failing["faults"] = {{"failCalls", {fault}}};
    modes.push_back(Loaded(failing));
  }

  Twins twins(scenario);
  size_t failures = 0;
  size_t pathTextDeaths = 0;
  for (const auto& [site, indexes] : sites) {
    SCOPED_TRACE(site.Text());
    std::optional<Outcome> outcome = OutcomeOf(site);
    ASSERT_TRUE(outcome.has_value()) << "a call site without a rule: " << site.Text();
    for (size_t index : indexes) {
      const host::PlatformCallRecord& call = calls[index];
      SCOPED_TRACE(std::string(host::PlatformCallName(kind)) + " " + std::to_string(call.nth) + " after \"" +
                   call.lastLine + "\"" + (call.port.empty() ? "" : " on " + call.port));
      for (const host::Scenario& mode : modes) {
        host::Scenario failing = mode;
        failing.faults.failCalls[0].nth = call.nth;
        ++failures;
        if (*outcome == Outcome::PathTextFatal) {
          bool died = false;
          ExpectPathTextFailure(failing, call, clean.trace, died);
          pathTextDeaths += died ? 1 : 0;
          continue;
        }
        SweepRun failed = RunBoard(std::move(failing), nullptr);
        ASSERT_EQ(failed.trace.steps.size(), kSteps.size());
        ASSERT_EQ(failed.trace.faults.size(), 1u);
        EXPECT_EQ(failed.trace.faults[0].hits, 1u) << "the failure did not reach its call";
        ExpectSound(failed);
        ExpectOutcome(*outcome,
                      Failure{call, directEntries[index], lastLookups[index], mode.faults.failCalls[0].nullRecord},
                      clean.trace, failed.trace, twins);
        if (::testing::Test::HasFatalFailure()) {
          return;
        }
      }
    }
  }
  // The source lines and contexts reached, for the figures of the README.
  std::set<std::string> lines;
  std::string contexts;
  for (const auto& [site, indexes] : sites) {
    lines.insert(std::string(host::PlatformCallName(site.call)) + " at " + site.location);
    contexts += site.Text() + "\n";
  }
  std::string lineList;
  for (const std::string& line : lines) {
    lineList += line + "\n";
  }
  RecordProperty("callSites", lineList);
  RecordProperty("contexts", contexts);
  RecordProperty("calls", static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                                         [kind](const auto& c) { return c.call == kind; })));
  RecordProperty("failures", static_cast<int>(failures));
  RecordProperty("pathTextDeaths", static_cast<int>(pathTextDeaths));
}

std::vector<SweepCase> AllCases() {
  std::vector<SweepCase> cases;
  for (size_t board = 0; board < std::size(kBoards); ++board) {
    for (size_t kind = 0; kind < host::kPlatformCallKinds; ++kind) {
      cases.push_back({board, static_cast<PlatformCall>(kind)});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(BoardsAndCalls, CallFailureSweep, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) { return SweepName(info.param); });

// The four boards between them make every kind of call the platform can fail.
TEST(CallFailureSweepBoards, ReachEveryKindOfCall) {
  std::set<PlatformCall> reached;
  for (const Board& board : kBoards) {
    test::ImageSymbols symbols(host::DefaultImagePath());
    SweepRun clean = RunBoard(BoardJson(board), &symbols);
    for (const host::PlatformCallRecord& call : clean.trace.calls) {
      reached.insert(call.call);
    }
  }
  for (size_t kind = 0; kind < host::kPlatformCallKinds; ++kind) {
    EXPECT_EQ(reached.count(static_cast<PlatformCall>(kind)), 1u)
        << host::PlatformCallName(static_cast<PlatformCall>(kind)) << " is never made";
  }
}

}  // namespace
