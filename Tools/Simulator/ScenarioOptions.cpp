// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The options every scenario-running sub-command shares, and the run.
#include <iostream>

#include "Commands.h"

namespace sim {

// The fields are bound by reference and written at parse time, so the object must outlive this
// call. Strings not given stay empty, which selects the defaults.
void AddScenarioOptions(CLI::App& command, ScenarioOptions& options) {
  command.add_option("FILE", options.file,
                     "Scenario file (JSON with comments, version 1). Without it, the built-in default platform runs");
  command.add_option("--image", options.image, "Driver image to load (default: the one this build produced)");
}

int WithSession(const ScenarioOptions& options, const std::function<int(const Session&)>& body) {
  std::optional<host::Scenario> scenario = LoadScenario(options.file, std::cerr);
  // The body is skipped here, so it can rely on a loaded scenario.
  if (!scenario) {
    return kBadScenario;
  }
  return body(RunSession(std::move(*scenario), options.image));
}

}  // namespace sim
