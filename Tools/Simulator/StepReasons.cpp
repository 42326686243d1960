// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Reasons from what the run shows: the scenario (which protocols and tables
// exist, which faults are injected), the driver's fixed log lines, and the
// BMC exchanges of the step.
#include "StepReasons.h"

#include <algorithm>
#include <regex>
#include <vector>

#include "HostUefi.h"

namespace sim {

namespace {

// The order is the numbering: CallTitle prints index + 1, so moving an entry renumbers the
// services in the report.
constexpr const char* kServices[] = {"SetPcieSsdBayAndSlotNumbersToBrovik", "GetPcieSsdSlotInfoList",
                                     "PrepareNVMeBusToBaySlotMap", "GetNVMeBaySlotMap", "ConfigureMaxPayloadSize"};
constexpr uint64_t kMapBuilderWarning = EFI_WARN_UNKNOWN_GLYPH;
// This text and kNoBusSequence are compared with ==, so they must match the driver's log line
// exactly, including the trailing newline and the space before it. kNoLegacyList is searched for
// as a substring. If the driver's wording changes, the reasons here silently become less specific.
constexpr const char* kBuildStart = "PrepareNVMeBusToBaySlotMap: Start\n";
constexpr const char* kNoBusSequence = "Couldnt get GetNvmeBusSequence \n";
constexpr const char* kNoLegacyList = "PopulateActiveNvmeList returned error";
constexpr const char* kLegacyEvent = "gNvmeLegacyBaySlotDataAvailableGuid";
constexpr uint8_t kSubGetStorageMapping = 0x37;
// Offset of the sub-command byte in an IPMI request; FailedExchanges compares that byte with
// kSubGetStorageMapping.
constexpr size_t kSubCommand = 1;
constexpr size_t kMaxMapEntries = 50;

// EFI_ERROR tests the top bit of the status, so warnings such as kMapBuilderWarning do not count
// as errors.
bool IsError(uint64_t status) { return EFI_ERROR(status); }

std::string Join(const std::vector<std::string>& parts, const std::string& separator) {
  std::string text;
  for (const std::string& part : parts) {
    text += (text.empty() ? "" : separator) + part;
  }
  return text;
}

bool AnyPciIo(const host::Scenario& scenario) {
  return std::any_of(scenario.functions.begin(), scenario.functions.end(),
                     [](const host::PciFunction& f) { return f.pciIo; });
}

// Whether a load installed the driver's protocol before the step.
bool Installed(const host::Trace& trace, size_t step) {
  // Looks at earlier steps alone: the given step does not count, even if it is a load itself. The
  // second bound keeps a step number past the end from reading outside the trace.
  for (size_t i = 0; i < step && i < trace.steps.size(); i++) {
    const std::string& call = trace.steps[i].call;
    if ((call == "load" || call == "loadAgain") && trace.steps[i].status == EFI_SUCCESS) {
      return true;
    }
  }
  return false;
}

// Why the one map build of the run published nothing.
std::string BuildFailure(const Session& session) {
  // Checked before the log, so a scenario without the protocol gets this cause whatever was
  // logged. An empty result means that neither the scenario nor the log explains the failure.
  if (!session.scenario.dpiPci2) {
    return "DPI PCI-2 protocol not installed (no dpiPci2)";
  }
  // Static, so the pattern is compiled once and not on each call.
  static const std::regex invalid(R"(Invalid PciNvmePort value (\d+))");
  for (const host::LogLine& line : session.trace.log) {
    std::smatch m;
    if (std::regex_search(line.text, m, invalid)) {
      // The first matching log line decides. A logged 0 means no drive port; 51 gives "the walks
      // found 51 drive ports, more than the map's 50".
      size_t count = std::stoul(m[1]);
      return count == 0 ? "the walks found no drive port"
                        : "the walks found " + std::to_string(count) + " drive ports, more than the map's " +
                              std::to_string(kMaxMapEntries);
    }
  }
  return "";
}

// The step whose call began the map build, if any did.
std::optional<size_t> BuildStep(const host::Trace& trace) {
  for (const host::LogLine& line : trace.log) {
    // The first start line gives the step. Without one the result is empty, and ServiceReason
    // speaks of "the build" with no step number.
    if (line.text == kBuildStart) {
      return line.step;
    }
  }
  return std::nullopt;
}

std::string MapWarning(const host::Scenario& scenario) {
  std::vector<std::string> causes;
  // dpiPci2 must be present, since it is dereferenced without a test; ServiceReason checks it
  // before calling.
  const host::DpiPci2& dpi = *scenario.dpiPci2;
  if (!dpi.direct || dpi.direct->empty()) {
    causes.push_back("direct-connect table absent or empty");
  }
  // The tests form a chain, so at most one switch cause is named, the first that applies. The
  // direct-connect cause above is independent and can stand beside it, as in "direct-connect table
  // absent or empty; switch table absent or empty".
  if (!dpi.switchEntries || dpi.switchEntries->empty()) {
    causes.push_back("switch table absent or empty");
  } else if (!AnyPciIo(scenario)) {
    causes.push_back("no PCI I/O handles for the switch walk");
  } else if (!scenario.dpiNvme) {
    causes.push_back("the switch walk did not run: DPI NVMe protocol not installed");
  }
  return Join(causes, "; ") + ": the map builder's result 1, EFI_WARN_UNKNOWN_GLYPH as UEFI names the value; the map "
                              "was published";
}

std::string ServiceReason(const Session& session, const std::string& call, uint64_t status, size_t step,
                          bool listener) {
  const host::Scenario& scenario = session.scenario;
  if (call == "PrepareNVMeBusToBaySlotMap" && status == kMapBuilderWarning && scenario.dpiPci2) {
    return MapWarning(scenario);
  }
  if (call == "PrepareNVMeBusToBaySlotMap" && IsError(status)) {
    std::string why = BuildFailure(session);
    return (why.empty() ? std::string("the build failed") : why) + ": no map";
  }
  if (call == "GetNVMeBaySlotMap" && IsError(status)) {
    std::optional<size_t> built = BuildStep(session.trace);
    std::string why = BuildFailure(session);
    // An empty optional never equals step, so a missing start line falls to the last case. With a
    // build in step 1 and the failing call in step 3, the text says "the build in step 1"; if both
    // are step 3, it says the build this call began, or for a listener the build of this step.
    std::string where = built == step ? (listener ? "the build of this step" : "the build this call began")
                        : built      ? "the build in step " + std::to_string(*built)
                                     : "the build";
    return "the map was not ready: " + where + " published nothing" + (why.empty() ? "" : ": " + why) +
           "; a map is built once per boot";
  }
  if ((call == "SetPcieSsdBayAndSlotNumbersToBrovik" || call == "GetPcieSsdSlotInfoList") &&
      status == EFI_NOT_FOUND) {
    // The first missing prerequisite is named, and the BMC counts for service 1 alone. If nothing
    // is missing, control leaves this block and the tests below still get their turn.
    if (!scenario.dpiNvme) {
      return "DPI NVMe protocol not installed (no dpiNvme)";
    }
    if (call == "SetPcieSsdBayAndSlotNumbersToBrovik" && !scenario.bmc) {
      return "IPMI transport not installed (no bmc)";
    }
    if (!AnyPciIo(scenario)) {
      return "no PCI I/O handles";
    }
  }
  // Also reached by an EFI_NOT_FOUND that the block above could not explain. It needs the injected
  // fault in the scenario, so another error does not get blamed on the signal.
  if (call == "SetPcieSsdBayAndSlotNumbersToBrovik" && IsError(status) &&
      scenario.faults.failEventSignal.count(kLegacyEvent) != 0) {
    return std::string("the signal of ") + kLegacyEvent + " failed (faults.failEventSignal), and its status is the "
                                                          "service's";
  }
  if (call == "GetPcieSsdSlotInfoList" && status == EFI_OUT_OF_RESOURCES) {
    return "a slot record could not be allocated (faults.failAllocation); the records built so far were released";
  }
  if (call == "ConfigureMaxPayloadSize" && status == EFI_NOT_READY) {
    return "a table of the map holds records but has no address";
  }
  // Empty means no known cause; CallReason replaces it with the pointer to --log.
  return "";
}

std::string CallReason(const Session& session, const std::string& call, uint64_t status, size_t step,
                       bool listener) {
  if (status == EFI_SUCCESS) {
    return "";
  }
  std::string why;
  if (call == "load" || call == "loadAgain") {
    // A load status outside these three leaves why empty and gets the general text at the end.
    why = status == EFI_OUT_OF_RESOURCES
              ? "the private record could not be allocated (faults.failAllocation)"
          : status == EFI_DEVICE_ERROR
              ? "the protocol installation failed (faults.failInstall); the record was freed"
          : status == EFI_LOAD_ERROR ? "the image did not load (see Platform errors)"
                                                              : "";
  } else if (!Installed(session.trace, step) && status == EFI_NOT_FOUND) {
    // Without an earlier successful load there was nothing to call, so the tables and protocols of
    // the scenario are not to blame. An EFI_NOT_FOUND after a load goes to ServiceReason instead.
    why = "no driver protocol to call: no load step installed it";
  } else {
    why = ServiceReason(session, call, status, step, listener);
  }
  // A status other than success thus always gets some text, so the report has no unexplained line.
  return why.empty() ? "no reason the simulator knows; see --log" : why;
}

// The mark of a step whose exchanges with the BMC failed.
std::string FailedExchanges(const Session& session, size_t step) {
  size_t all = 0;
  size_t failed = 0;
  bool failedAnswer = false;
  for (const host::IpmiExchange& e : session.trace.ipmi) {
    // Exchanges are matched by step number, which includes those made by listeners that ran inside
    // the step.
    if (e.step != step) {
      continue;
    }
    all++;
    if (IsError(e.status)) {
      failed++;
      // The flag stays set once one failed request was a 0x37. The size is tested first, so a
      // request of one byte or none is not read past its end.
      failedAnswer = failedAnswer || (e.request.size() > kSubCommand && e.request[kSubCommand] == kSubGetStorageMapping);
    }
  }
  if (failed == 0) {
    return "";
  }
  // The plural follows the total and not the failures: "1 of 1 BMC exchange failed" but "1 of 8
  // BMC exchanges failed".
  return std::to_string(failed) + " of " + std::to_string(all) + " BMC exchange" + (all == 1 ? "" : "s") +
         " failed" + (failedAnswer ? " (a failed 0x37 answer reads bay 0, slot 0)" : "") +
         "; the service returns the event signal's status all the same, as its contract says";
}

// The mark of a publication that reached the BMC with nothing.
std::string NothingSent(const Session& session, size_t step) {
  // Indexed without a check; StepReason has already passed the same step through at(), which
  // throws when it is out of range.
  const host::CallRecord& record = session.trace.steps[step];
  bool exchanged = std::any_of(session.trace.ipmi.begin(), session.trace.ipmi.end(),
                               [&](const host::IpmiExchange& e) { return e.step == step; });
  // One exchange is enough to leave this mark out, even if it failed, because FailedExchanges then
  // covers the step. A warning status passes, as EFI_ERROR is false for it.
  if (record.call != "SetPcieSsdBayAndSlotNumbersToBrovik" || EFI_ERROR(record.status) || exchanged) {
    return "";
  }
  for (const host::LogLine& line : session.trace.log) {
    if (line.step != step) {
      continue;
    }
    // The first known line of this step decides; if neither text appears, the general sentence
    // after the loop is used.
    if (line.text == kNoBusSequence) {
      return "nothing reached the BMC: no map, and GetNvmeBusSequence failed or listed no drive";
    }
    if (line.text.find(kNoLegacyList) != std::string::npos) {
      return "nothing reached the BMC: the legacy drive list could not be made from the map";
    }
  }
  return "nothing reached the BMC";
}

}  // namespace

std::string CallTitle(const std::string& call) {
  // "GetNVMeBaySlotMap" is at index 3 and becomes "service 4, GetNVMeBaySlotMap". A name outside
  // the list is returned as it came.
  for (size_t i = 0; i < std::size(kServices); i++) {
    if (call == kServices[i]) {
      return "service " + std::to_string(i + 1) + ", " + call;
    }
  }
  return call;
}

std::string StepReason(const Session& session, size_t step) {
  const host::CallRecord& record = session.trace.steps.at(step);
  std::vector<std::string> parts;
  // The last two parts exclude each other: one needs a failed exchange in the step, the other
  // needs no exchange at all. Empty parts are dropped so that Join leaves no stray separator.
  for (const std::string& part : {CallReason(session, record.call, record.status, step, false),
                                   FailedExchanges(session, step), NothingSent(session, step)}) {
    if (!part.empty()) {
      parts.push_back(part);
    }
  }
  return Join(parts, "; ");
}

std::string ListenerReason(const Session& session, const host::CallRecord& call, size_t step) {
  // Uses the call reason alone. Exchanges carry a step and not a caller, so their failures are
  // reported once, with the signalling step.
  return CallReason(session, call.call, call.status, step, true);
}

}  // namespace sim
