// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// `bayslot-sim import-lspci`: a scenario skeleton from the lspci dump of a
// real machine, for the user to complete with the platform's port tables.
#pragma once

#include <string>
#include <string_view>

namespace CLI {
class App;
}

namespace sim {

// Turns the output of `lspci -xxx` or `lspci -xxxx` (with or without -D, with
// or without lspci's -v text) into scenario text: host bridges for the buses
// that no bridge of the dump leads to, and one pci.functions entry per
// function with its location, a name made from it, the type its PCI Express
// capability gives, bridge bus numbers and subsystem IDs from its header and
// capabilities, and its configDump. source names the dump in the skeleton's
// comments. Returns false with error set when the text holds no function or
// a function's dump cannot be read.
bool ImportLspci(std::string_view lspci, const std::string& source, std::string& skeleton, std::string& error);

// Adds the import-lspci subcommand to the simulator's command line.
void RegisterImportLspciCommand(CLI::App& app);

}  // namespace sim
