// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Loading a scenario for the QEMU board, and a firmware run as a Session.
#include "QemuSession.h"

#include <fstream>
#include <sstream>

#include "DefaultScenario.h"
#include "HostRun.h"
#include "ScenarioLoader.h"

namespace sim {

namespace {

// An empty path picks the built-in scenario and opens nothing. A named file that cannot be opened
// is reported on err and gives nullopt.
std::optional<std::string> ReadText(const std::string& file, std::ostream& err) {
  if (file.empty()) {
    return std::string(kDefaultScenario);
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    err << "bayslot-sim: " << file << ": cannot open the file\n";
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The loader takes text, so the JSON is dumped back to text first. Both the vendor-adjusted and
// the adapted JSON pass through here, which keeps each scenario in step with the JSON it came
// from.
std::optional<host::Scenario> Load(const std::string& source, const nlohmann::json& json, std::ostream& err) {
  host::Scenario scenario;
  std::string error;
  if (!host::LoadScenarioText(json.dump(), scenario, error)) {
    err << "bayslot-sim: " << source << ": " << error << "\n";
    return std::nullopt;
  }
  return scenario;
}

void Refuse(std::ostream& err, const std::string& source, const std::vector<qemu::Issue>& issues) {
  for (const qemu::Issue& issue : issues) {
    err << "bayslot-sim: " << source << ": " << qemu::IssueLine(issue) << "\n";
  }
}

}  // namespace

// CLI11 keeps references to the bound fields, so options must outlive the parse of command.
void AddQemuOptions(CLI::App& command, QemuOptions& options) {
  command.add_option("FILE", options.file,
                     "Scenario file (JSON with comments, version 1). Without it, the built-in default platform");
  command.add_flag("--adapt", options.adapt,
                   "Rewrite the board to what QEMU emulates (its IDs, subsystem IDs, register layout, bus numbers, no "
                   "CPLD) and say each change, instead of refusing it");
  command.add_option("--keep", options.run.keep, "Keep the run's files in this folder (emptied first)");
  // The default shown in the help is the value options holds at this call, so the run settings
  // must be filled in before it.
  command.add_option("--firmware", options.run.firmwareDir, "Folder with OVMF_CODE.fd and OVMF_VARS.fd")
      ->capture_default_str();
  command.add_option("--handler", options.run.handler, "The BMC simulator's storage-mapping handler module")
      ->capture_default_str();
  command.add_option("--timeout", options.run.timeout, "Seconds QEMU may run")->capture_default_str();
  command
      .add_option("--smbios-version", options.run.smbiosVersion,
                  "SMBIOS version of the board's table (default: 2.8, what OVMF takes from QEMU)")
      ->check(CLI::IsMember({"2.8", "3.5"}));
  // The range check refuses -1 on the command line; leaving the option out is the way to have no
  // E3.S bay.
  command
      .add_option("--e3s-bay", options.run.e3sBay,
                  "QEMU has no CPLD, so no bay is an E3.S one: after the steps, the stand-in platform driver makes "
                  "this bay's slot records an E3.S bay's (slot type 0xC6, length short, pitch 23.52 mm) for the "
                  "SMBIOS producer, and the simulator's dump does the same")
      ->check(CLI::Range(0, 255));
}

std::optional<QemuBoardScenario> LoadForQemu(const QemuOptions& options, std::ostream& err) {
  std::string source = options.file.empty() ? "built-in scenario" : options.file;
  std::optional<std::string> text = ReadText(options.file, err);
  if (!text) {
    return std::nullopt;
  }
  nlohmann::json json;
  try {
    // The last two arguments turn on exceptions and let the parser skip comments.
    json = nlohmann::json::parse(*text, nullptr, true, true);
  } catch (const nlohmann::json::exception&) {
    // The loader names the fault as it does for run.
    host::Scenario unused;
    std::string error;
    host::LoadScenarioText(*text, unused, error);
    err << "bayslot-sim: " << source << ": " << error << "\n";
    return std::nullopt;
  }
  // The vendor is replaced before the first load, so the loaded scenario, Adapt and Check all see
  // the same subsystem vendors.
  json = qemu::WithQemuPlatformVendor(std::move(json));
  std::optional<host::Scenario> scenario = Load(source, json, err);
  if (!scenario) {
    return std::nullopt;
  }
  QemuBoardScenario board;
  if (options.adapt) {
    qemu::Adapted adapted = qemu::Adapt(json, *scenario);
    if (!adapted.refusals.empty()) {
      Refuse(err, source, adapted.refusals);
      return std::nullopt;
    }
    board.changes = std::move(adapted.changes);
    json = std::move(adapted.json);
    // The scenario in hand still describes the board before the rewrite. Loading the adapted JSON
    // replaces it, so that Check below judges the board that will run.
    scenario = Load(source + " (adapted)", json, err);
    if (!scenario) {
      return std::nullopt;
    }
  }
  // An adapted board is checked too: a rewrite that still leaves an issue is refused like a board
  // that was never adapted.
  std::vector<qemu::Issue> issues = qemu::Check(*scenario);
  if (!issues.empty()) {
    Refuse(err, options.adapt ? source + " (adapted)" : source, issues);
    // Without --adapt, Adapt is run only for its refusals, to tell whether the option would help.
    // Its rewritten JSON is dropped and the board stays refused.
    if (!options.adapt) {
      // What --adapt would refuse as well: the board's shape, and the run's own parts.
      std::vector<qemu::Issue> lasting = qemu::Adapt(json, *scenario).refusals;
      if (lasting.empty()) {
        err << "bayslot-sim: QEMU cannot emulate this board as it is; --adapt rewrites it to what QEMU emulates\n";
      } else {
        // Names the first lasting refusal and counts the others: three refusals print the first
        // path followed by " and 2 more".
        err << "bayslot-sim: QEMU cannot emulate this board as it is, and --adapt cannot help with " << lasting[0].path
            << (lasting.size() > 1 ? " and " + std::to_string(lasting.size() - 1) + " more" : "")
            << ": it keeps each function's type, segment, device and function number, and the run's faults, "
               "steps, listeners and settings\n";
      }
    }
    return std::nullopt;
  }
  // The scenario and its JSON leave together, so a caller can rely on both describing the same
  // board.
  board.scenario = std::move(*scenario);
  board.json = std::move(json);
  return board;
}

Session FirmwareSession(host::Scenario scenario, const qemu::FirmwareRun& run) {
  Session session;
  session.image = "the driver in OVMF under QEMU";
  session.platformVendorId = qemu::kPlatformPciVendorId;
  session.trace = run.trace;
  session.json = run.json;
  // A map found in the trace itself wins; the probe's map and status stand in only when there is
  // none. The trace must already be in the session for this search.
  if (!FindHandedOutMap(session)) {
    SetMapAfterSteps(session, run.probeMap, run.probeStatus);
  }
  session.scenario = std::move(scenario);
  return session;
}

void WriteChanges(std::ostream& out, const std::vector<qemu::Issue>& changes) {
  for (const qemu::Issue& change : changes) {
    out << "adapted " << qemu::IssueLine(change) << "\n";
  }
}

}  // namespace sim
