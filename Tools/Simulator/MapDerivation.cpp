// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The direct-connect walk and the switch walk of the map builder, over the
// scenario's initial configuration space and port tables.
#include "MapDerivation.h"

#include <algorithm>
#include <cstdio>

#include "ConfigView.h"

namespace sim {

namespace {

// Re-derives from the scenario which ports the driver's map builder takes, and why others are
// passed over. DeriveMap fills one MapDerivation: the slot list walk comes first, then, when the
// scenario has dpiPci2, the direct walk and the switch walk, which append to the same list of
// drive ports. The direct walk finds ports by device path. The other two go through the functions
// in scenario order with a PortQualifier, which counts ports as it goes, so each walk needs a
// fresh one. Results refer to functions and table entries by index.
constexpr uint32_t kHidPnp0A03 = 0x0A0341D0;
constexpr uint32_t kHidAlternate = 0x00168E09;
// The HID follows the four-byte node header of type, subtype and two-byte length.
constexpr size_t kHidOffset = 4;
constexpr size_t kMaxMapEntries = 50;
constexpr uint16_t kSecondVendor = 0x1000;
constexpr uint8_t kDevicePathHardware = 0x01;
constexpr uint8_t kDevicePathPci = 0x01;
constexpr uint8_t kDevicePathEnd = 0x7F;
constexpr uint8_t kDevicePathAcpi = 0x02;
constexpr uint8_t kDevicePathAcpiHid = 0x01;
constexpr uint8_t kDevicePathAcpiExpanded = 0x02;
// Bounds the capability walk, so a list whose pointers form a loop still ends.
constexpr size_t kMaxCapabilities = 48;

bool IsDriveLocation(uint32_t type) { return type == 0x12 || type == 0x13 || type == 0x15 || type == 0x16; }

// The path up to and including its end node.
host::Bytes Trimmed(const host::Bytes& path) {
  // Steps from node to node by the little-endian length in bytes 2 and 3. A 12-byte ACPI node and
  // a 6-byte PCI node put the end node at offset 18, so 22 bytes are kept. A length below 4 cannot
  // cover its own header and might never advance, so it ends the path too.
  size_t at = 0;
  while (at + 4 <= path.size()) {
    size_t length = path[at + 2] | path[at + 3] << 8;
    if (path[at] == kDevicePathEnd || length < 4) {
      return host::Bytes(path.begin(), path.begin() + std::min(path.size(), at + 4));
    }
    at += length;
  }
  return path;
}

// Both sides are trimmed first, so bytes after the end node do not matter. Functions without PCI
// I/O are never matched, and on duplicate paths the first function in scenario order wins.
std::optional<size_t> WithPath(const Topology& topology, const host::Bytes& path) {
  host::Bytes wanted = Trimmed(path);
  for (size_t i = 0; i < topology.Scenario().functions.size(); i++) {
    const host::PciFunction& f = topology.Function(i);
    if (f.pciIo && Trimmed(f.devicePath) == wanted) {
      return i;
    }
  }
  return std::nullopt;
}

// Whether the path starts with an ACPI node that carries a HID (ACPI_DP or
// the expanded form) long enough to hold it: the only nodes the builder
// rewrites.
bool StartsWithHidNode(const host::Bytes& path) {
  return path.size() >= kHidOffset + 4 && path[0] == kDevicePathAcpi &&
         (path[1] == kDevicePathAcpiHid || path[1] == kDevicePathAcpiExpanded) &&
         static_cast<size_t>(path[2] | path[3] << 8) >= kHidOffset + 4;
}

// The function the builder finds for a direct entry, with the second lookup
// under the alternate host-bridge HID.
std::optional<size_t> DirectPort(const Topology& topology, const std::optional<host::Bytes>& path) {
  if (!path) {
    return std::nullopt;
  }
  std::optional<size_t> found = WithPath(topology, *path);
  // The path as given has priority; the rewritten one is tried only when it matches nothing and
  // starts with a node that has room for a HID.
  if (found || !StartsWithHidNode(*path)) {
    return found;
  }
  host::Bytes rewritten = *path;
  // The bytes are little-endian: D0 41 03 0A reads as 0x0A0341D0. The cast keeps the top byte from
  // being shifted into the sign bit of an int.
  uint32_t hid = rewritten[4] | rewritten[5] << 8 | rewritten[6] << 16 | static_cast<uint32_t>(rewritten[7]) << 24;
  if (hid != kHidPnp0A03) {
    return std::nullopt;
  }
  for (size_t i = 0; i < 4; i++) {
    // Writes the low byte first, so the four bytes become 09 8E 16 00.
    rewritten[kHidOffset + i] = static_cast<uint8_t>(kHidAlternate >> (8 * i));
  }
  return WithPath(topology, rewritten);
}

// The root port above a function: the PCI I/O function whose path is the
// host bridge and the first PCI node of the function's path.
std::optional<size_t> RootPortOf(const Topology& topology, size_t index) {
  const host::Bytes& path = topology.Function(index).devicePath;
  size_t at = 0;
  while (at + 4 <= path.size() && path[at] != kDevicePathEnd) {
    size_t length = path[at + 2] | path[at + 3] << 8;
    if (length < 4) {
      return std::nullopt;
    }
    // Cuts the path after its first PCI node and closes it with an end node, so
    // ACPI/PCI(1,0)/PCI(2,0) is looked up as ACPI/PCI(1,0). A function directly below the host
    // bridge yields its own path and so finds itself.
    if (path[at] == kDevicePathHardware && path[at + 1] == kDevicePathPci) {
      host::Bytes root(path.begin(), path.begin() + std::min(path.size(), at + length));
      root.insert(root.end(), {kDevicePathEnd, 0xFF, 0x04, 0x00});
      return WithPath(topology, root);
    }
    at += length;
  }
  return std::nullopt;
}

// Whether a switch upstream port answers at device 0, function 0 of the bus,
// walked as the builder walks it: pointers as read, through ECAM.
bool UpstreamPortBehind(const Topology& topology, uint16_t segment, uint8_t bus) {
  std::optional<size_t> behind = topology.At(segment, bus, 0, 0);
  if (!behind) {
    return false;
  }
  ConfigView config(topology.Function(*behind).config);
  size_t pointer = config.U8(0x34);
  // Both 0 and 0xFF end the list; 0xFF is also what reads of absent hardware return.
  for (size_t step = 0; step < kMaxCapabilities && pointer != 0 && pointer != 0xFF; step++) {
    uint8_t id = config.U8(pointer);
    if (id == 0) {
      break;
    }
    // The port type is in the upper four bits of the capability's third byte: 0x52 gives 5, the
    // PCI Express code for an upstream port.
    if (id == kCapabilityPciExpress && (config.U8(pointer + 2) >> 4) == kPortTypeUpstream) {
      return true;
    }
    pointer = config.U8(pointer + 1);
  }
  return false;
}

// Dereferences dpiPci2 unchecked, so the caller must have tested it. Each entry visited leaves a
// finding, taken or not, that shows how far it got: location type, port found, hot-plug, bay and
// slot.
void DirectWalk(const Topology& topology, MapDerivation& out) {
  const auto& table = topology.Scenario().dpiPci2->direct;
  for (size_t e = 0; table && e < table->size(); e++) {
    const host::DirectPortEntry& entry = (*table)[e];
    DirectEntryFinding finding;
    finding.entry = e;
    finding.driveLocation = IsDriveLocation(entry.locationType);
    if (finding.driveLocation) {
      finding.port = DirectPort(topology, entry.devicePath);
      finding.hotPlug = finding.port && ConfigView(topology.Function(*finding.port).config).HotPlug();
      // A value of 0xFF in either the bay or the slot is enough to leave the entry out.
      finding.taken = finding.hotPlug && entry.bay != 0xFF && entry.slot != 0xFF;
      // Once 50 ports are in the map, the next usable entry ends the walk: its finding is kept,
      // but it adds no port and later entries get no finding.
      if (finding.taken && out.drivePorts.size() >= kMaxMapEntries) {
        out.direct.push_back(finding);
        return;
      }
    }
    if (finding.taken) {
      const host::PciFunction& port = topology.Function(*finding.port);
      // Configuration offset 0x19 is the bridge's secondary bus number, the bus on which the drive
      // sits.
      out.drivePorts.push_back({static_cast<uint8_t>(port.segment), port.config[0x19], *finding.port, entry.bay,
                                entry.slot, e, std::nullopt});
    }
    out.direct.push_back(finding);
  }
}

std::string Hex4(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof(text), "0x%04X", value);
  return text;
}

// Why a port with PCI I/O, a non-zero header type and a PCI Express
// capability is no candidate of the switch walk and the slot list.
std::string WhyNoCandidate(const host::PciFunction& f, uint16_t platformVendorId) {
  ConfigView config(f.config);
  std::optional<uint8_t> type = config.PortType();
  if (type == kPortTypeRoot) {
    // A hot-plug root port off bus 0 would be a candidate, so one that gets here must be on bus 0.
    return config.HotPlug() ? "it is a hot-plug root port on bus 0, and only root ports off bus 0 are taken"
                            : "it is a root port without hot-plug";
  }
  if (type == kPortTypeDownstream) {
    if (!config.HotPlug()) {
      return "it is a downstream port without hot-plug";
    }
    // A hot-plug downstream port with an accepted subsystem vendor is a candidate, so here the ID
    // is either absent or a different one.
    std::optional<uint16_t> ssvid = config.SubsystemVendor();
    return "its subsystem vendor, " + (ssvid ? Hex4(*ssvid) : std::string("none (no subsystem vendor ID capability)")) +
           ", is neither the platform's " + Hex4(platformVendorId) + " nor " + Hex4(kSecondVendor);
  }
  return "it is neither a root port nor a downstream port";
}

// One step of the walk that the switch walk and the slot list share: where
// the port stands, counting the platform downstream ports passed over.
struct Qualified {
  bool candidate = false;
  bool upstreamBehind = false;
  std::string whyNot;  // when no candidate
};

// Holds a running count, so the answer for one function depends on the calls before it. Call Next
// once per function, in scenario order, and use a new object for each walk.
class PortQualifier {
 public:
  explicit PortQualifier(const Topology& topology) : topology_(topology) {
    passOver_ = topology.Scenario().dpiNvme ? topology.Scenario().dpiNvme->portInfo : std::nullopt;
  }

  Qualified Next(size_t index) {
    const host::PciFunction& f = topology_.Function(index);
    ConfigView config(f.config);
    if (!f.pciIo) {
      return {false, false, "it has no PCI I/O handle"};
    }
    if (config.HeaderType() == 0) {
      return {false, false, "its header type byte is 0"};
    }
    if (config.Capability(kCapabilityPciExpress) == 0) {
      return {false, false, "it has no PCI Express capability"};
    }
    uint16_t vendor = topology_.PlatformVendorId();
    // Only ports that passed the checks above use up the count. With portInfo 2, the first two
    // matching ports are passed over and the third goes on; with 0 or no value, none is.
    if (IsVendorDownstreamPort(f, vendor) && passOver_ && passed_ != *passOver_) {
      passed_++;
      return {false, false,
              "it is one of the first " + std::to_string(*passOver_) +
                  " platform downstream ports, which are passed over (dpiNvme.portInfo)"};
    }
    if (!IsSwitchWalkCandidate(f, vendor)) {
      return {false, false, WhyNoCandidate(f, vendor)};
    }
    return {true, UpstreamPortBehind(topology_, f.segment, config.SecondaryBus()), ""};
  }

 private:
  const Topology& topology_;
  std::optional<uint8_t> passOver_;
  uint64_t passed_ = 0;
};

bool AnyPciIo(const host::Scenario& scenario) {
  return std::any_of(scenario.functions.begin(), scenario.functions.end(),
                     [](const host::PciFunction& f) { return f.pciIo; });
}

void SwitchWalk(const Topology& topology, MapDerivation& out) {
  const host::Scenario& scenario = topology.Scenario();
  const auto& table = scenario.dpiPci2->switchEntries;
  // Sized to the table even when the walk does not run, so readers can index it by entry; all
  // flags are then false.
  out.switchEntryTaken.assign(table ? table->size() : 0, false);
  out.switchWalkRuns = table && !table->empty() && AnyPciIo(scenario) && scenario.dpiNvme.has_value();
  if (!out.switchWalkRuns) {
    return;
  }
  PortQualifier qualifier(topology);
  for (size_t i = 0; i < scenario.functions.size(); i++) {
    Qualified port = qualifier.Next(i);
    if (!port.candidate) {
      continue;
    }
    uint8_t secondary = ConfigView(topology.Function(i).config).SecondaryBus();
    // A port that leads to a further switch carries no drive itself, so it is listed apart and
    // uses up no table entry.
    if (port.upstreamBehind) {
      out.switchLinkPorts.push_back(i);
      continue;
    }
    std::optional<size_t> root = RootPortOf(topology, i);
    if (!root) {
      continue;
    }
    const host::PciFunction& r = topology.Function(*root);
    bool paired = false;
    // Takes the first free entry, among the first 64, that names this root port. Entries are used
    // once: if entries 0 and 1 name the same root port, the first candidate below it gets 0, the
    // second gets 1 and a third stays unpaired. Table order therefore decides bay and slot.
    for (size_t j = 0; j < table->size() && j < 64 && !paired; j++) {
      const host::SwitchPortEntry& entry = (*table)[j];
      if (out.switchEntryTaken[j] || entry.rootPortSegment != r.segment || entry.rootPortBus != r.bus ||
          entry.rootPortDevice != r.device || entry.rootPortFunction != r.function) {
        continue;
      }
      out.switchEntryTaken[j] = true;
      out.drivePorts.push_back({static_cast<uint8_t>(r.segment), secondary, i, entry.bay, entry.slot, std::nullopt, j});
      paired = true;
    }
    if (!paired) {
      out.unpairedCandidates.push_back(i);
    }
  }
}

void SlotListWalk(const Topology& topology, MapDerivation& out) {
  const host::Scenario& scenario = topology.Scenario();
  out.slotListRuns = AnyPciIo(scenario) && scenario.dpiNvme.has_value();
  // An empty text means that the port gets a record, but the texts are also empty when the walk
  // does not run, so slotListRuns has to be checked first.
  out.slotListPassesOver.assign(scenario.functions.size(), "");
  if (!out.slotListRuns) {
    return;
  }
  PortQualifier qualifier(topology);
  for (size_t i = 0; i < scenario.functions.size(); i++) {
    Qualified port = qualifier.Next(i);
    if (!port.candidate) {
      out.slotListPassesOver[i] = port.whyNot;
    } else if (port.upstreamBehind) {
      out.slotListPassesOver[i] = "a further switch's upstream port sits behind it";
    } else {
      out.slotRecordPorts.push_back(i);
    }
  }
}

}  // namespace

// Hot-plug is part of the test: a downstream port with the right subsystem vendor but no hot-plug
// does not count, neither as a candidate nor towards the ports passed over.
bool IsVendorDownstreamPort(const host::PciFunction& function, uint16_t platformVendorId) {
  ConfigView config(function.config);
  std::optional<uint16_t> ssvid = config.SubsystemVendor();
  return config.PortType() == kPortTypeDownstream && config.HotPlug() && ssvid &&
         (*ssvid == platformVendorId || *ssvid == kSecondVendor);
}

// Root ports need no particular subsystem vendor, only hot-plug and a bus other than 0.
bool IsSwitchWalkCandidate(const host::PciFunction& function, uint16_t platformVendorId) {
  ConfigView config(function.config);
  return IsVendorDownstreamPort(function, platformVendorId) ||
         (config.PortType() == kPortTypeRoot && config.HotPlug() && function.bus != 0);
}

MapDerivation DeriveMap(const Topology& topology) {
  MapDerivation out;
  // Runs ahead of the dpiPci2 test because it needs only dpiNvme, so its results exist even for a
  // scenario without port tables.
  SlotListWalk(topology, out);
  if (!topology.Scenario().dpiPci2) {
    return out;
  }
  // Direct entries go first, so their ports precede those of the switch walk in drivePorts.
  DirectWalk(topology, out);
  SwitchWalk(topology, out);
  return out;
}

}  // namespace sim
