// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Configuration space of every function of the base topology: the standard
// 256 bytes of each, then the register at 0xF60 of each. Whatever the input
// does not give reads all ones, and every byte takes writes, so the driver
// sees its own writes the way a careless device would show them.
#include "Families.h"

namespace fuzz {
namespace {

constexpr size_t kStandardBytes = 256;
constexpr uint32_t kLockRegister = 0xF60;

void Build(Input& input, host::Scenario& scenario) {
  for (host::PciFunction& function : scenario.functions) {
    Bytes standard = input.Take(kStandardBytes);
    std::fill(function.config.begin(), function.config.end(), 0);
    std::copy(standard.begin(), standard.end(), function.config.begin());
    std::fill(function.config.begin() + standard.size(), function.config.begin() + kStandardBytes, 0xFF);
    function.writeMask.fill(0xFF);
  }
  for (host::PciFunction& function : scenario.functions) {
    uint32_t lock = input.U32(0xFFFFFFFF);
    for (int k = 0; k < 4; ++k) {
      function.config[kLockRegister + k] = static_cast<uint8_t>(lock >> (8 * k));
    }
  }
}

std::vector<Bytes> Seeds(const std::vector<host::Scenario>& boards) {
  std::vector<Bytes> seeds;
  for (const host::Scenario& board : boards) {
    Output out;
    for (const host::PciFunction& function : board.functions) {
      out.Append(Bytes(function.config.begin(), function.config.begin() + kStandardBytes));
    }
    for (const host::PciFunction& function : board.functions) {
      uint32_t lock = 0;
      for (int k = 3; k >= 0; --k) {
        lock = lock << 8 | function.config[kLockRegister + k];
      }
      out.U32(lock);
    }
    seeds.push_back(out.Get());
  }
  return seeds;
}

}  // namespace

const Family& PciConfigFamily() {
  static const Family family{"pci-config", Build, {}, Seeds};
  return family;
}

}  // namespace fuzz
