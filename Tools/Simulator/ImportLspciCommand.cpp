// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The import-lspci subcommand: reads a dump file (or standard input) and
// writes the scenario skeleton to standard output or a file.
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "ImportLspci.h"

namespace sim {

namespace {

// Exit status of a dump that cannot be read, as for a refused scenario.
constexpr int kBadInput = 2;

// Filled by the command-line parser through the references bound in RegisterImportLspciCommand and
// read by Import once parsing is done. An empty output stands for standard output.
struct ImportOptions {
  std::vector<std::string> dumps;
  std::string output;
};

// Returns nullopt only when the file cannot be opened, and has then already written the message,
// so the caller just returns the status. An empty input is no failure here: it gives an empty
// string, which ImportLspci then refuses for having no function header.
std::optional<std::string> ReadDump(const std::string& dump) {
  std::stringstream text;
  if (dump == "-") {
    text << std::cin.rdbuf();
  } else {
    std::ifstream in(dump);
    if (!in) {
      std::cerr << "bayslot-sim: " << dump << ": cannot be read\n";
      return std::nullopt;
    }
    text << in.rdbuf();
  }
  return text.str();
}

// Joins the dumps in command-line order and imports the joined text, because only there can a
// bridge of one dump lead to a bus of another. With several dumps, each is first imported alone
// just for its error message. The skeleton of that pass is dropped.
int Import(const ImportOptions& options) {
  std::string all;
  std::string source;
  std::string skeleton;
  std::string error;
  for (const std::string& dump : options.dumps) {
    std::optional<std::string> text = ReadDump(dump);
    if (!text) {
      return kBadInput;
    }
    std::string name = dump == "-" ? "standard input" : dump;
    // Each dump alone first, so that a fault is named by its own file and line.
    if (options.dumps.size() > 1 && !ImportLspci(*text, name, skeleton, error)) {
      std::cerr << "bayslot-sim: " << name << ": " << error << "\n";
      return kBadInput;
    }
    // The importer recognises a header only as a whole line, so a dump without a final newline
    // gets one. Otherwise the first header of the next dump would be glued to this dump's last row
    // and its function lost.
    all += *text + (text->empty() || text->back() == '\n' ? "" : "\n");
    source += (source.empty() ? "" : ", ") + name;
  }
  if (!ImportLspci(all, source, skeleton, error)) {
    std::cerr << "bayslot-sim: " << source << ": " << error << "\n";
    return kBadInput;
  }
  if (options.output.empty()) {
    std::cout << skeleton;
    return 0;
  }
  // Opened only after the import has succeeded, so a refused dump leaves an existing output file
  // as it was.
  std::ofstream out(options.output);
  out << skeleton;
  if (!out) {
    std::cerr << "bayslot-sim: " << options.output << ": cannot be written\n";
    return kBadInput;
  }
  return 0;
}

}  // namespace

void RegisterImportLspciCommand(CLI::App& app) {
  // Shared, because the options below keep references to the fields after this function returns.
  // The copy held by the callback keeps them alive as long as the command.
  auto options = std::make_shared<ImportOptions>();
  CLI::App* command = app.add_subcommand(
      "import-lspci", "Turn the lspci -xxx / -xxxx dump of a real machine into a scenario skeleton");
  command->add_option("DUMP", options->dumps,
                      "Output of `lspci -D -xxxx` (or -xxx, -vvv text allowed); - reads standard input; several dumps "
                      "make one board")
      ->required();
  command->add_option("-o,--output", options->output, "Write the skeleton to this file instead of standard output");
  command->footer(
      "The skeleton holds pci.hostBridges and pci.functions (each with its configDump, a name made from its\n"
      "location, its type and its bus numbers); complete it with dpiPci2, dpiNvme, cpld and bmc, then run it.\n"
      "Every hex row must be whole (16 two-digit bytes, rows from 00 in order up to 64, 128, 256 or 4096 bytes);\n"
      "a dump that breaks that, or cannot be read, ends with exit status 2, naming the function and the line.\n"
      "The tree follows the bridges' bus ranges; what they do not place (a bus inside a bridge's range that no\n"
      "bridge of the dumps has as its secondary bus, a range reaching past the one above it) is listed on top.\n"
      "Example:\n"
      "  sudo lspci -D -xxxx -vvv > board.txt\n"
      "  bayslot-sim import-lspci board.txt -o board.json\n"
      "  bayslot-sim run board.json");
  // The status travels in the exception even when it is 0, so whoever catches it must take the
  // exit code from it and not treat it as a failure in itself.
  command->callback([options]() { throw CLI::RuntimeError(Import(*options)); });
}

}  // namespace sim
