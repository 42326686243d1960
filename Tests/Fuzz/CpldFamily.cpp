// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The backplane CPLD's 64 KiB register file, from register 0 on; registers
// past the end of the input read 0xFF, as an unprogrammed CPLD's do.
#include "Families.h"

namespace fuzz {
namespace {

void Build(Input& input, host::Scenario& scenario) {
  Bytes registers = input.Take(host::kCpldRegisterCount);
  scenario.cpld.assign(host::kCpldRegisterCount, 0xFF);
  std::copy(registers.begin(), registers.end(), scenario.cpld.begin());
}

// A board's register file up to its last programmed register.
std::vector<Bytes> Seeds(const std::vector<host::Scenario>& boards) {
  std::vector<Bytes> seeds;
  for (const host::Scenario& board : boards) {
    size_t end = board.cpld.size();
    while (end > 0 && board.cpld[end - 1] == 0xFF) {
      --end;
    }
    seeds.push_back(Bytes(board.cpld.begin(), board.cpld.begin() + end));
  }
  return seeds;
}

}  // namespace

const Family& CpldFamily() {
  static const Family family{"cpld", Build, {}, Seeds};
  return family;
}

}  // namespace fuzz
