// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// bayslot-sim: loads the driver image into a simulated UEFI platform built
// from a scenario file, runs the scenario's steps and reports what happened.
// Each sub-command lives in its own file and registers itself here.
#include <CLI/CLI.hpp>

#include "Commands.h"
#include "ImportLspci.h"

int main(int argc, char** argv) {
  CLI::App app{
      "bayslot-sim runs the OskanSetBayAndSlotDxe driver image on a simulated UEFI platform that a scenario file "
      "describes (PCI topology, platform port tables, BMC, backplane CPLD, faults, steps), and tells what the "
      "driver did and what in the platform's tables is wrong: which bay and slot each drive port gets, what the "
      "BMC is told byte by byte, which registers are written, what the SMBIOS slot records say.",
      "bayslot-sim"};
  app.footer(
      "Examples:\n"
      "  bayslot-sim run                               the report for the built-in default platform\n"
      "  bayslot-sim run my-board.json --json          the JSON trace of my-board.json\n"
      "  bayslot-sim run my-board.json --cost          hardware accesses and modelled time per step\n"
      "  bayslot-sim lint my-board.json                warnings about the board's tables (exit 1 if any)\n"
      "  bayslot-sim dot my-board.json | dot -Tsvg -o my-board.svg\n"
      "  bayslot-sim import-lspci lspci-D-xxxx.txt -o my-board.json\n"
      "  bayslot-sim qemu my-board.json --adapt        the same report, from the driver in OVMF under QEMU\n"
      "  bayslot-sim compare my-board.json --adapt     every difference between the simulator and QEMU\n"
      "Each sub-command has its own --help.");
  app.require_subcommand(1);

  sim::RegisterRunCommand(app);
  sim::RegisterLintCommand(app);
  sim::RegisterDotCommand(app);
  sim::RegisterImportLspciCommand(app);
  sim::RegisterQemuCommand(app);
  sim::RegisterCompareCommand(app);

  CLI11_PARSE(app, argc, argv);
  return 0;
}
