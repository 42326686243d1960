// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// `bayslot-sim dot`: the board as a Graphviz graph.
#include <iostream>
#include <memory>

#include "Commands.h"
#include "Dot.h"
#include "Session.h"

namespace sim {

namespace {

// Adds the dot subcommand, whose callback opens the session from the parsed options and lets this
// function write the graph to standard output.
int RunDot(const Session& session) {
  WriteDot(std::cout, session);
  return 0;
}

}  // namespace

void RegisterDotCommand(CLI::App& app) {
  // The callback runs during parsing, after this function has returned, so the options live in a
  // shared pointer that the lambda copies.
  auto options = std::make_shared<ScenarioOptions>();
  CLI::App* dot = app.add_subcommand("dot", "Write the board's PCI topology as a Graphviz graph, drives grouped by bay");
  AddScenarioOptions(*dot, *options);
  dot->footer(
      "Ports are coloured by their role in the map: drive ports blue (with bay and slot), switch-link ports\n"
      "orange, root ports above switch drives green, switch upstream ports grey; drives are yellow, and each\n"
      "bay is a cluster holding its drives, or a dashed box for an empty slot.\n"
      "Example:\n"
      "  bayslot-sim dot my-board.json | dot -Tsvg -o my-board.svg");
  // CLI11 callbacks return nothing, so the exit code travels in an exception, and that includes 0
  // for success.
  dot->callback([options]() { throw CLI::RuntimeError(WithSession(*options, RunDot)); });
}

}  // namespace sim
