// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// What `bayslot-sim qemu` and `compare` share: a scenario loaded for the QEMU
// board (refused by key path, or adapted with its changes), its options, and
// a firmware run as a Session for the report.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "QemuBoard.h"
#include "QemuRun.h"
#include "Session.h"

namespace sim {

struct QemuOptions {
  std::string file;
  bool adapt = false;
  qemu::RunSettings run = qemu::DefaultRunSettings();
};
void AddQemuOptions(CLI::App& command, QemuOptions& options);

struct QemuBoardScenario {
  host::Scenario scenario;
  std::vector<qemu::Issue> changes;  // --adapt's
  nlohmann::json json;               // the scenario as the board runs it
};

// Loads FILE (or the built-in default) for the QEMU board: "platform"
// subsystem vendors as the QEMU build's, then --adapt's rewrite; refuses, on
// err with every key path, what QEMU cannot emulate.
std::optional<QemuBoardScenario> LoadForQemu(const QemuOptions& options, std::ostream& err);

// The firmware run as a Session: its trace, and the map as the report finds it.
Session FirmwareSession(host::Scenario scenario, const qemu::FirmwareRun& run);

// "--adapt changed ..." lines.
void WriteChanges(std::ostream& out, const std::vector<qemu::Issue>& changes);

}  // namespace sim
