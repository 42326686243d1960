// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The report for people: the PCI tree with what the driver did to each port,
// the map, the BMC messages decoded, the slot records as dmidecode prints
// them, register writes, events and a summary.
#pragma once

#include <ostream>

#include "Session.h"
#include "Style.h"

namespace sim {

struct ReportOptions {
  bool hex = false;  // raw bytes of slot records and IPMI messages too
  bool log = false;  // the driver's log lines too
  std::string smbiosVersion = "3.5";  // of the slot records' System Slots structures
};

void WriteReport(std::ostream& out, const Session& session, const ReportOptions& options, const Style& style);

// The tree section alone (also what the tests read).
void WriteTree(std::ostream& out, const Session& session, const Style& style);

}  // namespace sim
