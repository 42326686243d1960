// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// --adapt: a scenario rewritten to what the QEMU board is. The functions go
// in the order and at the places OVMF's enumeration gives them, each with
// QEMU's registers as a config dump (its IDs, subsystem IDs, capability
// layout, link and slot registers, bus numbers; the scenario's hot-plug,
// slot number and a root port's link speed and width where QEMU can present
// them) and with Device Control read-only, as QEMU has it; the host bridges
// are named as OVMF names them; the CPLD goes; the BMC's answers and the DPI
// NVMe list follow the drives to their new buses. Slot Capabilities keeps
// the writability the scenario gives it: the driver replaces its slot number
// whole whatever a read-back shows, so QEMU's read-only register changes only
// what the trace records after a write, which compare marks as QEMU's own. A
// read-only Max_Payload_Size changes what the driver does next (a port it
// visits twice it writes twice), so the board has to have one.
#include <algorithm>
#include <cstdio>
#include <map>

#include "QemuBoard.h"

namespace sim::qemu {

namespace {

using nlohmann::json;

// Issues --adapt cannot mend: what the firmware run itself does not do.
constexpr const char* kRunPaths[] = {"faults", "steps", "listeners", "settings."};
// The register the driver writes that QEMU keeps read-only, and whose
// read-back changes what the driver does.
constexpr const char* kReadOnlyKey = "deviceControlWritable";
constexpr const char* kReadOnly = "Device Control read-only";

std::string Hex(uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

std::string Location(uint8_t bus, uint8_t device, uint8_t function) {
  char text[16];
  std::snprintf(text, sizeof(text), "%04x:%02x:%02x.%x", kSegment, bus, device, function);
  return text;
}

bool IsRunIssue(const Issue& issue) {
  return std::any_of(std::begin(kRunPaths), std::end(kRunPaths),
                     [&](const char* prefix) { return issue.path.rfind(prefix, 0) == 0; });
}

bool Same(const Issue& a, const Issue& b) { return a.path == b.path && a.text == b.text; }

class Adapter {
 public:
  Adapter(const json& source, const host::Scenario& scenario)
      : scenario_(scenario), enumeration_(Enumerate(scenario)) {
    result_.json = source;
  }

  Adapted Run() {
    for (const Issue& issue : Check(scenario_)) {
      bool structural = std::any_of(enumeration_.issues.begin(), enumeration_.issues.end(),
                                    [&](const Issue& e) { return Same(e, issue); });
      (structural || IsRunIssue(issue) ? result_.refusals : result_.changes).push_back(issue);
    }
    if (!result_.refusals.empty()) {
      return std::move(result_);
    }
    GroupFunctionChanges();
    Functions();
    HostBridges();
    Buses();
    if (result_.json.contains("cpld")) {
      result_.json.erase("cpld");
    }
    return std::move(result_);
  }

 private:
  // One line per function: QEMU's device and what of its registers changed.
  void GroupFunctionChanges() {
    std::vector<Issue> grouped;
    std::map<size_t, size_t> lineOf;
    for (const Issue& change : result_.changes) {
      size_t function;
      if (std::sscanf(change.path.c_str(), "pci.functions[%zu]", &function) != 1 || change.now.empty() ||
          function >= scenario_.functions.size()) {
        grouped.push_back(change);
        continue;
      }
      Note(grouped, lineOf, function, change.now);
    }
    const json& old = result_.json["pci"]["functions"];
    for (const Placement& p : enumeration_.order) {
      if ((p.model == Model::RootPort || p.model == Model::DownstreamPort) && old[p.function].value(kReadOnlyKey, true)) {
        Note(grouped, lineOf, p.function, kReadOnly);
      }
    }
    result_.changes = std::move(grouped);
  }

  void Note(std::vector<Issue>& grouped, std::map<size_t, size_t>& lineOf, size_t function, const std::string& now) {
    auto line = lineOf.find(function);
    if (line != lineOf.end()) {
      grouped[line->second].text += ", " + now;
      return;
    }
    const Placement& p = *std::find_if(enumeration_.order.begin(), enumeration_.order.end(),
                                       [function](const Placement& placement) { return placement.function == function; });
    lineOf[function] = grouped.size();
    grouped.push_back({"pci.functions[" + std::to_string(function) + "]",
                       scenario_.functions[function].name + " as QEMU's " + ModelOf(p.model).qemuType + ": " + now,
                       now});
  }

  void Functions() {
    json functions = json::array();
    for (const Placement& p : enumeration_.order) {
      const host::PciFunction& f = scenario_.functions[p.function];
      json item = {{"name", f.name},
                   {"location", Location(p.bus, p.device, p.functionNumber)},
                   {"configDump", DumpText(ConfigSpace(ModelOf(p.model), RegistersOf(scenario_, enumeration_, p)))}};
      const json& was = result_.json["pci"]["functions"][p.function];
      if (was.contains("slotCapabilitiesWritable")) {
        item["slotCapabilitiesWritable"] = was["slotCapabilitiesWritable"];
      }
      if (p.model == Model::RootPort || p.model == Model::DownstreamPort) {
        item[kReadOnlyKey] = false;
      }
      functions.push_back(item);
      if (p.model != Model::Nvme) {
        buses_[f.config[0x19]] = p.secondaryBus;
      }
    }
    result_.json["pci"]["functions"] = functions;
  }

  void HostBridges() {
    json& pci = result_.json["pci"];
    json bridges = pci.contains("hostBridges") ? pci["hostBridges"] : json::array({json::object()});
    for (uint8_t bus : enumeration_.rootBuses) {
      auto found = std::find_if(bridges.begin(), bridges.end(), [bus](const json& b) {
        return Number(b.value("segment", json(0))) == kSegment && Number(b.value("bus", json(0))) == bus;
      });
      if (found == bridges.end()) {
        bridges.push_back({{"name", "root" + Hex(bus, 2).substr(2)}, {"bus", bus}});
        found = bridges.end() - 1;
      }
      (*found)["hid"] = Hex(kRootBridgeHid, 8);
      (*found)["uid"] = bus;
    }
    pci["hostBridges"] = bridges;
  }

  static uint64_t Number(const json& value) {
    if (value.is_string()) {
      return std::stoull(value.get<std::string>(), nullptr, 0);
    }
    return value.is_number_unsigned() ? value.get<uint64_t>() : 0;
  }

  // The drives' buses in the BMC's answers and the DPI NVMe list follow the
  // ports above them to the buses OVMF gives those.
  void Buses() {
    auto moved = [this](uint64_t bus) {
      auto found = buses_.find(static_cast<uint8_t>(bus));
      return found == buses_.end() ? bus : found->second;
    };
    json& root = result_.json;
    if (root.contains("bmc") && root["bmc"].contains("storageMapping")) {
      json mapping = json::object();
      for (const auto& [key, place] : root["bmc"]["storageMapping"].items()) {
        uint64_t bus = std::stoull(key, nullptr, 0);
        if (moved(bus) != bus) {
          result_.changes.push_back({"bmc.storageMapping." + key, "the port above bus " + Hex(bus, 2) +
                                                                      " has bus " + Hex(moved(bus), 2) + " in QEMU"});
        }
        mapping[Hex(moved(bus), 2)] = place;
      }
      root["bmc"]["storageMapping"] = mapping;
    }
    if (root.contains("dpiNvme") && root["dpiNvme"].is_object() && root["dpiNvme"].contains("busSequence") &&
        root["dpiNvme"]["busSequence"].is_object() && root["dpiNvme"]["busSequence"].contains("connectors")) {
      json& connectors = root["dpiNvme"]["busSequence"]["connectors"];
      for (size_t c = 0; c < connectors.size(); c++) {
        if (!connectors[c].contains("entries")) {
          continue;
        }
        for (size_t e = 0; e < connectors[c]["entries"].size(); e++) {
          json& entry = connectors[c]["entries"][e];
          uint64_t bus = Number(entry["bus"]);
          if (moved(bus) != bus) {
            result_.changes.push_back({"dpiNvme.busSequence.connectors[" + std::to_string(c) + "].entries[" +
                                           std::to_string(e) + "].bus",
                                       "bus " + Hex(bus, 2) + " is bus " + Hex(moved(bus), 2) + " in QEMU"});
            entry["bus"] = moved(bus);
          }
        }
      }
    }
  }

  const host::Scenario& scenario_;
  Enumeration enumeration_;
  std::map<uint8_t, uint8_t> buses_;  // a bridge's secondary bus in the scenario -> in QEMU
  Adapted result_;
};

}  // namespace

Adapted Adapt(const nlohmann::json& json, const host::Scenario& scenario) { return Adapter(json, scenario).Run(); }

}  // namespace sim::qemu
