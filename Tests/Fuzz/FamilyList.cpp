// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The list of input families and a lookup they share.
#include "Families.h"

namespace fuzz {

std::vector<const Family*> AllFamilies() {
  return {&PciConfigFamily(), &DpiPci2Family(), &NvmeListFamily(), &CpldFamily(), &BmcFamily(), &SettingFamily()};
}

uint8_t FunctionIndex(const host::Scenario& scenario, const std::string& name) {
  for (size_t i = 0; i < scenario.functions.size(); ++i) {
    if (scenario.functions[i].name == name) {
      return static_cast<uint8_t>(i);
    }
  }
  return 0;
}

}  // namespace fuzz
