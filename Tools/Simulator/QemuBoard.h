// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// A scenario as a QEMU board: where OVMF's PCI enumeration puts each of its
// functions, what QEMU cannot emulate (by key path), the board's QEMU
// devices and the files that hand the board's tables to the stand-in
// platform driver and the test driver (Platform/Firmware/Common/BoardFiles.h).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "HostScenario.h"
#include "QemuFacts.h"

namespace sim::qemu {

// Something of the scenario that the QEMU board does not have, or (from
// --adapt) a change made to it; path is the key path.
struct Issue {
  std::string path;
  std::string text;
  std::string now = {};  // for a function's register: what QEMU has, in short ("IDs 1b36:000c")
};

std::string IssueLine(const Issue& issue);

// One scenario function as OVMF enumerates the QEMU board.
struct Placement {
  size_t function = 0;  // index into the scenario's functions
  Model model = Model::RootPort;
  std::optional<size_t> parent;  // index of the placement of the bridge above
  uint8_t bus = 0;
  uint8_t device = 0;
  uint8_t functionNumber = 0;
  uint8_t secondaryBus = 0;    // bridges
  uint8_t subordinateBus = 0;  // bridges
};

struct Enumeration {
  std::vector<Placement> order;  // in the order of OVMF's PCI I/O handles
  std::vector<uint8_t> rootBuses;
  std::vector<Issue> issues;     // what no QEMU board can be made of
};

// The functions' tree (from the scenario's bus numbers) enumerated as
// OVMF's PCI bus driver does: root buses in ascending order, depth first,
// devices in ascending order, a bus for every bridge.
Enumeration Enumerate(const host::Scenario& scenario);

// The registers a function has on the QEMU board.
Registers RegistersOf(const host::Scenario& scenario, const Enumeration& enumeration, const Placement& placement);

// Everything of the scenario that the QEMU board cannot give the driver,
// each with its key path; empty when the board can be run as it is.
std::vector<Issue> Check(const host::Scenario& scenario);

// The board to boot: QEMU's -device arguments, its drive images, the fw_cfg
// files (name, bytes) and the BMC.
struct Board {
  std::vector<std::string> devices;
  std::vector<std::string> drives;
  std::vector<std::pair<std::string, host::Bytes>> files;
  bool silentBmc = false;
  std::string bmcOptions;  // the handler module's table= and fail= options
};

// The board of a scenario that Check passes.
Board Translate(const host::Scenario& scenario);

// --adapt: the scenario's JSON rewritten to the QEMU board's facts (the
// functions in OVMF's order and places, QEMU's registers as config dumps,
// the host bridges OVMF names, no CPLD), with one line per change. What
// adapting cannot give the board (faults, a second image, ...) stays in
// refusals.
struct Adapted {
  nlohmann::json json;
  std::vector<Issue> changes;
  std::vector<Issue> refusals;
};
Adapted Adapt(const nlohmann::json& json, const host::Scenario& scenario);

// "ssvid": "platform" means the build's vendor ID; for the QEMU board that
// is the QEMU build's. Returns the scenario's JSON with those values spelt out.
nlohmann::json WithQemuPlatformVendor(nlohmann::json json);

}  // namespace sim::qemu
