// `bayslot-sim dot`: the board as a Graphviz graph.
#include <iostream>
#include <memory>

#include "Commands.h"
#include "Dot.h"
#include "Session.h"

namespace sim {

namespace {

int RunDot(const Session& session) {
  WriteDot(std::cout, session);
  return 0;
}

}  // namespace

void RegisterDotCommand(CLI::App& app) {
  auto options = std::make_shared<ScenarioOptions>();
  CLI::App* dot = app.add_subcommand(
      "dot",
      "Write the board's PCI topology as a Graphviz graph: drive ports, switch-link ports and root ports "
      "coloured by their role in the map, with their bay and slot, and the drives grouped by bay");
  AddScenarioOptions(*dot, *options);
  dot->footer(
      "Example:\n"
      "  bayslot-sim dot my-board.json | dot -Tsvg -o my-board.svg");
  dot->callback([options]() { throw CLI::RuntimeError(WithSession(*options, RunDot)); });
}

}  // namespace sim
