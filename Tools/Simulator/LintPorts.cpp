// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Lint rules over the tree's ports and bridges: root buses no host bridge
// declares, bus ranges that do not hold the bridges below them, platform
// switches whose lock the driver skips, and drive ports of the map that the
// slot list passes over.
#include <algorithm>

#include "ConfigView.h"
#include "LintRules.h"

namespace sim {

namespace {

// The two vendor IDs under which the driver takes a switch for one of the
// platform's own, and the second subsystem vendor it accepts.
constexpr uint16_t kSwitchVendorA = 0x10B5;
constexpr uint16_t kSwitchVendorB = 0x1000;
// Compared with the subsystem vendor ID, not the vendor ID, so it stays separate from
// kSwitchVendorB although both hold 0x1000.
constexpr uint16_t kSecondSubsystemVendor = 0x1000;

std::string Buses(uint8_t secondary, uint8_t subordinate) {
  return HexText(secondary) + ".." + HexText(subordinate);
}

std::string Named(const host::PciFunction& f) { return f.name + " (" + Location(f) + ")"; }

}  // namespace

// Looks at each root bus from two sides: the host bridge entry its functions fall back to, and a
// PCI bridge whose bus range covers it. A covering bridge decides which of the two warnings is
// given, since at most one is written per bus.
void RootBusRule(const LintInput& in, std::vector<Warning>& out) {
  const host::Scenario& scenario = in.topology.Scenario();
  for (auto [segment, bus] : in.topology.RootBuses()) {
    const host::HostBridge* assumed = nullptr;
    bool declared = false;
    for (const host::HostBridge& b : scenario.hostBridges) {
      declared = declared || (b.segment == segment && b.bus == bus);
      // Keeps the host bridge with the highest bus that is not above this one. With entries on
      // buses 0x00 and 0x40, bus 0x45 falls to 0x40 and bus 0x3F to 0x00.
      if (b.segment == segment && b.bus <= bus && (!assumed || b.bus > assumed->bus)) {
        assumed = &b;
      }
    }
    // The bridge whose range holds the bus most narrowly: device paths pass through it.
    std::optional<size_t> enclosing;
    // Nested ranges all hold the bus, so the highest secondary bus wins: for bus 0x15, a bridge
    // with 0x12..0x18 beats one with 0x10..0x20. Requiring the secondary bus to exceed the
    // bridge's own bus leaves out bridges whose bus numbers are unset.
    for (size_t i = 0; i < scenario.functions.size(); i++) {
      ConfigView bridge(scenario.functions[i].config);
      if (in.topology.IsBridge(i) && scenario.functions[i].segment == segment && bridge.SecondaryBus() <= bus &&
          bus <= bridge.SubordinateBus() && bridge.SecondaryBus() > scenario.functions[i].bus &&
          (!enclosing || bridge.SecondaryBus() > ConfigView(scenario.functions[*enclosing].config).SecondaryBus())) {
        enclosing = i;
      }
    }
    // A declared bus is fine unless a bridge range also covers it. The second half makes sure that
    // assumed is not null once the enclosing case below has been handled, because the last message
    // dereferences it.
    if ((declared && !enclosing) || (!enclosing && !assumed)) {
      continue;
    }
    std::vector<size_t> on = in.topology.OnBus(segment, bus);
    std::string names;
    for (size_t k = 0; k < on.size(); k++) {
      names += (k == 0 ? "" : ", ") + in.topology.Function(on[k]).name;
    }
    if (enclosing) {
      const host::PciFunction& e = in.topology.Function(*enclosing);
      ConfigView range(e.config);
      out.push_back({"bus-without-bridge",
                     "bus " + HexText(bus) + " of segment " + HexText(segment, 4) + " (" + names + ") lies in " +
                         Named(e) + "'s buses " + Buses(range.SecondaryBus(), range.SubordinateBus()) +
                         ", but no bridge has it as its secondary bus: the tree draws it as a root bus of its own, "
                         "while its functions' device paths pass through " + e.name});
      continue;
    }
    out.push_back({"root-bus-without-host-bridge",
                   "bus " + HexText(bus) + " of segment " + HexText(segment, 4) + " (" + names +
                       ") is a root bus that no bridge leads to and no host bridge declares: its functions take "
                       "host bridge " + assumed->name + " of bus " + HexText(assumed->bus) + ", UID " +
                       std::to_string(assumed->uid) + ", so their device paths name them as if they sat on bus " +
                       HexText(assumed->bus) + "; give bus " + HexText(bus) + " a hostBridges entry"});
  }
}

// Compares each bridge with its direct parent only, so in a deep tree each level that falls short
// gets its own warning, naming the pair concerned.
void BusRangeRule(const LintInput& in, std::vector<Warning>& out) {
  for (size_t c = 0; c < in.topology.Scenario().functions.size(); c++) {
    std::optional<size_t> p = in.topology.Parent(c);
    const host::PciFunction& child = in.topology.Function(c);
    ConfigView below(child.config);
    // Leaves out functions without a parent, functions that are not bridges, and bridges whose
    // secondary bus is not above their own bus and so describes no usable range.
    if (!p || !in.topology.IsBridge(c) || below.SecondaryBus() <= child.bus) {
      continue;
    }
    const host::PciFunction& parent = in.topology.Function(*p);
    ConfigView above(parent.config);
    // Only the upper ends are compared. A parent with 0x01..0x01 over a child with 0x02..0x04 is
    // reported because 0x04 lies past 0x01; a parent with 0x01..0x04 is not.
    if (below.SubordinateBus() <= above.SubordinateBus()) {
      continue;
    }
    out.push_back(
        {"bus-range-misses-child",
         Named(parent) + " has bus range " + Buses(above.SecondaryBus(), above.SubordinateBus()) +
             (above.SubordinateBus() == above.SecondaryBus() ? " (subordinateBus missing or equal to secondaryBus)" : "") +
             ", which does not hold " + Buses(below.SecondaryBus(), below.SubordinateBus()) + " of " + Named(child) +
             " on its secondary bus: the device paths of the functions on buses past " +
             HexText(above.SubordinateBus()) + " do not pass through " + parent.name +
             ", so the driver does not find it above them"});
  }
}

// Reports upstream ports that carry a platform subsystem vendor but neither of the two accepted
// vendor IDs. The hot-plug ports below are counted for the message alone; a count of zero does not
// suppress the warning.
void SwitchLockRule(const LintInput& in, std::vector<Warning>& out) {
  for (size_t i = 0; i < in.topology.Scenario().functions.size(); i++) {
    const host::PciFunction& f = in.topology.Function(i);
    ConfigView config(f.config);
    std::optional<uint16_t> ssvid = config.SubsystemVendor();
    uint16_t vendor = config.VendorId();
    // The test for a missing subsystem vendor must stay ahead of the comparisons that dereference
    // it. A port that has one of the two switch vendor IDs is skipped, since the lock is handled
    // for it.
    if (!f.pciIo || config.HeaderType() == 0 || config.PortType() != kPortTypeUpstream || !ssvid ||
        (*ssvid != in.topology.PlatformVendorId() && *ssvid != kSecondSubsystemVendor) || vendor == kSwitchVendorA ||
        vendor == kSwitchVendorB) {
      continue;
    }
    std::vector<size_t> children = in.topology.Children(i);
    // Counts downstream ports with hot-plug among the children, whatever their subsystem vendor,
    // so the number can exceed that of the ports the slot list would take.
    size_t hotPlug = std::count_if(children.begin(), children.end(), [&](size_t d) {
      ConfigView port(in.topology.Function(d).config);
      return port.PortType() == kPortTypeDownstream && port.HotPlug();
    });
    out.push_back({"switch-lock-skipped",
                   "upstream port " + Named(f) + " has the subsystem vendor " + HexText(*ssvid, 4) +
                       " of a platform switch, but vendor ID " + HexText(vendor, 4) + ", neither " +
                       HexText(kSwitchVendorA, 4) + " nor " + HexText(kSwitchVendorB, 4) +
                       ": the driver never unlocks its lock register 0xF60 around the BMC exchange" +
                       (hotPlug == 0 ? ""
                                     : " although " + std::to_string(hotPlug) + " hot-plug downstream port" +
                                           (hotPlug == 1 ? " sits" : "s sit") + " below it")});
  }
}

// Joins the map with the slot list walk: a port must be in the map and also have a reason for
// being passed over. The ports come from the driver's own map when the run has one, while the
// reasons are the re-derived ones.
void SlotRecordRule(const LintInput& in, std::vector<Warning>& out) {
  // Without this walk the reasons are all empty, which would read as if each port had a record.
  if (!in.derived.slotListRuns) {
    return;
  }
  for (const MapPort& p : DrivePorts(in)) {
    std::optional<size_t> index = in.topology.Find(p.port);
    // The reasons are indexed like the scenario's functions, so the index found by name fits
    // directly. An empty reason means that the port got its record.
    if (!index || in.derived.slotListPassesOver[*index].empty()) {
      continue;
    }
    out.push_back({"drive-port-without-record",
                   "drive port " + Named(in.topology.Function(*index)) + ", bay " + std::to_string(p.bay) + " slot " +
                       std::to_string(p.slot) +
                       ", is in the map, so the BMC is told of it and its Physical Slot Number is written, but "
                       "GetPcieSsdSlotInfoList gives it no slot record: " +
                       in.derived.slotListPassesOver[*index]});
  }
}

}  // namespace sim
