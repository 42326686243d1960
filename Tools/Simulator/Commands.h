// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The sub-commands of bayslot-sim. Each registers itself on the application:
// its options, its help with an example, and the callback that runs it.
// A callback ends the program by throwing CLI::RuntimeError(exit status).
#pragma once

#include <functional>
#include <string>

#include <CLI/CLI.hpp>

#include "Report.h"
#include "Session.h"

namespace sim {

void RegisterRunCommand(CLI::App& app);
void RegisterLintCommand(CLI::App& app);
void RegisterDotCommand(CLI::App& app);
void RegisterQemuCommand(CLI::App& app);
void RegisterCompareCommand(CLI::App& app);

// FILE and --image, as every sub-command that runs a scenario takes them.
struct ScenarioOptions {
  std::string file;
  std::string image;
};
void AddScenarioOptions(CLI::App& command, ScenarioOptions& options);

// The report of a run, then its lint warnings, as `run` prints them.
void WriteReportAndLint(std::ostream& out, const Session& session, const ReportOptions& options, const Style& style);

// Loads and runs the scenario and hands the run to body; returns body's exit
// status, or the loader's (2) when the scenario is refused.
int WithSession(const ScenarioOptions& options, const std::function<int(const Session&)>& body);

}  // namespace sim
