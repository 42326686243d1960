// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// `bayslot-sim run`: the report for people, the JSON trace, or the cost table.
#include <iostream>
#include <memory>

#include "Commands.h"
#include "Cost.h"
#include "Lint.h"
#include "Report.h"
#include "Session.h"
#include "SmbiosDump.h"

namespace sim {

namespace {

// Registers the "run" subcommand and carries it out: parsed options fill one shared struct, a
// session is run for its scenario, and Run prints one of three outputs. An SMBIOS dump, if asked
// for, is written before any of them. The result becomes the process exit status, which travels
// out of the option parser as an exception.
struct RunOptions {
  ScenarioOptions scenario;
  bool json = false;
  bool cost = false;
  ReportOptions report;
  std::string smbiosDump;
};

int Run(const RunOptions& options, const Session& session) {
  // Done before anything is printed, so a failed dump leaves standard output empty and returns 1,
  // even if the driver crashed. An empty path means no dump was asked for.
  if (!options.smbiosDump.empty() && !WriteSmbiosDump(options.smbiosDump, session, options.report.smbiosVersion)) {
    std::cerr << "bayslot-sim: cannot write " << options.smbiosDump << "\n";
    return 1;
  }
  Style style = Style::ForStdout();
  // If both flags are given, --json wins and the cost table is not printed.
  if (options.json) {
    std::cout << session.json.dump(2) << "\n";
  } else if (options.cost) {
    // The cost table sets this session's trace beside that of a second, release run, which is
    // obtained only on this path.
    WriteCost(std::cout, session.trace, ReleaseRun(session), style);
  } else {
    WriteReportAndLint(std::cout, session, options.report, style);
  }
  // A crash changes the exit status, not the output: what was recorded has been printed by now.
  return session.trace.crash ? kDriverCrashed : 0;
}

}  // namespace

void WriteReportAndLint(std::ostream& out, const Session& session, const ReportOptions& options, const Style& style) {
  WriteReport(out, session, options, style);
  // Lint works on the session rather than on the printed text, and its findings close the output
  // under a heading with their count.
  std::vector<Warning> warnings = Lint(session);
  out << "\n" << style.Heading("Lint (" + CountText(warnings) + ")") << "\n";
  WriteWarnings(out, warnings, style);
}

void RegisterRunCommand(CLI::App& app) {
  // Parsing happens after this function has returned, and the flags below write straight into this
  // struct. Shared ownership through the callback's copy keeps it alive until then.
  auto options = std::make_shared<RunOptions>();
  CLI::App* run =
      app.add_subcommand("run", "Run a scenario against the driver; print the report, its JSON trace or its cost");
  AddScenarioOptions(*run, options->scenario);
  run->add_flag("--json", options->json, "Print the JSON trace instead of the report");
  run->add_flag("--cost", options->cost,
                "Print, per step, the hardware accesses and their modelled time in a release build (DEBUG "
                "compiled out) and in a debug build, instead of the report");
  // One flag serves two sections, as the same ReportOptions reach both the BMC exchanges and the
  // slot records.
  run->add_flag("--hex", options->report.hex, "Also print the raw bytes of slot records and BMC messages");
  run->add_flag("--log", options->report.log, "Also print the driver's log lines with their DEBUG levels");
  run->add_option("--smbios-dump", options->smbiosDump,
                  "Also write the SMBIOS table the reference producer builds from the records after the steps, as "
                  "a dmidecode --dump-bin file (read it with dmidecode --from-dump FILE -t 9)");
  run->add_option("--smbios-version", options->report.smbiosVersion,
                  "SMBIOS version of that table and of the report's slot structures")
      ->check(CLI::IsMember({"2.8", "3.5"}))
      ->capture_default_str();
  run->footer(
      "The report: the steps, each service with its number, and beside every status that is not a plain success\n"
      "the reason; the PCI tree as lspci -tv draws it, each port with its type, hot-plug, bay and slot, and its\n"
      "slot number, max payload and lock register (0xF60) before -> after; the bus-to-bay/slot map; every BMC\n"
      "message decoded; the slot records as the SMBIOS System Slots structures the reference producer adds for\n"
      "them, decoded by dmidecode --from-dump -t 9 (the simulator's own rendering of dmidecode 3.4 when it is\n"
      "not installed), each with the bay and what dmidecode leaves out beside it, marked; register writes;\n"
      "events; a summary;\n"
      "and the lint warnings (see bayslot-sim lint --help).\n"
      "Colour only on a terminal, and never with NO_COLOR set.\n"
      "A scenario that the loader refuses ends with exit status 2 and a message naming the key, such as\n"
      "  pci.functions[3].secondaryBus: expected 0..255, got 300\n"
      "A driver that crashes (a fault signal inside a step) does not take bayslot-sim down: the run ends at that\n"
      "step, the report (and --json's \"crash\") gives the signal, the faulting function and source line and the\n"
      "frames above it, the trace runs up to the crash, and the exit status is 3.\n"
      "Examples:\n"
      "  bayslot-sim run Scenarios/default.json --hex\n"
      "  bayslot-sim run my-board.json --cost\n"
      "  bayslot-sim run my-board.json --json > trace.json");
  // CLI11 callbacks return nothing, so the exit status leaves as a RuntimeError, which carries a
  // code. It is thrown for 0 as well; whoever catches it must take the code from it and not treat
  // the exception itself as a failure.
  run->callback([options]() { throw CLI::RuntimeError(
        WithSession(options->scenario, [&](const Session& session) { return Run(*options, session); })); });
}

}  // namespace sim
