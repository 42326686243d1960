// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The map builder's pairing rules, re-derived from the scenario alone, so
// that lint can say which table entries and ports the driver left unused.
// Tests hold this against the map the driver itself builds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Topology.h"

namespace sim {

struct DirectEntryFinding {
  size_t entry = 0;
  bool driveLocation = false;  // a location type the builder takes (0x12, 0x13, 0x15, 0x16)
  std::optional<size_t> port;  // the PCI I/O function with the entry's path
  bool hotPlug = false;
  bool taken = false;
};

struct DerivedDrivePort {
  uint8_t segment = 0;
  uint8_t bus = 0;
  size_t port = 0;
  uint8_t bay = 0;
  uint8_t slot = 0;
  std::optional<size_t> directEntry;
  std::optional<size_t> switchEntry;
};

struct MapDerivation {
  std::vector<DirectEntryFinding> direct;
  std::vector<DerivedDrivePort> drivePorts;  // in the map's order
  std::vector<size_t> switchLinkPorts;
  bool switchWalkRuns = false;
  std::vector<bool> switchEntryTaken;       // per switch-table entry
  std::vector<size_t> unpairedCandidates;   // candidates no switch entry names
  // GetPcieSsdSlotInfoList, which qualifies ports as the switch walk does:
  // whether it gets as far as its walk, the ports it gives a record (in
  // handle order), and per function why it gives none.
  bool slotListRuns = false;
  std::vector<size_t> slotRecordPorts;
  std::vector<std::string> slotListPassesOver;  // "" for the ports with a record
};

// A port the switch walk considers: a hot-plug downstream port whose
// subsystem vendor is the platform's (platformVendorId, or 0x1000), or a
// hot-plug root port that is not on bus 0.
bool IsVendorDownstreamPort(const host::PciFunction& function, uint16_t platformVendorId);
bool IsSwitchWalkCandidate(const host::PciFunction& function, uint16_t platformVendorId);

MapDerivation DeriveMap(const Topology& topology);

}  // namespace sim
