// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The board as a Graphviz graph: host bridges, ports coloured by their role
// in the map, and the drives grouped by bay.
#pragma once

#include <ostream>

#include "Session.h"

namespace sim {

void WriteDot(std::ostream& out, const Session& session);

}  // namespace sim
