// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// `bayslot-sim qemu`: the scenario as a QEMU board, booted with the OVMF this
// build makes, and the same report (or trace) as `run`, drawn from what the
// firmware showed.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "Commands.h"
#include "QemuSession.h"
#include "Report.h"

namespace sim {

namespace {

struct QemuCommandOptions {
  QemuOptions qemu;
  bool json = false;
  ReportOptions report;
};

// Loads, boots and reports in that order. A scenario that cannot be loaded ends with kBadScenario,
// a boot that fails with 1.
int RunQemu(const QemuCommandOptions& options) {
  std::optional<QemuBoardScenario> board = LoadForQemu(options.qemu, std::cerr);
  if (!board) {
    return kBadScenario;
  }
  // With --json the standard output must hold nothing but the trace, so the change lines go to
  // standard error.
  WriteChanges(options.json ? std::cerr : std::cout, board->changes);
  std::string error;
  std::optional<qemu::FirmwareRun> run = qemu::RunOnQemu(board->scenario, options.qemu.run, error);
  if (!run) {
    std::cerr << "bayslot-sim: " << error << "\n";
    return 1;
  }
  // The directory is empty when the run's files were temporary and are already deleted; otherwise
  // the scenario as it was booted, changes included, is stored beside them.
  if (!run->directory.empty()) {
    std::ofstream(std::filesystem::path(run->directory) / "scenario.json") << board->json.dump(2) << "\n";
  }
  // Takes the scenario over by move, so board->scenario must not be read below this line.
  Session session = FirmwareSession(std::move(board->scenario), *run);
  Style style = Style::ForStdout();
  if (options.json) {
    std::cout << session.json.dump(2) << "\n";
  } else {
    WriteReportAndLint(std::cout, session, options.report, style);
    char seconds[32];
    std::snprintf(seconds, sizeof(seconds), "%.1f s", run->seconds);
    std::cout << "\nQEMU run: " << seconds << (run->directory.empty() ? "" : ", files in " + run->directory) << "\n";
  }
  // Problems found in a run that did finish do not suppress the report; they follow it on standard
  // error and turn the exit status into 1.
  for (const std::string& problem : run->problems) {
    std::cerr << "bayslot-sim: the firmware run: " << problem << "\n";
  }
  return run->problems.empty() ? 0 : 1;
}

}  // namespace

// CLI11 fills the options while parsing, after this function has returned. They therefore live in
// a shared_ptr, and the callback's copy of it keeps them alive.
void RegisterQemuCommand(CLI::App& app) {
  auto options = std::make_shared<QemuCommandOptions>();
  CLI::App* qemu = app.add_subcommand(
      "qemu", "Run a scenario in real firmware: the board in QEMU, the driver in OVMF; print the same report as run");
  AddQemuOptions(*qemu, options->qemu);
  qemu->add_flag("--json", options->json, "Print the JSON trace instead of the report");
  qemu->add_flag("--hex", options->report.hex, "Also print the raw bytes of slot records and BMC messages");
  qemu->add_flag("--log", options->report.log, "Also print the driver's log lines with their DEBUG levels");
  qemu->footer(
      "The scenario becomes a QEMU q35 board: root ports on bus 0 and, through pxb-pcie, on other root buses;\n"
      "switches (x3130-upstream, xio3130-downstream), nested ones too; NVMe drives and empty hot-plug slots.\n"
      "The DPI tables, the pass-over count, the DPI NVMe list, the features and the settings go to the\n"
      "stand-in platform driver, the BMC's answers and failing exchanges to the BMC simulator, the steps and\n"
      "listeners to the test driver, all through QEMU's fw_cfg. The report is drawn from what the firmware\n"
      "showed: the test driver's lines, the driver's log, the requests the BMC recorded, QEMU's trace of\n"
      "configuration writes. A board takes 3 to 5 s to boot (a silent BMC's timeouts add about 3.5 s an exchange).\n"
      "What QEMU cannot emulate is refused with exit status 2 and its key path, such as\n"
      "  pci.functions[4].vendorId: QEMU's switch upstream port is 104c:8232 (x3130-upstream)\n"
      "--adapt rewrites the board to QEMU's facts instead, and says each change.\n"
      "Examples:\n"
      "  bayslot-sim qemu Scenarios/qemu/slot-bus-map.json --adapt\n"
      "  bayslot-sim qemu my-board.json --adapt --json --keep /tmp/my-board-run");
  // A CLI11 callback returns nothing, so the exit status travels in the exception, for success (0)
  // as well. The code that parses the command line has to turn it into the process's status.
  qemu->callback([options]() { throw CLI::RuntimeError(RunQemu(*options)); });
}

}  // namespace sim
