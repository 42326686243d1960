// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The input families the driver harnesses feed, one per thing the driver
// reads from outside itself.
#pragma once

#include "FuzzDriver.h"

namespace fuzz {

const Family& PciConfigFamily();  // configuration space of a small topology
const Family& DpiPci2Family();    // the direct-connect and switch port tables
const Family& NvmeListFamily();   // GetNvmeBusSequence's list and the swizzle
const Family& CpldFamily();       // the backplane CPLD's register file
const Family& BmcFamily();        // the BMC's answers and failing exchanges
const Family& SettingFamily();    // the stored bytes of the platform setting

// Every family, for the seed writer.
std::vector<const Family*> AllFamilies();

// Index of the function called name in the scenario (0 when unknown).
uint8_t FunctionIndex(const host::Scenario& scenario, const std::string& name);

}  // namespace fuzz
