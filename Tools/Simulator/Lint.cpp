// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Lint over the scenario's tables, the re-derived pairing and the driver's
// map; the rules that read the tree and the run's writes live beside it.
#include "Lint.h"

#include <algorithm>
#include <map>
#include <set>

#include "ConfigView.h"
#include "LintRules.h"
#include "Style.h"

namespace sim {

namespace {

// The table value for a bay or slot that is not given. As a number it is also above
// kHighestTestedBay, so MapFacts reports such a bay too and says why.
constexpr uint8_t kNoBayOrSlot = 0xFF;
constexpr uint8_t kHighestTestedBay = 7;
constexpr size_t kMaxDrivesPerBayMessage = 24;

std::string Entry(const char* table, size_t index, uint8_t bay, uint8_t slot) {
  return std::string(table) + " entry " + std::to_string(index) + " (bay " + std::to_string(bay) + ", slot " +
         std::to_string(slot) + ")";
}

// Needs a scenario with dpiPci2, which Lint checks before calling. Each finding refers to its
// table row by index. A missing port and a port without hot-plug exclude each other, but the 0xFF
// test is separate, so one entry can yield two warnings.
void DirectEntries(const Topology& topology, const MapDerivation& derived, std::vector<Warning>& out) {
  const auto& table = *topology.Scenario().dpiPci2->direct;
  for (const DirectEntryFinding& f : derived.direct) {
    const host::DirectPortEntry& entry = table[f.entry];
    // An entry not marked as a drive location is left out of all the checks below, including the
    // one for 0xFF.
    if (!f.driveLocation) {
      continue;
    }
    std::string what = Entry("direct", f.entry, entry.bay, entry.slot);
    if (!f.port) {
      out.push_back({"direct-port-missing", what + ": no PCI function with PCI I/O has its device path" +
                                                std::string(entry.devicePath ? "" : " (the path is NULL)")});
    } else if (!f.hotPlug) {
      out.push_back({"direct-port-not-hotplug",
                     what + ": its port " + topology.Function(*f.port).name + " is not hot-plug capable"});
    }
    if (entry.bay == kNoBayOrSlot || entry.slot == kNoBayOrSlot) {
      out.push_back({"direct-bay-slot-unset", what + ": bay or slot 0xFF, so the port is never mapped"});
    }
  }
}

// Checks the pairing from both sides: first the switch entries that no port took, then the ports
// that no entry took. Like DirectEntries, it needs dpiPci2 to be present.
void SwitchEntries(const Topology& topology, const MapDerivation& derived, std::vector<Warning>& out) {
  const auto& table = topology.Scenario().dpiPci2->switchEntries;
  // The table may be absent. The test in the loop condition then skips this half, while the
  // unpaired candidates below are still reported. switchEntryTaken runs parallel to the table, by
  // index.
  for (size_t j = 0; table && j < table->size(); j++) {
    if (derived.switchEntryTaken[j]) {
      continue;
    }
    const host::SwitchPortEntry& e = (*table)[j];
    char root[24];
    std::snprintf(root, sizeof(root), "%04x:%02x:%02x.%x", e.rootPortSegment, e.rootPortBus, e.rootPortDevice,
                  e.rootPortFunction);
    out.push_back({"switch-entry-unused", Entry("switch", j, e.bay, e.slot) + " naming root port " + root +
                                              (derived.switchWalkRuns ? ": no candidate port below it takes it"
                                                                      : ": the switch walk does not run")});
  }
  // A candidate that a direct entry already made a drive port needs no switch entry, so these
  // ports are taken out of the unpaired ones.
  std::set<size_t> direct;
  for (const DerivedDrivePort& d : derived.drivePorts) {
    if (d.directEntry) {
      direct.insert(d.port);
    }
  }
  for (size_t port : derived.unpairedCandidates) {
    if (direct.count(port) == 0) {
      out.push_back({"candidate-unpaired", "port " + topology.Function(port).name + " (" +
                                               Location(topology.Function(port)) +
                                               ") can hold a drive, but no table entry pairs it"});
    }
  }
}

// Checks the map's ports against each other in one pass. Each map keeps the index of the first
// port with a given key, so when three ports share a number, the second and third are each
// reported against the first, and not against each other. The colliding pairs also go to
// collisions, for WrittenSlotRule.
void MapFacts(const std::vector<MapPort>& ports, std::set<PortPair>& collisions, std::vector<Warning>& out) {
  std::map<uint16_t, size_t> bySlotNumber;
  std::map<std::pair<uint8_t, uint8_t>, size_t> byBus;
  std::map<uint8_t, size_t> perBay;
  for (size_t i = 0; i < ports.size(); i++) {
    const MapPort& p = ports[i];
    std::string where = p.port + " (bay " + std::to_string(p.bay) + ", slot " + std::to_string(p.slot) + ")";
    // The composed number is compared, not bay and slot themselves, so two different pairs that
    // compose to the same value collide as well.
    uint16_t value = ComposePhysicalSlot(p.bay, p.slot);
    // emplace leaves an existing element alone and returns its position with false, which is how
    // the first port is found for the message.
    auto [slotAt, newSlot] = bySlotNumber.emplace(value, i);
    if (!newSlot) {
      const MapPort& q = ports[slotAt->second];
      collisions.insert(Pair(p.port, q.port));
      out.push_back({"slot-number-collision", where + " and " + q.port + " (bay " + std::to_string(q.bay) +
                                                  ", slot " + std::to_string(q.slot) +
                                                  ") both get Physical Slot Number " + HexText(value, 3)});
    }
    // The segment is part of the key, so equal bus numbers on different segments are no
    // duplicates.
    auto [busAt, newBus] = byBus.emplace(std::make_pair(p.segment, p.bus), i);
    if (!newBus) {
      out.push_back({"duplicate-bus", where + " and " + ports[busAt->second].port + " share segment " +
                                          HexText(p.segment) + " bus " + HexText(p.bus) +
                                          "; lookups by bus find only the first"});
    }
    if (p.bay > kHighestTestedBay) {
      out.push_back({"bay-above-7", where + ": bays above 7 were never tested on E3.S backplanes" +
                                        std::string(p.bay == kNoBayOrSlot ? " (0xFF: the table gives no bay)" : "")});
    }
    // Counts every port of the map, including those reported above and those with bay 0xFF, which
    // form a bay of their own.
    perBay[p.bay]++;
  }
  // The limit itself is allowed: 24 drives pass, 25 are reported. The ordered map gives the
  // warnings by rising bay number.
  for (const auto& [bay, count] : perBay) {
    if (count > kMaxDrivesPerBayMessage) {
      out.push_back({"bay-over-24", "bay " + std::to_string(bay) + " has " + std::to_string(count) +
                                        " drives; one Set Drive Slot Bus Map message carries 24"});
    }
  }
}

}  // namespace

// Built on the first call and kept for the life of the program, so the reference stays valid. The
// rule names are repeated as plain strings where the warnings are made, and nothing here ties the
// two together: rename or add a rule in both places.
const std::vector<LintRule>& LintRules() {
  static const std::vector<LintRule> rules = {
      {"direct-port-missing", "a direct-connect entry whose device path names no PCI function", false},
      {"direct-port-not-hotplug", "a direct-connect entry whose port is not hot-plug capable", false},
      {"direct-bay-slot-unset", "a direct-connect entry with bay or slot 0xFF", false},
      {"switch-entry-unused", "a switch entry that no port takes", false},
      {"candidate-unpaired", "a port that can hold a drive that no entry pairs", false},
      {"slot-number-collision", "two drive ports of the map whose bay and slot compose to one Physical Slot Number",
       false},
      {"written-slot-collision", "two ports that end up with the same Physical Slot Number in what the run wrote",
       false},
      {"drive-port-without-record", "a drive port of the map that GetPcieSsdSlotInfoList gives no slot record", false},
      {"root-bus-without-host-bridge", "a root bus that no bridge leads to and no host bridge declares", false},
      {"bus-without-bridge", "a bus inside a bridge's range that no bridge has as its secondary bus", false},
      {"bus-range-misses-child", "a bridge whose bus range does not hold the buses of a bridge below it", false},
      {"switch-lock-skipped", "a platform switch whose lock the driver skips for its vendor ID", false},
      {"bay-above-7", "a drive in a bay above 7", false},
      {"duplicate-bus", "the same segment and bus twice in the map", false},
      {"bay-over-24", "more than 24 drives in one bay", false},
      {"dump-value-changed", "a Physical Slot Number or max payload of a real dump that the driver overwrites or lowers",
       true},
  };
  return rules;
}

// Prefers the map the session recorded and falls back to the derived one only when there is none.
// A recorded map with no ports still counts, and gives an empty list. Recorded ports without a
// name become "?", so that messages have something to show.
std::vector<MapPort> DrivePorts(const LintInput& in) {
  std::vector<MapPort> ports;
  if (in.session.map) {
    for (const host::DrivePortRecord& r : in.session.map->drivePorts) {
      ports.push_back({r.segment, r.bus, r.port.empty() ? "?" : r.port, r.bay, r.slot});
    }
  } else {
    for (const DerivedDrivePort& d : in.derived.drivePorts) {
      ports.push_back({d.segment, d.bus, in.topology.Function(d.port).name, d.bay, d.slot});
    }
  }
  return ports;
}

// Derives the topology and the map once and lends them to the rules through in, so both locals
// must outlive the rule calls. The warnings come out in the order of those calls, not sorted by
// rule or port.
std::vector<Warning> Lint(const Session& session) {
  Topology topology(session.scenario, session.platformVendorId);
  MapDerivation derived = DeriveMap(topology);
  LintInput in{session, topology, derived};
  std::vector<Warning> warnings;
  RootBusRule(in, warnings);
  BusRangeRule(in, warnings);
  // Both functions dereference dpiPci2 without a test of their own, so they must stay behind this
  // one.
  if (session.scenario.dpiPci2) {
    DirectEntries(topology, derived, warnings);
    SwitchEntries(topology, derived, warnings);
  }
  std::set<PortPair> tableCollisions;
  // Has to run before WrittenSlotRule, which receives the collisions gathered here. In the other
  // order it would get an empty set.
  MapFacts(DrivePorts(in), tableCollisions, warnings);
  WrittenSlotRule(in, tableCollisions, warnings);
  SlotRecordRule(in, warnings);
  SwitchLockRule(in, warnings);
  DumpValueRule(in, warnings);
  return warnings;
}

// Notes do not count: a list that is empty or holds only notes gives false.
bool AnyWarning(const std::vector<Warning>& warnings) {
  return std::any_of(warnings.begin(), warnings.end(), [](const Warning& w) { return !w.note; });
}

// The warnings are always named, the notes only when there are some: one warning and two notes
// give "1 warning, 2 notes", a single note alone gives "0 warnings, 1 note".
std::string CountText(const std::vector<Warning>& warnings) {
  size_t notes = std::count_if(warnings.begin(), warnings.end(), [](const Warning& w) { return w.note; });
  size_t real = warnings.size() - notes;
  std::string text = std::to_string(real) + (real == 1 ? " warning" : " warnings");
  return notes == 0 ? text : text + ", " + std::to_string(notes) + (notes == 1 ? " note" : " notes");
}

// Writes one line per warning, with the rule name in brackets at the end. A list with only notes
// is not empty, so it prints the notes and not "no warnings", although AnyWarning is false for it.
void WriteWarnings(std::ostream& out, const std::vector<Warning>& warnings, const Style& style) {
  if (warnings.empty()) {
    out << "no warnings\n";
    return;
  }
  for (const Warning& w : warnings) {
    out << (w.note ? style.Dim("note:") : style.Warning("warning:")) << " " << w.text << " "
        << style.Dim("[" + w.rule + "]") << "\n";
  }
}

}  // namespace sim
