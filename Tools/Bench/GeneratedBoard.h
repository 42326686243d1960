// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Boards of a chosen size for the benchmark, generated in code: drive ports
// split between direct-connect root ports and platform switches, filler
// functions up to the wanted count, and backplanes over bays 0 to 7.
#pragma once

#include <string>

namespace bench {

struct BoardSize {
  int drivePorts = 1;  // 1 to 50
  int functions = 16;  // at least what the drive ports need (two each, plus the switches)
  int backplanes = 0;  // 0 to 8
};

// The board as scenario text, with platform tables that pair every drive
// port, a BMC that knows every drive bus, and every drive bay on a backplane
// when there is one.
std::string GeneratedBoard(const BoardSize& size);

}  // namespace bench
