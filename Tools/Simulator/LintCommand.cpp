// `bayslot-sim lint`: what is wrong in the platform's tables.
#include <iostream>
#include <memory>

#include "Commands.h"
#include "Lint.h"
#include "Session.h"

namespace sim {

namespace {

// Exit status when any warning is found.
constexpr int kWarningsFound = 1;

int RunLint(const Session& session) {
  std::vector<Warning> warnings = Lint(session);
  WriteWarnings(std::cout, warnings, Style::ForStdout());
  return warnings.empty() ? 0 : kWarningsFound;
}

}  // namespace

void RegisterLintCommand(CLI::App& app) {
  auto options = std::make_shared<ScenarioOptions>();
  CLI::App* lint = app.add_subcommand(
      "lint", "Warn about problems in the platform's tables that the driver passes over silently; exit 1 if any");
  AddScenarioOptions(*lint, *options);
  lint->footer(
      "Rules: direct entries whose port is missing [direct-port-missing], not hot-plug [direct-port-not-hotplug]\n"
      "or with bay/slot 0xFF [direct-bay-slot-unset]; switch entries never taken [switch-entry-unused];\n"
      "drive-capable ports no entry pairs [candidate-unpaired]; two drive ports with the same Physical Slot\n"
      "Number [slot-number-collision]; bays above 7 [bay-above-7]; the same segment and bus twice in the map\n"
      "[duplicate-bus]; more than 24 drives in one bay [bay-over-24].\n"
      "Exit status 1 when any warning is found, 0 otherwise, 2 for a scenario the loader refuses.\n"
      "Each warning ends with its rule name in brackets, such as [slot-number-collision].\n"
      "Example:\n"
      "  bayslot-sim lint my-board.json || echo 'fix the tables first'");
  lint->callback([options]() { throw CLI::RuntimeError(WithSession(*options, RunLint)); });
}

}  // namespace sim
