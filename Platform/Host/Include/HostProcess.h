// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Other programs the host side runs (llvm-symbolizer, llvm-objcopy,
// dmidecode): each with a fixed argument list and no shell, so that no path
// or name it is given can change what runs.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

// Runs argv[0] (a path, or a name looked up in PATH) with argv, its standard
// error discarded: its standard output, or nothing when it could not be run
// or ended other than with exit status 0.
std::optional<std::string> RunProgram(const std::vector<std::string>& argv);

// One source frame as llvm-symbolizer names it ("??" where it cannot).
struct SymbolizedFrame {
  std::string function;
  std::string file;
  uint32_t line = 0;
};

// The frames at each offset of module, inlined ones first, from its debug
// information; nothing when no llvm-symbolizer was found at configure time
// or it failed.
std::optional<std::vector<std::vector<SymbolizedFrame>>> SymbolizeOffsets(const std::string& module,
                                                                          const std::vector<uint64_t>& offsets);

}  // namespace host
