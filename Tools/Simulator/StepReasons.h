// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Why each call of a run ended as it did, in words for the report: the cause
// beside every status that is not plain EFI_SUCCESS, and a mark on calls
// whose BMC exchanges failed while the call itself succeeded.
#pragma once

#include <string>

#include "Session.h"

namespace sim {

// "service 1, SetPcieSsdBayAndSlotNumbersToBrovik", or the step's own name
// ("load") for what is not a service.
std::string CallTitle(const std::string& call);

// The reason for a step's status (and its failed exchanges); "" for a plain
// success.
std::string StepReason(const Session& session, size_t step);

// The same for a listener's call, which runs inside the signalling step.
std::string ListenerReason(const Session& session, const host::CallRecord& call, size_t step);

}  // namespace sim
