// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Failing single calls of the image into the platform (faults.failCalls):
// every call kind is counted; an entry whose filters match a call, and whose
// n-th match it is when it gives one, fails that call. A run may also note
// every call it sees, with the step and the last line logged before it.
#include <execinfo.h>

#include <algorithm>
#include <iterator>

#include "HostPlatform.h"

namespace host {
namespace {

// Frames of a recorded call chain: the platform's own few, then the image's.
constexpr int kCallerFrames = 24;

struct CallName {
  PlatformCall call;
  const char* name;
};

// Rows must stand in the order of PlatformCall's values, because PlatformCallName uses the value
// as an index. The assertion below checks only how many there are, so two swapped rows would still
// build and give wrong names.
constexpr CallName kCallNames[] = {
    {PlatformCall::AllocatePool, "AllocatePool"},
    {PlatformCall::HandleProtocol, "HandleProtocol"},
    {PlatformCall::LocateHandleBuffer, "LocateHandleBuffer"},
    {PlatformCall::LocateProtocol, "LocateProtocol"},
    {PlatformCall::LocateDevicePath, "LocateDevicePath"},
    {PlatformCall::InstallMultipleProtocolInterfaces, "InstallMultipleProtocolInterfaces"},
    {PlatformCall::InstallProtocolInterface, "InstallProtocolInterface"},
    {PlatformCall::UninstallProtocolInterface, "UninstallProtocolInterface"},
    {PlatformCall::PciRead, "Pci.Read"},
    {PlatformCall::PciWrite, "Pci.Write"},
    {PlatformCall::GetLocation, "GetLocation"},
    {PlatformCall::EcamRead, "EcamRead"},
    {PlatformCall::GetDirectPortEntry, "GetDirectPortEntry"},
    {PlatformCall::GetSwitchPortEntry, "GetSwitchPortEntry"},
    {PlatformCall::GetDpiPortInfo, "GetDpiPortInfo"},
    {PlatformCall::GetNvmeBusSequence, "GetNvmeBusSequence"},
    {PlatformCall::SwizzleNvmeEntries, "SwizzleNvmeEntries"},
    {PlatformCall::IsFeatureSet, "IsFeatureSet"},
    {PlatformCall::GetSettingValue, "GetSettingValue"},
    {PlatformCall::SendIpmiCommand, "SendIpmiCommand"},
    {PlatformCall::IoRead8, "IoRead8"},
};
static_assert(std::size(kCallNames) == kPlatformCallKinds, "a name for every call kind");

}  // namespace

const char* PlatformCallName(PlatformCall call) { return kCallNames[static_cast<size_t>(call)].name; }

// Matches the whole name with its case and dots, so "Pci.Read" is found and "PciRead" is not; an
// unknown name gives nullopt.
std::optional<PlatformCall> PlatformCallByName(const std::string& name) {
  for (const CallName& known : kCallNames) {
    if (name == known.name) {
      return known.call;
    }
  }
  return std::nullopt;
}

// Returns the rule that fails this call, or nullptr to let it through. The pointer leads into
// scenario_.faults.failCalls, so it holds only while that vector stays unchanged.
const CallFault* HostPlatform::Intercept(PlatformCall call, const CallSite& site) {
  // Counted before the early return, so the number runs from 1 over all calls of this kind,
  // whether or not a rule matches them.
  uint64_t nth = ++callCounts_[static_cast<size_t>(call)];
  const std::vector<CallFault>& rules = scenario_.faults.failCalls;
  if (rules.empty() && !recordCalls_) {
    return nullptr;
  }

  // The function the call reaches, looked up only when something asks.
  std::optional<std::string> port;
  // Works the name out at most once per call; an empty name is kept too, since the optional then
  // holds a value. The protocol comes first, then the one on the handle, then the address.
  auto portName = [&]() -> const std::string& {
    if (!port.has_value()) {
      const EFI_PCI_IO_PROTOCOL* pciIo = site.pciIo;
      void* interface = nullptr;
      if (pciIo == nullptr && site.handle != nullptr &&
          database_.Get(site.handle, gEfiPciIoProtocolGuid, &interface) == EFI_SUCCESS) {
        pciIo = static_cast<const EFI_PCI_IO_PROTOCOL*>(interface);
      }
      if (pciIo != nullptr) {
        port = PortName(pciIo);
      } else if (site.address != nullptr) {
        std::optional<size_t> index =
            pci_.Find(site.address->segment, site.address->bus, site.address->device, site.address->function);
        port = index.has_value() ? pci_.Function(*index).name : std::string();
      } else {
        port = std::string();
      }
    }
    return *port;
  };
  auto guidName = [&]() { return site.guid != nullptr ? GuidName(*site.guid) : std::string(); };

  const CallFault* fired = nullptr;
  // The loop runs on after a rule has fired, so that later rules still count this call among their
  // matches.
  for (size_t i = 0; i < rules.size(); ++i) {
    const CallFault& rule = rules[i];
    // The kind is compared first, so a rule for another kind never triggers the port lookup.
    // countOnly works one way: a rule without it takes both sorts of call.
    if (rule.call != call || (rule.port.has_value() && *rule.port != portName()) ||
        (rule.offset.has_value() && rule.offset != site.offset) ||
        (rule.guid.has_value() && *rule.guid != guidName()) ||
        (rule.index.has_value() && rule.index != site.index) || (rule.countOnly && !site.countOnly) ||
        (rule.ioPort.has_value() && rule.ioPort != site.ioPort) ||
        (rule.cpldAddress.has_value() && rule.cpldAddress != site.cpldAddress)) {
      continue;
    }
    // Counts this rule's own matches, not calls of the kind. With nth 2, the first match gives 1
    // and passes, the second gives 2 and fails, the third gives 3 and passes.
    uint64_t matched = ++faultMatches_[i];
    // The first rule in the list wins.
    if ((rule.nth.has_value() && *rule.nth != matched) || fired != nullptr) {
      continue;
    }
    fired = &rule;
    // trace_.faults runs parallel to the rules, one entry at the same index; hits counts failed
    // calls, not mere matches.
    ++trace_.faults[i].hits;
  }

  if (recordCalls_) {
    PlatformCallRecord record;
    record.call = call;
    record.nth = nth;
    record.step = step_;
    // Empty until a line has been kept; Log stores none while keepDetail_ is off.
    record.lastLine = trace_.log.empty() ? std::string() : trace_.log.back().text;
    record.exchangesBefore = trace_.ipmi.size();
    record.port = portName();
    record.offset = site.offset;
    record.guid = guidName();
    record.index = site.index;
    record.countOnly = site.countOnly;
    record.cpldAddress = site.cpldAddress;
    record.failed = fired != nullptr;
    if (callersOf_.test(static_cast<size_t>(call))) {
      void* frames[kCallerFrames];
      int count = backtrace(frames, kCallerFrames);
      // Raw return addresses; the clamp keeps the end of the range from falling before its start.
      record.callers.assign(frames, frames + std::max(count, 0));
    }
    trace_.calls.push_back(std::move(record));
  }
  return fired;
}

}  // namespace host
