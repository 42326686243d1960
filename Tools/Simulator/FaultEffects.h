// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// What a scenario's injected faults did: which of them were reached and how
// often, and, against a run of the same scenario without them, each register
// write, slot record and BMC exchange they removed or changed.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Session.h"

namespace sim {

// Whether the scenario injects any fault (faults.*, bmc.failExchanges).
bool HasInjectedFaults(const host::Scenario& scenario);

// The scenario with every injected fault taken out.
host::Scenario WithoutFaults(host::Scenario scenario);

// One line per injected fault: its key path, what it fails, and how often it
// did so in the run (or that the run never reached it).
std::vector<std::string> FaultHitLines(const Session& session);

// Items of one kind (writes, exchanges, a call's records) of the run set
// against the run without faults, matched in order by a key.
struct FaultEffects {
  std::vector<std::string> notes;          // per item of the run: "" or what the faults changed
  std::vector<const nlohmann::json*> removed;  // items of the run without faults that this run lacks
};

// Register writes matched by port, offset and width.
FaultEffects WriteEffects(const Session& session);
// BMC exchanges matched by NetFn and command.
FaultEffects ExchangeEffects(const Session& session);
// The slot records of one step or listener call (its JSON), matched in order.
FaultEffects RecordEffects(const nlohmann::json& records, const nlohmann::json& faultFreeRecords);

}  // namespace sim
