// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Graphviz output: one node per function and root bus, one edge per link,
// one cluster per bay holding the drives (or empty slots) of that bay.
#include "Dot.h"

#include <cstdio>
#include <map>
#include <set>

#include "ConfigView.h"
#include "Topology.h"

namespace sim {

namespace {

// Writes the session's board as a DOT graph: root buses first, then the functions with their
// roles, the edges, and one cluster per bay. Names serve as node ids, so the same text passed to
// Id in a declaration, an edge and a cluster means the same node. Drives are found in a pass of
// their own before any function is written, because a drive may be listed ahead of its port.
// Without a map the graph still has its nodes and edges, but no roles, drives or bays.
const char* const kDrivePortColour = "#9ecae1";
const char* const kSwitchLinkColour = "#fdae6b";
const char* const kRootPortColour = "#a1d99b";
const char* const kUpstreamColour = "#d9d9d9";
const char* const kDriveColour = "#fff7bc";
const char* const kOtherColour = "#ffffff";

// Text inside a double-quoted DOT string.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    // DOT gives the backslash a meaning inside quotes, so a\b becomes a\\b and a quote cannot end
    // the string early. Callers add their own \n line breaks after escaping; escaping a finished
    // label would turn those breaks into visible text.
    if (c == '"' || c == '\\') {
      out += '\\';
    }
    out += c;
  }
  return out;
}

// Quoting lets an id hold colons and other characters that a bare DOT id may not contain.
std::string Id(const std::string& text) { return "\"" + Escape(text) + "\""; }

std::string PortKind(const host::PciFunction& f) {
  ConfigView config(f.config);
  std::optional<uint8_t> type = config.PortType();
  // An empty optional equals none of the constants, so a function without a PCI Express capability
  // falls through to its scenario type. The port types are tested first and win over that type.
  std::string kind = type == kPortTypeRoot         ? "root port"
                     : type == kPortTypeUpstream   ? "upstream port"
                     : type == kPortTypeDownstream ? "downstream port"
                     : f.type == host::FunctionType::Nvme ? "NVMe"
                                                           : "function";
  return kind + (config.HotPlug() ? ", hot-plug" : "");
}

std::string RootBusId(std::pair<uint16_t, uint8_t> bus) {
  char text[24];
  // Gives for example bus:0000:3a. WriteDot cuts the first four characters off for the label, so
  // the prefix and that cut have to change together.
  std::snprintf(text, sizeof(text), "bus:%04x:%02x", bus.first, bus.second);
  return text;
}

}  // namespace

void WriteDot(std::ostream& out, const Session& session) {
  Topology topology(session.scenario);
  std::map<std::string, const host::DrivePortRecord*> drivePorts;
  std::set<std::string> switchLinks, rootPorts;
  if (session.map) {
    for (const host::DrivePortRecord& r : session.map->drivePorts) {
      // The pointers refer to records inside session.map, which stays unchanged while the graph is
      // written. If a port is listed twice, emplace keeps the first record.
      drivePorts.emplace(r.port, &r);
    }
    for (const host::BridgePortRecord& r : session.map->switchLinkPorts) {
      switchLinks.insert(r.port);
    }
    for (const host::BridgePortRecord& r : session.map->rootPorts) {
      rootPorts.insert(r.port);
    }
  }

  out << "digraph bayslot {\n"
      << "  graph [rankdir=LR, fontname=\"Helvetica\", label=" << Id(session.scenario.description) << "];\n"
      << "  node [shape=box, style=\"rounded,filled\", fillcolor=\"" << kOtherColour
      << "\", fontname=\"Helvetica\", fontsize=10];\n"
      << "  edge [arrowhead=none];\n";
  for (auto bus : topology.RootBuses()) {
    std::string label = RootBusId(bus).substr(4);
    for (const host::HostBridge& hb : session.scenario.hostBridges) {
      if (hb.segment == bus.first && hb.bus == bus.second) {
        // The bridge's name goes on a line above the bus number; a bus that matches no bridge
        // keeps the number alone.
        label = Escape(hb.name) + "\\n" + label;
      }
    }
    out << "  " << Id(RootBusId(bus)) << " [label=\"" << label << "\", shape=folder, fillcolor=\"" << kOtherColour
        << "\"];\n";
  }

  // The drive behind each drive port, found first so that every node is
  // declared once, a drive with its own colour and slot.
  std::map<size_t, uint8_t> drives;  // drive function -> its slot
  for (size_t i = 0; i < session.scenario.functions.size(); i++) {
    const host::PciFunction& f = session.scenario.functions[i];
    auto drive = drivePorts.find(f.name);
    if (drive == drivePorts.end()) {
      continue;
    }
    std::optional<size_t> behind = topology.At(f.segment, drive->second->bus, 0, 0);
    // A function found on the recorded bus counts as the drive only if this port is its parent;
    // otherwise the port is drawn with an empty slot.
    if (behind && topology.Parent(*behind) == i) {
      drives.emplace(*behind, drive->second->slot);
    }
  }

  // Drives and empty slots by bay, each behind its drive port.
  std::map<uint8_t, std::vector<std::string>> bays;
  for (size_t i = 0; i < session.scenario.functions.size(); i++) {
    const host::PciFunction& f = session.scenario.functions[i];
    auto isDrive = drives.find(i);
    if (isDrive != drives.end()) {
      // A drive is declared here and skips the role checks below. Its bay is filled in when the
      // loop reaches its port, not here.
      out << "  " << Id(f.name) << " [label=\"" << Escape(f.name) << "\\n" << Location(f) << "\\nslot "
          << std::to_string(isDrive->second) << "\", fillcolor=\"" << kDriveColour << "\"];\n";
      continue;
    }
    std::string colour = kOtherColour;
    std::string role;
    auto drive = drivePorts.find(f.name);
    // The first match decides: a port recorded as a drive port keeps that role and colour even if
    // it is also among the switch links or root ports.
    if (drive != drivePorts.end()) {
      colour = kDrivePortColour;
      role = "\\ndrive port: bay " + std::to_string(drive->second->bay) + " slot " + std::to_string(drive->second->slot);
    } else if (switchLinks.count(f.name) != 0) {
      colour = kSwitchLinkColour;
      role = "\\nswitch link";
    } else if (rootPorts.count(f.name) != 0) {
      colour = kRootPortColour;
      role = "\\nroot port above switch drives";
    } else if (ConfigView(f.config).PortType() == kPortTypeUpstream) {
      // Only the colour is set, since PortKind already puts "upstream port" in the label.
      colour = kUpstreamColour;
    }
    out << "  " << Id(f.name) << " [label=\"" << Escape(f.name) << "\\n" << Location(f) << "\\n" << PortKind(f) << role
        << "\", fillcolor=\"" << colour << "\"];\n";
    if (drive == drivePorts.end()) {
      continue;
    }
    std::optional<size_t> behind = topology.At(f.segment, drive->second->bus, 0, 0);
    // Repeats the test of the first pass, so a port gets either its drive or a placeholder in the
    // bay, never both.
    if (behind && drives.count(*behind) != 0 && topology.Parent(*behind) == i) {
      bays[drive->second->bay].push_back(session.scenario.functions[*behind].name);
    } else {
      // The prefix keeps the placeholder's id apart from the port's own.
      std::string empty = "empty:" + f.name;
      out << "  " << Id(empty) << " [label=\"slot " << std::to_string(drive->second->slot)
          << "\\n(empty)\", style=\"rounded,dashed\"];\n";
      // The placeholder is not one of the scenario's functions, so the edge loop below would not
      // connect it; its edge is written here.
      out << "  " << Id(f.name) << " -> " << Id(empty) << ";\n";
      bays[drive->second->bay].push_back(empty);
    }
  }
  for (size_t i = 0; i < session.scenario.functions.size(); i++) {
    const host::PciFunction& f = session.scenario.functions[i];
    std::optional<size_t> parent = topology.Parent(i);
    // A function without a parent hangs from its root bus. The id has to be built by RootBusId as
    // above, or Graphviz would create a second, unlabelled node.
    std::string from = parent ? session.scenario.functions[*parent].name : RootBusId({f.segment, f.bus});
    out << "  " << Id(from) << " -> " << Id(f.name) << ";\n";
  }
  // The map is ordered, so the clusters come out by ascending bay number.
  for (const auto& [bay, members] : bays) {
    // Graphviz draws a box around a subgraph only if its name starts with "cluster".
    out << "  subgraph " << Id("cluster_bay_" + std::to_string(bay)) << " {\n"
        << "    label=\"bay " << std::to_string(bay) << "\"; style=rounded;\n";
    for (const std::string& member : members) {
      out << "    " << Id(member) << ";\n";
    }
    out << "  }\n";
  }
  out << "}\n";
}

}  // namespace sim
