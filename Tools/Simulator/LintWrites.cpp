// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Lint rules over what the run wrote: Physical Slot Numbers that two ports
// end up sharing in the driver's writes (whatever decided them, the map or
// the BMC's answers), and registers of a real dump that the driver changed.
#include <algorithm>
#include <map>

#include "ConfigView.h"
#include "Decode.h"
#include "LintRules.h"

namespace sim {

namespace {

// What the BMC answered to the last 0x37 question for the bus, if asked.
std::string Answer(const LintInput& in, uint8_t bus) {
  // The loop runs to the end of the trace, so a later answer for the same bus replaces an earlier
  // one. asked and answer are set together, which is why asked can be dereferenced once answer is
  // known to hold a value.
  const host::IpmiExchange* asked = nullptr;
  std::optional<StorageMappingAnswer> answer;
  for (const host::IpmiExchange& e : in.session.trace.ipmi) {
    std::optional<StorageMappingAnswer> a = AnswerOf(e.netFn, e.command, e.request, e.response);
    if (a && a->bus == bus) {
      asked = &e;
      answer = a;
    }
  }
  if (!answer) {
    return "";
  }
  std::string text = "the BMC answered bay " + std::to_string(answer->bay) + " slot " + std::to_string(answer->slot) +
                     " for bus " + HexText(bus);
  const auto& bmc = in.session.scenario.bmc;
  // UEFI error codes have the top bit set, so a status read as signed is negative exactly for
  // errors. This test comes first: a failed exchange is not also reported as a bus the mapping
  // lacks.
  if (static_cast<int64_t>(asked->status) < 0) {
    text += ", an exchange that failed and left the zero-filled answer";
  } else if (bmc && bmc->storageMapping.count(bus) == 0) {
    text += ", a bus its storage mapping lacks";
  }
  return text;
}

// The port's registers with every write the driver made to them, whether
// or not the register kept it: QEMU's Slot Capabilities are read-only, and
// its read-back shows QEMU's slot number, not the driver's.
ConfigBytes Written(const LintInput& in, size_t index) {
  const host::PciFunction& f = in.topology.Function(index);
  ConfigBytes bytes = f.config;
  for (const host::ConfigWrite& w : in.session.trace.configWrites) {
    for (uint32_t i = 0; w.port == f.name && i < w.width && w.offset + i < bytes.size(); i++) {
      bytes[w.offset + i] = static_cast<uint8_t>(w.value >> (8 * i));
    }
  }
  return bytes;
}

}  // namespace

void WrittenSlotRule(const LintInput& in, const std::set<PortPair>& tableCollisions, std::vector<Warning>& out) {
  // Ports whose Slot Capabilities the run wrote, in the order of their first write.
  std::vector<size_t> written;
  for (const host::ConfigWrite& w : in.session.trace.configWrites) {
    std::optional<size_t> index = in.topology.Find(w.port);
    if (!index || std::find(written.begin(), written.end(), *index) != written.end()) {
      continue;
    }
    if (ConfigView(in.topology.Function(*index).config).SlotCapabilitiesOffset() == w.offset) {
      written.push_back(*index);
    }
  }
  std::map<uint16_t, size_t> first;
  for (size_t index : written) {
    ConfigBytes bytes = Written(in, index);
    uint16_t value = ConfigView(bytes).PhysicalSlot().value_or(0);
    auto [at, added] = first.emplace(value, index);
    const host::PciFunction& p = in.topology.Function(index);
    const host::PciFunction& q = in.topology.Function(at->second);
    if (added || tableCollisions.count(Pair(p.name, q.name)) != 0) {
      continue;
    }
    std::string text = p.name + " and " + q.name + " both end up with Physical Slot Number " + HexText(value, 3) +
                       " (" + BaySlotOf(value) + ")";
    for (const host::PciFunction* port : {&p, &q}) {
      std::string answer = Answer(in, ConfigView(port->config).SecondaryBus());
      if (!answer.empty()) {
        text += "; " + port->name + ": " + answer;
      }
    }
    out.push_back({"written-slot-collision", text});
  }
}

void DumpValueRule(const LintInput& in, std::vector<Warning>& out) {
  for (size_t i = 0; i < in.topology.Scenario().functions.size() && i < in.session.trace.finalConfig.size(); i++) {
    const host::PciFunction& f = in.topology.Function(i);
    if (!f.fromDump) {
      continue;
    }
    ConfigView before(f.config);
    ConfigView after(in.session.trace.finalConfig[i]);
    std::vector<std::string> changes;
    // Both sides must have the register, since the optionals are dereferenced here and in the
    // message.
    if (before.PhysicalSlot() && after.PhysicalSlot() && *before.PhysicalSlot() != *after.PhysicalSlot()) {
      changes.push_back("overwrites its Physical Slot Number " + std::to_string(*before.PhysicalSlot()) + " with " +
                        HexText(*after.PhysicalSlot(), 3) + " (" + BaySlotOf(*after.PhysicalSlot()) + ")");
    }
    // The encoded values compare like the sizes, as each step doubles the payload: going from 2 to
    // 0 means from 512 to 128 bytes. Raising the value is not reported.
    if (before.MaxPayload() && after.MaxPayload() && *after.MaxPayload() < *before.MaxPayload()) {
      changes.push_back("lowers its max payload from " + std::to_string(PayloadBytes(*before.MaxPayload())) + " to " +
                        std::to_string(PayloadBytes(*after.MaxPayload())) + " bytes");
    }
    if (changes.empty()) {
      continue;
    }
    std::string text = f.name + " (" + Location(f) + ", from a real dump): the driver " + changes[0];
    for (size_t k = 1; k < changes.size(); k++) {
      text += " and " + changes[k];
    }
    out.push_back({"dump-value-changed", text, true});
  }
}

}  // namespace sim
