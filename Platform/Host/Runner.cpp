// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Running a scenario: a fresh platform, the steps in order (image loads and
// service calls through the located protocol), and the trace at the end.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "HostCrash.h"
#include "HostPlatform.h"
#include "HostRun.h"

namespace host {
namespace {

// A slot-record list longer than this is taken to be corrupt.
constexpr size_t kMaxSlotRecords = 4096;
constexpr size_t kSlotRecordNextOffset = OFFSET_OF(PCIE_SSD_SLOT_INFO, Next);

struct StatusText {
  uint64_t status;
  const char* name;
};

const StatusText kStatusNames[] = {
    {EFI_SUCCESS, "EFI_SUCCESS"},
    {EFI_LOAD_ERROR, "EFI_LOAD_ERROR"},
    {EFI_INVALID_PARAMETER, "EFI_INVALID_PARAMETER"},
    {EFI_UNSUPPORTED, "EFI_UNSUPPORTED"},
    {EFI_BAD_BUFFER_SIZE, "EFI_BAD_BUFFER_SIZE"},
    {EFI_BUFFER_TOO_SMALL, "EFI_BUFFER_TOO_SMALL"},
    {EFI_NOT_READY, "EFI_NOT_READY"},
    {EFI_DEVICE_ERROR, "EFI_DEVICE_ERROR"},
    {EFI_WRITE_PROTECTED, "EFI_WRITE_PROTECTED"},
    {EFI_OUT_OF_RESOURCES, "EFI_OUT_OF_RESOURCES"},
    {EFI_VOLUME_CORRUPTED, "EFI_VOLUME_CORRUPTED"},
    {EFI_VOLUME_FULL, "EFI_VOLUME_FULL"},
    {EFI_NO_MEDIA, "EFI_NO_MEDIA"},
    {EFI_MEDIA_CHANGED, "EFI_MEDIA_CHANGED"},
    {EFI_NOT_FOUND, "EFI_NOT_FOUND"},
    {EFI_ACCESS_DENIED, "EFI_ACCESS_DENIED"},
    {EFI_NO_RESPONSE, "EFI_NO_RESPONSE"},
    {EFI_NO_MAPPING, "EFI_NO_MAPPING"},
    {EFI_TIMEOUT, "EFI_TIMEOUT"},
    {EFI_NOT_STARTED, "EFI_NOT_STARTED"},
    {EFI_ALREADY_STARTED, "EFI_ALREADY_STARTED"},
    {EFI_ABORTED, "EFI_ABORTED"},
    {EFI_ICMP_ERROR, "EFI_ICMP_ERROR"},
    {EFI_TFTP_ERROR, "EFI_TFTP_ERROR"},
    {EFI_PROTOCOL_ERROR, "EFI_PROTOCOL_ERROR"},
    {EFI_INCOMPATIBLE_VERSION, "EFI_INCOMPATIBLE_VERSION"},
    {EFI_SECURITY_VIOLATION, "EFI_SECURITY_VIOLATION"},
    {EFI_CRC_ERROR, "EFI_CRC_ERROR"},
    {EFI_END_OF_MEDIA, "EFI_END_OF_MEDIA"},
    {EFI_END_OF_FILE, "EFI_END_OF_FILE"},
    {EFI_INVALID_LANGUAGE, "EFI_INVALID_LANGUAGE"},
    {EFI_COMPROMISED_DATA, "EFI_COMPROMISED_DATA"},
    {EFI_WARN_UNKNOWN_GLYPH, "EFI_WARN_UNKNOWN_GLYPH"},
    {EFI_WARN_DELETE_FAILURE, "EFI_WARN_DELETE_FAILURE"},
    {EFI_WARN_WRITE_FAILURE, "EFI_WARN_WRITE_FAILURE"},
    {EFI_WARN_BUFFER_TOO_SMALL, "EFI_WARN_BUFFER_TOO_SMALL"},
    {EFI_WARN_STALE_DATA, "EFI_WARN_STALE_DATA"},
};

}  // namespace

std::string DefaultImagePath() { return OSKAN_DRIVER_IMAGE_PATH; }

// A status outside the table comes back in hex; 0x and 16 digits with the final null need 19 of
// the 24 bytes.
std::string StatusName(uint64_t status) {
  for (const StatusText& known : kStatusNames) {
    if (known.status == status) {
      return known.name;
    }
  }
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(status));
  return text;
}

// Runs one scenario call and records its outcome. The counters are a difference against a copy
// taken before the call, so they include what listener calls nested in it did.
CallRecord HostPlatform::RunCall(const Call& call) {
  CallRecord record;
  record.call = call.call;
  Counters before = trace_.counters;
  auto run = [&] {
    if (call.call == "load" || call.call == "loadAgain") {
      record.status = LoadImage(imagePath_);
    } else {
      record.status = CallService(call, record);
    }
  };
  // Only the outermost call is guarded. A fault in a listener call nested in it therefore ends the
  // whole step, and the crash is marked on the step's record.
  if (guardCalls_ && !guarding_) {
    guarding_ = true;
    std::optional<CaughtFault> fault = RunGuarded(run);
    guarding_ = false;
    if (fault) {
      record.crashed = true;
      trace_.crash = DescribeFault(*fault, step_);
    }
  } else {
    run();
  }
  record.counters = Difference(trace_.counters, before);
  return record;
}

// Takes the protocol straight from the database, so a fault the scenario sets for LocateProtocol
// does not hit the runner's own lookup. A known name whose function pointer is null falls through
// to the error at the end.
EFI_STATUS HostPlatform::CallService(const Call& call, CallRecord& record) {
  std::optional<void*> found = database_.First(gOskanSetBayAndSlotProtocolGuid);
  if (!found.has_value() || *found == nullptr) {
    return EFI_NOT_FOUND;
  }
  auto* protocol = static_cast<OSKAN_SET_BAY_AND_SLOT_PROTOCOL*>(*found);
  const std::string& name = call.call;
  if (name == "SetPcieSsdBayAndSlotNumbersToBrovik" && protocol->SetPcieSsdBayAndSlotNumbersToBrovik != nullptr) {
    return protocol->SetPcieSsdBayAndSlotNumbersToBrovik();
  }
  if (name == "GetPcieSsdSlotInfoList" && protocol->GetPcieSsdSlotInfoList != nullptr) {
    // The service writes the head only when its walk completed, and then
    // hands out the list whatever status it returns.
    PCIE_SSD_SLOT_INFO unwritten{};
    PCIE_SSD_SLOT_INFO* head = &unwritten;
    EFI_STATUS status = protocol->GetPcieSsdSlotInfoList(&head);
    // The start value's address tells an untouched head from one set to nullptr, which counts as
    // written and gives an empty list.
    if (head != &unwritten) {
      record.records = WalkSlotRecords(head, call.free);
    }
    return status;
  }
  if (name == "PrepareNVMeBusToBaySlotMap" && protocol->PrepareNVMeBusToBaySlotMap != nullptr) {
    return protocol->PrepareNVMeBusToBaySlotMap();
  }
  if (name == "GetNVMeBaySlotMap" && protocol->GetNVMeBaySlotMap != nullptr) {
    NVME_BUS_BAY_SLOT_MAP* map = nullptr;
    EFI_STATUS status = protocol->GetNVMeBaySlotMap(&map);
    if (!EFI_ERROR(status) && map != nullptr) {
      record.map = Snapshot(map);
    }
    return status;
  }
  if (name == "ConfigureMaxPayloadSize" && protocol->ConfigureMaxPayloadSize != nullptr) {
    return protocol->ConfigureMaxPayloadSize();
  }
  Error("no service to call for \"" + name + "\"");
  return EFI_UNSUPPORTED;
}

// Copies the map's values out, so the record does not change when the driver later alters or
// releases its arrays. A null array counts as empty whatever its count says, and counts are capped
// at MAX_NVME_MAP_ENTRIES to bound the reads if a count is corrupt.
MapSnapshot HostPlatform::Snapshot(const void* address) const {
  const auto* map = static_cast<const NVME_BUS_BAY_SLOT_MAP*>(address);
  MapSnapshot snapshot;
  size_t drives = map->DrivePorts != nullptr ? std::min<UINTN>(map->DrivePortCount, MAX_NVME_MAP_ENTRIES) : 0;
  for (size_t i = 0; i < drives; ++i) {
    const NVME_DRIVE_PORT_ENTRY& e = map->DrivePorts[i];
    snapshot.drivePorts.push_back({e.Segment, e.Bus, PortName(e.PciIo), e.Bay, e.Slot});
  }
  size_t links =
      map->SwitchLinkPorts != nullptr ? std::min<UINTN>(map->SwitchLinkPortCount, MAX_NVME_MAP_ENTRIES) : 0;
  for (size_t i = 0; i < links; ++i) {
    snapshot.switchLinkPorts.push_back({map->SwitchLinkPorts[i].Bus, PortName(map->SwitchLinkPorts[i].PciIo)});
  }
  size_t roots = map->RootPorts != nullptr ? std::min<UINTN>(map->RootPortCount, MAX_NVME_MAP_ENTRIES) : 0;
  for (size_t i = 0; i < roots; ++i) {
    snapshot.rootPorts.push_back({map->RootPorts[i].Bus, PortName(map->RootPorts[i].PciIo)});
  }
  return snapshot;
}

// Copies the list into records before anything is freed. A walk that breaks off keeps the records
// read so far.
std::vector<SlotRecord> HostPlatform::WalkSlotRecords(void* head, bool free) {
  std::vector<SlotRecord> records;
  std::vector<void*> nodes;
  for (void* node = head; node != nullptr;) {
    // A node seen before means a loop. The cap lets 4096 records through and stops at the next
    // node.
    if (std::find(nodes.begin(), nodes.end(), node) != nodes.end() || nodes.size() == kMaxSlotRecords) {
      Error("the slot-record list does not end");
      break;
    }
    // The node is checked against the pool before its bytes or its Next are read.
    if (pool_.Holding(node, sizeof(PCIE_SSD_SLOT_INFO)) == nullptr) {
      Error("a slot record lies outside the pool");
      break;
    }
    SlotRecord record;
    std::memcpy(record.bytes.data(), node, sizeof(PCIE_SSD_SLOT_INFO));
    // The raw pointer would differ from run to run, so it is blanked and the order is kept as an
    // index: of 3 records the first two get next 1 and 2, the last none.
    std::memset(record.bytes.data() + kSlotRecordNextOffset, 0, sizeof(void*));
    records.push_back(record);
    nodes.push_back(node);
    node = static_cast<PCIE_SSD_SLOT_INFO*>(node)->Next;
  }
  for (size_t i = 0; i + 1 < records.size(); ++i) {
    records[i].next = i + 1;
  }
  // Freeing waits until the walk is over, as Next is read from the nodes. The collected nodes are
  // distinct, so even a looping list has each freed once.
  if (free) {
    for (void* node : nodes) {
      RunnerFree(node);
    }
  }
  return records;
}

// Makes its platform the active one while the steps run, then puts back the one that was active
// before. The first crash ends the steps; the call that crashed is still recorded.
Trace RunScenario(const Scenario& scenario, const std::string& imagePath, DebugOutput debug, Crashes crashes) {
  HostPlatform platform(scenario);
  platform.SetImagePath(imagePath);
  platform.GuardCalls(crashes == Crashes::Reported);
  HostPlatform* previous = platform.Activate();
  for (size_t i = 0; i < scenario.steps.size() && !platform.GetTrace().crash; ++i) {
    platform.SetStep(i);
    CallRecord record = platform.RunCall(scenario.steps[i]);
    // A load's constructors turn every level on; a release image prints nothing.
    if (debug == DebugOutput::Off) {
      platform.SetPrintLevelMask(0);
    }
    platform.GetTrace().steps.push_back(std::move(record));
  }
  // The trace is finished before the images are unloaded, and moved out before the platform is
  // destroyed on return.
  platform.FinishTrace();
  platform.UnloadImages();
  Trace trace = std::move(platform.GetTrace());
  HostPlatform::Restore(previous);
  return trace;
}

}  // namespace host
