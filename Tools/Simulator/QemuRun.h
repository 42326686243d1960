// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// A QEMU run of a board: the run directory (board files, launch.json),
// Tools/Qemu/run_qemu.py to boot it, and the run's trace in the simulator's
// form, drawn from what the firmware showed: the test driver's lines, the
// driver's log lines, the requests the BMC simulator recorded and QEMU's
// configuration-write trace.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "HostScenario.h"
#include "HostTrace.h"
#include "QemuBoard.h"

namespace sim::qemu {

struct RunSettings {
  std::string firmwareDir;  // OVMF_CODE.fd and OVMF_VARS.fd
  std::string handler;      // the BMC simulator's handler module
  std::string runner;       // Tools/Qemu/run_qemu.py
  std::string keep;         // run directory to keep ("" = a temporary one)
  int timeout = 240;        // seconds QEMU may run
  std::string smbiosVersion;  // the board's SMBIOS version ("" = what OVMF takes from QEMU)
  int e3sBay = -1;            // the bay the stand-in gives E3.S records once the steps are done (-1 = none)
};

// This build's firmware, handler module and runner.
RunSettings DefaultRunSettings();

// The driver image the simulator runs a board on for comparison: built with
// the QEMU build's PcdPlatformPciVendorId.
std::string QemuBuildImage();

struct FirmwareRun {
  host::Trace trace;
  nlohmann::json json;  // the trace as run --json writes it; counters the firmware cannot count are null
  std::optional<host::MapSnapshot> probeMap;  // GetNVMeBaySlotMap after the steps
  uint64_t probeStatus = 0;
  // Where the firmware's own observations disagree with each other or with
  // the scenario (a board that is not the scenario's, a write QEMU's trace
  // does not show, a request the BMC did not get).
  std::vector<std::string> problems;
  double seconds = 0;
  std::string directory;
  // The SMBIOS table the test driver found after the producer ran, as a
  // dmidecode dump (also smbios.bin in the run directory); empty without one.
  host::Bytes smbiosDump;
};

// Boots the board of a scenario that Check passes. On failure writes the
// reason to error and returns nothing.
std::optional<FirmwareRun> RunOnQemu(const host::Scenario& scenario, const RunSettings& settings, std::string& error);

// Reads a finished run's files (debug.log, trace.log, bmc-requests.log) into
// its trace; what the run's files show of the scenario.
FirmwareRun ReadRun(const host::Scenario& scenario, const std::string& directory, bool silentBmc);

}  // namespace sim::qemu
