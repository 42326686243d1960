// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The rules behind Lint, by what they look at: the platform's tables and the
// map (Lint.cpp), the ports and bridges of the tree (LintPorts.cpp), and the
// values the run wrote (LintWrites.cpp).
#pragma once

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Lint.h"
#include "MapDerivation.h"

namespace sim {

struct LintInput {
  const Session& session;
  const Topology& topology;
  const MapDerivation& derived;
};

// A drive port of the map by name, whichever side it comes from.
struct MapPort {
  uint8_t segment;
  uint8_t bus;
  std::string port;
  uint8_t bay;
  uint8_t slot;
};

// The driver's map when the run has one, else the re-derived one.
std::vector<MapPort> DrivePorts(const LintInput& in);

// Two port names in a fixed order, for pairs already warned about.
using PortPair = std::pair<std::string, std::string>;
inline PortPair Pair(const std::string& a, const std::string& b) { return a < b ? PortPair{a, b} : PortPair{b, a}; }

inline std::string HexText(unsigned value, int digits = 2) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%0*X", digits, value);
  return text;
}

void RootBusRule(const LintInput& in, std::vector<Warning>& out);
void BusRangeRule(const LintInput& in, std::vector<Warning>& out);
void SwitchLockRule(const LintInput& in, std::vector<Warning>& out);
void SlotRecordRule(const LintInput& in, std::vector<Warning>& out);
// Collisions in the written values that the table rule has not named already.
void WrittenSlotRule(const LintInput& in, const std::set<PortPair>& tableCollisions, std::vector<Warning>& out);
void DumpValueRule(const LintInput& in, std::vector<Warning>& out);

}  // namespace sim
