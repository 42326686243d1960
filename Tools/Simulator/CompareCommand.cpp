// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// `bayslot-sim compare`: one board, two runs, the simulator's (on the driver
// image built with the QEMU build's settings) and the firmware's in QEMU,
// and every difference between them, part by part.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "Commands.h"
#include "Compare.h"
#include "QemuSession.h"
#include "SmbiosDump.h"

namespace sim {

namespace {

int RunCompare(const QemuOptions& options) {
  // Both runs below use this one loaded scenario, so any adaptation made for QEMU applies to the
  // simulator as well and is not reported as a difference.
  std::optional<QemuBoardScenario> board = LoadForQemu(options, std::cerr);
  if (!board) {
    return kBadScenario;
  }
  Style style = Style::ForStdout();
  std::cout << style.Heading("Compare") << ": " << (options.file.empty() ? "built-in scenario" : options.file)
            << "\n";
  // Printed before either run starts, so the changes to the board are shown even when QEMU fails.
  WriteChanges(std::cout, board->changes);
  auto started = std::chrono::steady_clock::now();
  // Uses the image built with the QEMU build's settings, so that differences in build settings do
  // not appear as differences in behaviour.
  Session simulator = RunSession(board->scenario, qemu::QemuBuildImage());
  // Set once the run is over, so it cannot influence it; the session carries it into the
  // comparisons below.
  simulator.platformVendorId = qemu::kPlatformPciVendorId;
  double simulated = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::string error;
  std::optional<qemu::FirmwareRun> run = qemu::RunOnQemu(board->scenario, options.run, error);
  // A QEMU run that fails ends with status 1, the same as a run with differences; only the message
  // on stderr tells them apart.
  if (!run) {
    std::cerr << "bayslot-sim: " << error << "\n";
    return 1;
  }
  // An empty directory name means there is no run directory to write to or to mention. Otherwise
  // the scenario as it was run is stored beside the run's files.
  if (!run->directory.empty()) {
    std::ofstream(std::filesystem::path(run->directory) / "scenario.json") << board->json.dump(2) << "\n";
  }
  Session firmware = FirmwareSession(board->scenario, *run);
  char times[128];
  std::snprintf(times, sizeof(times), "simulator %.2f s (PcdPlatformPciVendorId 0x%04X), QEMU %.1f s", simulated,
                qemu::kPlatformPciVendorId, run->seconds);
  std::cout << times << (run->directory.empty() ? "" : "; files in " + run->directory) << "\n\n";
  std::vector<ComparedPart> parts = CompareRuns(simulator, firmware, run->problems);
  // Appended before printing and counting, so SMBIOS differences affect the exit status like those
  // of any other part.
  parts.push_back(CompareSmbios(simulator, *run, options.run));
  WriteComparison(std::cout, parts, style);
  return Counted(parts) == 0 ? 0 : 1;
}

}  // namespace

void RegisterCompareCommand(CLI::App& app) {
  // Parsing fills the options after this function has returned, so they cannot be a local
  // variable. The callback holds a copy of the shared pointer, which keeps them alive as long as
  // the command.
  auto options = std::make_shared<QemuOptions>();
  CLI::App* compare = app.add_subcommand(
      "compare", "Run a scenario in the simulator and in real firmware under QEMU; print every difference");
  AddQemuOptions(*compare, *options);
  compare->footer(
      "Runs the board as bayslot-sim qemu does, and in the simulator on the driver image built with the QEMU\n"
      "build's settings (PcdPlatformPciVendorId 0x0000), then prints every difference, part by part: the map,\n"
      "the slot records, the IPMI exchanges (request bytes, status, response), the configuration writes\n"
      "(offset, width, value, before, after), the log lines, the event order, the statuses, the asserts, and\n"
      "the board (where the firmware found other registers than the scenario's), and the SMBIOS slot structures\n"
      "(QEMU's table, after the reference producer, against the simulator's dump of the same producer rules,\n"
      "both decoded by dmidecode --from-dump -t 9; at --smbios-version, default 2.8). A difference that is QEMU's\n"
      "own, such as a write to Slot Capabilities that QEMU keeps read-only, is marked and not counted.\n"
      "Exit status 0 when nothing else differs, 1 otherwise, 2 for a board QEMU cannot emulate.\n"
      "Examples:\n"
      "  bayslot-sim compare Scenarios/qemu/legacy-drive-map.json --adapt\n"
      "  bayslot-sim compare my-board.json --adapt --keep /tmp/my-board-run");
  // The status is thrown even when it is 0, because a CLI11 callback returns nothing and the
  // exception is what carries the exit status out.
  compare->callback([options]() { throw CLI::RuntimeError(RunCompare(*options)); });
}

}  // namespace sim
