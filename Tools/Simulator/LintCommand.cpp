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
      "lint",
      "Check the platform's tables for problems the driver passes over silently: direct entries whose port is "
      "missing, not hot-plug or has bay/slot 0xFF; switch entries never taken; drive-capable ports no entry "
      "pairs; two drive ports with the same Physical Slot Number; bays above 7; the same bus twice in the map; "
      "more than 24 drives in one bay. Exit status 1 when any warning is found, 0 otherwise");
  AddScenarioOptions(*lint, *options);
  lint->footer(
      "Each warning ends with its rule name in brackets, such as [slot-number-collision].\n"
      "Example:\n"
      "  bayslot-sim lint my-board.json || echo 'fix the tables first'");
  lint->callback([options]() { throw CLI::RuntimeError(WithSession(*options, RunLint)); });
}

}  // namespace sim
