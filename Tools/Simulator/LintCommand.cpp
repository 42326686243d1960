// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// `bayslot-sim lint`: what is wrong in the platform's tables.
#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>

#include "Commands.h"
#include "Lint.h"
#include "Session.h"

namespace sim {

namespace {

// Exit status when any warning is found.
constexpr int kWarningsFound = 1;

// The result becomes the process exit code: 1 when at least one finding is a warning, 0 when there
// are only notes or nothing at all.
int RunLint(const Session& session) {
  std::vector<Warning> warnings = Lint(session);
  WriteWarnings(std::cout, warnings, Style::ForStdout());
  return AnyWarning(warnings) ? kWarningsFound : 0;
}

}  // namespace

void RegisterLintCommand(CLI::App& app) {
  // The callback runs during parsing, after this function has returned, so the options live on the
  // heap and the lambda's copy of the pointer keeps them alive.
  auto options = std::make_shared<ScenarioOptions>();
  CLI::App* lint = app.add_subcommand(
      "lint", "Warn about problems in the platform's tables that the driver passes over silently; exit 1 if any");
  AddScenarioOptions(*lint, *options);
  size_t width = 0;
  for (const LintRule& rule : LintRules()) {
    width = std::max(width, std::strlen(rule.name));
  }
  std::string rules = "Rules (each warning ends with its rule in brackets):\n";
  for (const LintRule& rule : LintRules()) {
    // Width is the longest name's length, so the subtraction cannot wrap: with width 28, a
    // 20-character name is followed by 10 spaces.
    rules += "  " + std::string(rule.name) + std::string(width + 2 - std::strlen(rule.name), ' ') + rule.what +
             (rule.note ? " (a note)" : "") + "\n";
  }
  lint->footer(rules +
               "Notes are worth knowing and do not change the exit status.\n"
               "Exit status 1 when any warning is found, 0 otherwise, 2 for a scenario the loader refuses.\n"
               "Example:\n"
               "  bayslot-sim lint my-board.json || echo 'fix the tables first'");
  // The exception carries the status to CLI11_PARSE in main, which returns it as the exit code,
  // even when it is 0.
  lint->callback([options]() { throw CLI::RuntimeError(WithSession(*options, RunLint)); });
}

}  // namespace sim
