// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The human-readable report of a run. Everything the driver handed out is
// read from the run's JSON trace, so that the report and --json never
// disagree; registers before and after come from the scenario and the
// trace's final configuration space.
#include "Report.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ConfigView.h"
#include "FaultEffects.h"
#include "HostCrash.h"
#include "HostRun.h"
#include "Decode.h"
#include "SmbiosDump.h"
#include "StepReasons.h"
#include "Topology.h"

namespace sim {

namespace {

using nlohmann::json;

// Renders a finished session as sections of plain text on a stream, changing nothing in it.
// WriteReport fixes the order of the sections and decides which optional ones appear; the small
// formatters at the top and Table shape what the section writers print. PortNotes collects map
// roles and lock writes by port name once, and WriteTree then asks it for lines to hang under the
// tree. Several writers walk the JSON trace and the in-memory trace side by side with one index,
// so the two must list steps and events in the same order. When a run without faults is at hand,
// its differences are marked beside exchanges, records and register writes.
std::string Hex(uint64_t value, int digits = 2) {
  char text[24];
  // digits is a minimum, not a limit: 5 prints as 0x05, and 0x12C with two digits still prints
  // whole. The longest 64-bit value takes 0x, 16 digits and the terminator, 19 of the 24 bytes.
  std::snprintf(text, sizeof(text), "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

// A JSON string comes back without its quotes; other values use their JSON spelling, so the number
// 3 gives 3. Null becomes a dash so that a column or sentence keeps a visible placeholder.
std::string Text(const json& value) {
  if (value.is_null()) {
    return "-";
  }
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// "1 event", "2 events".
std::string Count(uint64_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The width a cell takes on a terminal: its text without colour codes.
size_t Visible(const std::string& cell) {
  size_t width = 0;
  for (size_t i = 0; i < cell.size(); i++) {
    if (cell[i] == '\x1b') {
      // Jumps to the m that closes the colour code; the loop's own increment then steps past it.
      i = cell.find('m', i);
      // An unfinished code ends the count here. Without the break, incrementing npos would wrap i
      // to 0 and the loop would start over without end.
      if (i == std::string::npos) {
        break;
      }
    } else if ((static_cast<unsigned char>(cell[i]) & 0xC0) != 0x80) {
      // UTF-8 continuation bytes (binary 10xxxxxx) are passed over, so a two-byte character such
      // as C3 A9 counts as one column.
      width++;
    }
  }
  return width;
}

// Columns padded to their widest cell, indented under a section.
class Table {
 public:
  // The head is stored as row 0 and so takes part in the column widths like any other row.
  explicit Table(std::vector<std::string> head) : rows_{std::move(head)} {}

  void Add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }

  // Writes nothing when the table has no rows below its head. Cells may hold
  // colour codes; empty cells at the end of a row are left off.
  void Write(std::ostream& out, const std::string& indent) const {
    if (rows_.size() < 2) {
      return;
    }
    std::vector<size_t> widths;
    for (const auto& row : rows_) {
      // The widths grow to the longest row, not to the head: a row may carry more cells than there
      // are headings, as the fault notes in WriteConfigWrites do. New entries start at 0.
      widths.resize(std::max(widths.size(), row.size()));
      for (size_t i = 0; i < row.size(); i++) {
        widths[i] = std::max(widths[i], Visible(row[i]));
      }
    }
    for (const auto& row : rows_) {
      size_t used = row.size();
      // Trailing empty cells are dropped before padding so that lines don't end in blanks. The
      // first cell stays even if it is empty, which keeps used at 1 or more for a non-empty row.
      while (used > 1 && row[used - 1].empty()) {
        used--;
      }
      std::string line = indent;
      for (size_t i = 0; i < used; i++) {
        // Padding is measured on visible text, since colour codes would otherwise push later
        // columns left. In a column 6 wide, a cell showing 4 characters gets 6 - 4 + 2 = 4 spaces;
        // the last cell gets none.
        line += row[i] + (i + 1 < used ? std::string(widths[i] - Visible(row[i]) + 2, ' ') : "");
      }
      out << line << "\n";
    }
  }

 private:
  std::vector<std::vector<std::string>> rows_;
};

void Heading(std::ostream& out, const Style& style, const std::string& title, size_t count) {
  out << "\n" << style.Heading(title + " (" + std::to_string(count) + ")") << "\n";
}

// The step is an index into the steps of the trace passed in, so an entry must be named with the
// trace it came from. An index past the end gives just the number, without a call name.
std::string StepName(const json& trace, const json& step) {
  size_t index = step.get<size_t>();
  return "step " + std::to_string(index) +
         (index < trace["steps"].size() ? " " + trace["steps"][index]["call"].get<std::string>() : "");
}

std::string PortTypeName(std::optional<uint8_t> type) {
  // 0xFF stands for an absent type here, which lets one switch cover both the known values and the
  // missing capability.
  switch (type.value_or(0xFF)) {
    case 0:
      return "endpoint";
    case kPortTypeRoot:
      return "root port";
    case kPortTypeUpstream:
      return "upstream port";
    case kPortTypeDownstream:
      return "downstream port";
    case 0xFF:
      return "no PCI Express capability";
    default:
      // An absent type has already taken the 0xFF case, so type holds a value when it is read
      // here.
      return "port type " + std::to_string(*type);
  }
}

std::string FunctionKind(const host::PciFunction& f) {
  ConfigView config(f.config);
  // The type given in the scenario decides first. The PCI Express port type in configuration space
  // is consulted just for the function types not listed here.
  switch (f.type) {
    case host::FunctionType::Nvme:
      return "NVMe drive";
    case host::FunctionType::Endpoint:
      return "endpoint";
    case host::FunctionType::PciBridge:
      return "PCI bridge";
    case host::FunctionType::Cardbus:
      return "CardBus bridge";
    default:
      return PortTypeName(config.PortType());
  }
}

std::string SlotNumber(uint16_t value) {
  std::string text = Hex(value, 3);
  // Bit 7 marks the values that are also shown as bay and slot: 0x085 gets the extra text, 0x005
  // is printed alone.
  if ((value & 0x80) != 0) {
    text += " (" + BaySlotOf(value) + ")";
  }
  return text;
}

// What the run did to each port: annotations under its tree line.
class PortNotes {
 public:
  // Keeps references to both arguments, so the session and the topology must outlive this object.
  // Roles are gathered in a list per port name because one port may appear in more than one of the
  // map's tables.
  PortNotes(const Session& session, const Topology& topology) : session_(session), topology_(topology) {
    if (session.map) {
      for (const host::DrivePortRecord& r : session.map->drivePorts) {
        roles_[r.port].push_back("drive port, bay " + std::to_string(r.bay) + " slot " + std::to_string(r.slot));
      }
      for (const host::BridgePortRecord& r : session.map->switchLinkPorts) {
        roles_[r.port].push_back("switch link port");
      }
      for (const host::BridgePortRecord& r : session.map->rootPorts) {
        roles_[r.port].push_back("root port above switch drives");
      }
    }
    for (const host::ConfigWrite& w : session.trace.configWrites) {
      // Writes to other registers are left to the register write table. The values stay in trace
      // order, which Lines relies on to print them as a sequence.
      if (w.offset == kLockRegister) {
        lockWrites_[w.port].push_back(w.after);
      }
    }
  }

  bool IsPort(size_t index) const {
    // A non-bridge counts as a port if its PCI Express port type is non-zero. A missing capability
    // is read as 0, the endpoint type, so such a function gets no notes unless it is a bridge.
    return topology_.IsBridge(index) || ConfigView(topology_.Function(index).config).PortType().value_or(0) != 0;
  }

  // Returns one line with identity, role and what is behind the port, and a second with registers
  // before and after if there is a slot number or a lock to show. The index is the topology's, and
  // finalConfig is read with the same one.
  std::vector<std::string> Lines(size_t index) const {
    const host::PciFunction& f = topology_.Function(index);
    ConfigView before(f.config);
    const ConfigBytes& finalBytes =
        index < session_.trace.finalConfig.size() ? session_.trace.finalConfig[index] : f.config;
    ConfigView after(finalBytes);

    std::string first = f.name + ": " + FunctionKind(f) + (before.HotPlug() ? ", hot-plug" : ", no hot-plug");
    if (std::optional<uint16_t> ssvid = before.SubsystemVendor()) {
      first += ", ssvid " + Hex(*ssvid, 4);
    }
    auto role = roles_.find(f.name);
    if (role != roles_.end()) {
      for (const std::string& r : role->second) {
        first += "; " + r;
      }
    } else {
      // This also appears for each port when the session has no map, because roles_ is then empty.
      first += "; not in the map";
    }
    first += "; behind: " + Behind(f);

    std::string second;
    if (before.PhysicalSlot()) {
      second = "slot number " + Change(SlotNumber(*before.PhysicalSlot()), SlotNumber(*after.PhysicalSlot()));
      second += "; max payload " + Change(std::to_string(PayloadBytes(*before.MaxPayload())) + " bytes",
                                          std::to_string(PayloadBytes(*after.MaxPayload())) + " bytes");
    }
    auto locks = lockWrites_.find(f.name);
    // An upstream port shows its lock even if nothing wrote it, so that an untouched lock is
    // visible. Other ports show it if the trace holds a write to it.
    if (before.PortType() == kPortTypeUpstream || locks != lockWrites_.end()) {
      std::string lock = "lock 0xF60 " + Hex(before.Lock(), 8);
      if (locks != lockWrites_.end()) {
        // Two writes that left A and then B read as start -> A -> B. These are the values found
        // after each write, not the values the driver asked for.
        for (uint32_t value : locks->second) {
          lock += " -> " + Hex(value, 8);
        }
      } else {
        lock += " (not written)";
      }
      // The verdict comes from the final configuration bytes rather than from the last recorded
      // write.
      lock += (after.Lock() & kLockUnlockedBit) != 0 ? ", ends unlocked" : ", ends locked";
      second += (second.empty() ? "" : "; ") + lock;
    }
    std::vector<std::string> lines{first};
    if (!second.empty()) {
      lines.push_back("  " + second);
    }
    return lines;
  }

 private:
  static std::string Change(const std::string& before, const std::string& after) {
    // Compares the formatted texts, so values that print alike count as unchanged.
    return before == after ? before + " (unchanged)" : before + " -> " + after;
  }

  // What hangs on the port's secondary bus: one function by name, kind and
  // IDs, several (a switch's downstream ports) by name.
  std::string Behind(const host::PciFunction& f) const {
    // The name is looked up again to get the index, and the result is used unchecked: f must be a
    // function of this topology.
    std::optional<size_t> self = topology_.Find(f.name);
    if (!topology_.IsBridge(*self)) {
      return "-";
    }
    std::vector<size_t> children = topology_.Children(*self);
    if (children.empty()) {
      std::optional<uint8_t> type = ConfigView(f.config).PortType();
      // Root and downstream ports lead to a slot, so having no children there means an empty slot;
      // for other bridges the text claims no slot.
      return type == kPortTypeRoot || type == kPortTypeDownstream ? "nothing (empty slot)" : "nothing";
    }
    if (children.size() == 1) {
      const host::PciFunction& b = topology_.Function(children[0]);
      char ids[16];
      std::snprintf(ids, sizeof(ids), "%04x:%04x", ConfigView(b.config).VendorId(), ConfigView(b.config).DeviceId());
      return b.name + " (" + FunctionKind(b) + " " + ids + ")";
    }
    // The first child's kind is the candidate for the shared name. Two downstream ports give "2
    // downstream ports (a, b)"; a mixed pair gives "2 functions (a, b)".
    std::string kind = FunctionKind(topology_.Function(children[0]));
    std::string names;
    for (size_t child : children) {
      const host::PciFunction& b = topology_.Function(child);
      // After one mismatch the word "function" stays, since FunctionKind never returns exactly
      // that text and no later child can match it.
      kind = FunctionKind(b) == kind ? kind : "function";
      names += (names.empty() ? "" : ", ") + b.name;
    }
    return std::to_string(children.size()) + " " + kind + "s (" + names + ")";
  }

  const Session& session_;
  const Topology& topology_;
  std::map<std::string, std::vector<std::string>> roles_;
  std::map<std::string, std::vector<uint32_t>> lockWrites_;
};

void WriteSteps(std::ostream& out, const Style& style, const Session& session) {
  const json& trace = session.json;
  // After a crash the heading counts the scenario's steps, because the steps not taken get rows as
  // well.
  Heading(out, style, "Steps", session.trace.crash ? session.scenario.steps.size() : trace["steps"].size());
  std::vector<std::vector<std::string>> rows;
  bool reasons = false;
  for (size_t i = 0; i < trace["steps"].size(); i++) {
    bool crashed = session.trace.steps[i].crashed;
    std::string why = crashed ? "the driver died: " + host::CrashSummary(*session.trace.crash) : StepReason(session, i);
    // One non-empty reason is enough to give the whole table its "why" heading. A crashed step
    // always supplies one, so the rows added for steps not run have a heading for their text.
    reasons = reasons || !why.empty();
    rows.push_back({std::to_string(i), CallTitle(Text(trace["steps"][i]["call"])),
                    crashed ? style.Bad("crashed") : style.Status(Text(trace["steps"][i]["status"])), why});
  }
  // The steps a crash left untaken.
  for (size_t i = trace["steps"].size(); session.trace.crash && i < session.scenario.steps.size(); i++) {
    rows.push_back({std::to_string(i), CallTitle(session.scenario.steps[i].call), "not run", "after the crash"});
  }
  // The rows are collected first because the heading depends on all of them. Without reasons the
  // fourth cells are empty, and Table leaves them off.
  Table table(reasons ? std::vector<std::string>{"#", "call", "status", "why"}
                      : std::vector<std::string>{"#", "call", "status"});
  for (auto& row : rows) {
    table.Add(std::move(row));
  }
  table.Write(out, "  ");
}

// Where the driver died: the signal, then the frames from the faulting
// instruction out to the call the runner made, each by function and line.
void WriteCrash(std::ostream& out, const Style& style, const Session& session) {
  // Requires a recorded crash, which WriteReport checks before calling. crash.step must also be an
  // index into the trace's steps, as the call name is taken from there.
  const host::CrashRecord& crash = *session.trace.crash;
  out << "\n" << style.Heading("Crash") << ": " << style.Bad(crash.signalName) << " at address " << Hex(crash.address, 1)
      << " in step " << crash.step << " " << session.trace.steps[crash.step].call
      << "; the rest of the report is the run up to it\n";
  for (size_t i = 0; i < crash.frames.size(); i++) {
    const host::CrashFrame& f = crash.frames[i];
    // A frame without a source file is given as module plus offset, which can still be looked up
    // in the binary's symbols.
    std::string where = f.file.empty() ? f.module + "+" + Hex(f.offset, 1) : f.file + ":" + std::to_string(f.line);
    out << "  #" << i << "  " << (f.function.empty() ? "??" : f.function) << "  " << where << "\n";
  }
}

void WriteMap(std::ostream& out, const Style& style, const Session& session, const Topology& topology) {
  out << "\n" << style.Heading("Bus-to-bay/slot map") << "\n";
  if (!session.map) {
    // Without a map, mapSource is printed in the place where it otherwise tells the origin of the
    // map.
    out << "  none: " << session.mapSource << "\n";
    return;
  }
  out << "  " << session.mapSource << "\n";
  // A port name that the topology doesn't know, including an empty one if no function bears it,
  // gets a dash instead of a location.
  auto where = [&](const std::string& port) {
    std::optional<size_t> index = topology.Find(port);
    return index ? Location(topology.Function(*index)) : std::string("-");
  };
  Table drives({"#", "segment", "bus", "port", "location", "bay", "slot", "slot number"});
  for (size_t i = 0; i < session.map->drivePorts.size(); i++) {
    const host::DrivePortRecord& r = session.map->drivePorts[i];
    drives.Add({std::to_string(i), Hex(r.segment), Hex(r.bus), r.port.empty() ? "-" : r.port, where(r.port),
                std::to_string(r.bay), std::to_string(r.slot), Hex(ComposePhysicalSlot(r.bay, r.slot), 3)});
  }
  // The count is printed apart from the table, which writes nothing when empty; a map without
  // drive ports still shows "drive ports (0)".
  out << "  drive ports (" << session.map->drivePorts.size() << ")\n";
  drives.Write(out, "    ");
  // Switch-link ports and root ports share one record type, so one body prints both lists, switch
  // links first.
  for (bool links : {true, false}) {
    const auto& records = links ? session.map->switchLinkPorts : session.map->rootPorts;
    Table bridges({"#", "bus", "port", "location"});
    for (size_t i = 0; i < records.size(); i++) {
      bridges.Add({std::to_string(i), Hex(records[i].bus), records[i].port.empty() ? "-" : records[i].port,
                   where(records[i].port)});
    }
    out << "  " << (links ? "switch-link ports" : "root ports") << " (" << records.size() << ")\n";
    bridges.Write(out, "    ");
  }
}

void WriteIpmi(std::ostream& out, const Style& style, const Session& session, bool hex) {
  const json& trace = session.json;
  // Without a fault-free run to compare with, the effects are empty and the notes and removals
  // below print nothing.
  FaultEffects effects = session.faultFree ? ExchangeEffects(session) : FaultEffects();
  Heading(out, style, "BMC exchanges", trace["ipmi"].size());
  for (size_t i = 0; i < trace["ipmi"].size(); i++) {
    const json& e = trace["ipmi"][i];
    // A missing key is read as empty text, so an exchange recorded without a request or response
    // still reaches the decoder.
    host::Bytes request = ParseHexText(e.value("request", ""));
    host::Bytes response = ParseHexText(e.value("response", ""));
    // The notes may be fewer than the exchanges; an index beyond them means no note.
    std::string note = i < effects.notes.size() ? effects.notes[i] : "";
    // Exchanges are numbered from 1, while the step beside them keeps its index from 0.
    out << "  #" << i + 1 << "  " << StepName(trace, e["step"]) << "  NetFn " << Hex(e["netFn"]) << " command "
        << Hex(e["command"]) << "  " << style.Status(Text(e["status"])) << "\n";
    for (const std::string& line : DecodeIpmi(e["netFn"], e["command"], request, response)) {
      out << "      " << line << "\n";
    }
    if (hex) {
      out << "      request:  " << Text(e["request"]) << "\n      response: " << Text(e["response"]) << "\n";
    }
    if (!note.empty()) {
      out << "      " << style.Bad(note) << "\n";
    }
  }
  // These exchanges exist only in the run without faults, so their step index is resolved in that
  // run's trace. They are not part of the count in the heading.
  for (const json* e : effects.removed) {
    out << "  not made: NetFn " << Hex((*e)["netFn"]) << " command " << Hex((*e)["command"]) << " of "
        << StepName(session.faultFreeJson, (*e)["step"]) << "  " << style.Bad("removed by the faults") << "\n";
  }
}

void WriteRecords(std::ostream& out, const Style& style, const Session& session, const ReportOptions& options) {
  const json& trace = session.json;
  // Static, because recordsOf hands out its address for calls that have no records; callers can
  // then walk an empty array instead of testing for null.
  static const json kNoRecords = json::array();
  struct CallRecords {
    std::string where;
    const json* records;
    const json* faultFree;  // the same call's records in the run without faults
  };
  std::vector<CallRecords> calls;
  auto recordsOf = [](const json& call) { return call.contains("records") ? &call["records"] : &kNoRecords; };
  const json* freeTrace = session.faultFree ? &session.faultFreeJson : nullptr;
  for (size_t i = 0; i < trace["steps"].size(); i++) {
    // Steps are paired by position. A step beyond the end of the fault-free run has no partner,
    // and its records go without notes.
    bool paired = freeTrace != nullptr && i < (*freeTrace)["steps"].size();
    calls.push_back({"step " + std::to_string(i), recordsOf(trace["steps"][i]),
                     paired ? recordsOf((*freeTrace)["steps"][i]) : nullptr});
  }
  for (size_t i = 0; i < trace["events"].size(); i++) {
    const json& e = trace["events"][i];
    // Events must agree in both position and name. If a fault drops or adds an event, those after
    // it shift, and comparing records of different events would report false differences.
    bool paired = freeTrace != nullptr && i < (*freeTrace)["events"].size() && (*freeTrace)["events"][i]["event"] == e["event"];
    for (size_t c = 0; c < e["listenerCalls"].size(); c++) {
      const json* other = paired && c < (*freeTrace)["events"][i]["listenerCalls"].size()
                              ? recordsOf((*freeTrace)["events"][i]["listenerCalls"][c])
                              : nullptr;
      calls.push_back({"listener of " + Text(e["event"]), recordsOf(e["listenerCalls"][c]), other});
    }
  }
  std::vector<ReportedSlotRecord> reported;
  std::vector<std::string> removed;
  for (const CallRecords& call : calls) {
    FaultEffects effects = call.faultFree ? RecordEffects(*call.records, *call.faultFree) : FaultEffects();
    for (size_t i = 0; i < call.records->size(); i++) {
      std::string note = i < effects.notes.size() ? effects.notes[i] : "";
      // The entry points into the session's JSON and copies no record, so the session must stay
      // unchanged until WriteSlotStructures returns.
      reported.push_back({call.where, &(*call.records)[i], note.empty() ? "" : style.Bad(note)});
    }
    for (const json* r : effects.removed) {
      // Kept aside and printed after the structures, since there is no record in this run to place
      // the line beside.
      removed.push_back("  not handed out: a record of " + call.where + " for bay " + Text((*r)["BayId"]) + ", bus " +
                        Hex((*r)["BusNum"]) + "  " + style.Bad("removed by the faults"));
    }
  }
  Heading(out, style, "Slot records", reported.size());
  WriteSlotStructures(out, reported, options);
  for (const std::string& line : removed) {
    out << line << "\n";
  }
}

void WriteConfigWrites(std::ostream& out, const Style& style, const Session& session) {
  const json& trace = session.json;
  FaultEffects effects = session.faultFree ? WriteEffects(session) : FaultEffects();
  Heading(out, style, "Register writes", trace["configWrites"].size());
  Table table({"port", "offset", "width", "before", "value", "after"});
  for (size_t i = 0; i < trace["configWrites"].size(); i++) {
    const json& w = trace["configWrites"][i];
    // The width is in bytes and each byte takes two hex digits: a width of 2 prints four digits,
    // as in 0x0010.
    int digits = 2 * w["width"].get<int>();
    std::string note = i < effects.notes.size() ? effects.notes[i] : "";
    // A single differing bit between value and after is enough for the mark. The note is a seventh
    // cell with no heading, which vanishes from the row when empty.
    table.Add({Text(w["port"]), Hex(w["offset"], 3), Text(w["width"]), Hex(w["before"], digits),
               Hex(w["value"], digits), Hex(w["after"], digits) + (w["after"] != w["value"] ? "  (ignored)" : ""),
               note.empty() ? "" : style.Bad(note)});
  }
  // Writes missing because of the faults follow the real ones, with dashes for the values this run
  // never had. The heading's count leaves them out.
  for (const json* w : effects.removed) {
    int digits = 2 * (*w)["width"].get<int>();
    table.Add({Text((*w)["port"]), Hex((*w)["offset"], 3), Text((*w)["width"]), "-", "-", "-",
               style.Bad("not written: removed by the faults (without them " + Hex((*w)["value"], digits) + ")")});
  }
  table.Write(out, "  ");
}

// Each injected fault and how often it struck.
void WriteFaults(std::ostream& out, const Style& style, const Session& session) {
  std::vector<std::string> lines = FaultHitLines(session);
  Heading(out, style, "Injected faults", lines.size());
  for (const std::string& line : lines) {
    out << "  " << line << "\n";
  }
}

void WriteEvents(std::ostream& out, const Style& style, const Session& session) {
  const json& trace = session.json;
  Heading(out, style, "Events", trace["events"].size());
  for (size_t i = 0; i < trace["events"].size(); i++) {
    const json& e = trace["events"][i];
    out << "  " << Text(e["event"]) << " {" << Text(e["guid"]) << "} in " << StepName(trace, e["step"]) << "\n";
    // The JSON gives the event's name and GUID, the in-memory trace its listener calls; both are
    // read with the same index and must describe the same event.
    const host::EventRecord& event = session.trace.events[i];
    for (const host::CallRecord& call : event.listenerCalls) {
      // The event's step goes along with the call, as the listener's call record is explained in
      // the context of the step that raised the event.
      std::string why = ListenerReason(session, call, event.step);
      out << "    listener called " << CallTitle(call.call) << ": " << style.Status(host::StatusName(call.status))
          << (why.empty() ? "" : "  " + why) << "\n";
    }
  }
}

void WriteProblems(std::ostream& out, const Style& style, const Session& session) {
  const json& trace = session.json;
  // Unlike the sections for events or register writes, which print a heading with 0, these two are
  // left out when there is nothing to tell.
  if (!trace["asserts"].empty()) {
    Heading(out, style, "Asserts", trace["asserts"].size());
    for (const json& a : trace["asserts"]) {
      out << "  " << style.Bad(Text(a["file"]) + ": " + Text(a["expression"])) << " in "
          << StepName(trace, a["step"]) << "\n";
    }
  }
  if (!session.trace.errors.empty()) {
    Heading(out, style, "Platform errors", session.trace.errors.size());
    for (const host::PlatformError& error : session.trace.errors) {
      out << "  step " << error.step << ": " << style.Bad(error.text) << "\n";
    }
  }
}

void WriteLog(std::ostream& out, const Style& style, const json& trace) {
  Heading(out, style, "Log", trace["log"].size());
  for (const json& line : trace["log"]) {
    std::string level = Text(line["level"]);
    std::string text = Text(line["text"]);
    // One report line per text line, each under its level.
    size_t start = 0;
    // A newline at the end adds no blank line: "a\nb\n" gives two lines. A blank line in the
    // middle is kept and shows its level, and an empty text prints nothing.
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      // The message starts in the seventh column after the indent: a level of 4 letters gets 2
      // spaces. A level of 6 letters or more gets a single space.
      out << "  " << level << std::string(level.size() < 6 ? 6 - level.size() : 1, ' ') << part << "\n";
      if (end == std::string::npos) {
        break;
      }
      start = end + 1;
    }
  }
}

void WriteSummary(std::ostream& out, const Style& style, const json& trace) {
  size_t failed = 0;
  for (const json& step : trace["steps"]) {
    // rfind with position 0 tests just the start of the text, so a status followed by more text
    // still matches. Warnings count as not failed.
    failed += Text(step["status"]).rfind("EFI_SUCCESS", 0) == 0 || Text(step["status"]).rfind("EFI_WARN", 0) == 0 ? 0 : 1;
  }
  size_t failedExchanges = 0;
  for (const json& e : trace["ipmi"]) {
    // Exchanges are held to a stricter test than steps: anything but exactly EFI_SUCCESS counts as
    // failed, warnings included.
    failedExchanges += Text(e["status"]) == "EFI_SUCCESS" ? 0 : 1;
  }
  const json& c = trace["counters"];
  const json& pool = trace["pool"];
  out << "\n" << style.Heading("Summary") << ": " << Count(trace["steps"].size(), "step", "steps") << " (" << failed
      << " failed), " << Count(trace["ipmi"].size(), "BMC exchange", "BMC exchanges") << " (" << failedExchanges
      << " failed), " << Count(trace["configWrites"].size(), "register write", "register writes") << ", "
      << Count(trace["events"].size(), "event", "events") << ", " << Count(trace["asserts"].size(), "assert", "asserts")
      << "; config reads " << Text(c["configReads"]) << ", config writes " << Text(c["configWrites"])
      << ", CPLD reads " << Text(c["ioReads"]) << ", CPLD writes " << Text(c["ioWrites"]) << ", log bytes "
      << Text(c["logBytes"]) << "; pool " << Count(pool["allocations"], "allocation", "allocations") << ", "
      << Count(pool["frees"], "free", "frees") << ", "
      << Count(pool["outstandingBytes"], "byte outstanding", "bytes outstanding") << "\n";
}

}  // namespace

void WriteTree(std::ostream& out, const Session& session, const Style& style) {
  Topology topology(session.scenario);
  PortNotes notes(session, topology);
  auto leaf = [&](size_t index) {
    const host::PciFunction& f = topology.Function(index);
    ConfigView config(f.config);
    char ids[16];
    std::snprintf(ids, sizeof(ids), "%04x:%04x", config.VendorId(), config.DeviceId());
    return f.name + "  " + ids + " " + FunctionKind(f);
  };
  std::vector<TreeLine> lines = DrawTree(topology, leaf);
  out << "\n" << style.Heading("PCI tree (" + Count(session.scenario.functions.size(), "function", "functions") + ")")
      << "\n";
  for (size_t l = 0; l < lines.size(); l++) {
    out << lines[l].text << "\n";
    // The bars come from the next tree line, so its vertical strokes run on through the notes
    // between the two. After the last line there is nothing to connect to.
    std::string bars = l + 1 < lines.size() ? TreeBars(lines[l + 1].text) : "";
    // One drawn line can hold several functions; each port among them gets its own notes, starting
    // at the column where it stands.
    for (size_t k = 0; k < lines[l].functions.size(); k++) {
      size_t index = lines[l].functions[k];
      if (!notes.IsPort(index)) {
        continue;
      }
      // Notes stay at least two columns past the bars, which also keeps the subtraction below from
      // wrapping. With bars 4 long and a port at column 3, the note starts at column 6 after 2
      // spaces.
      size_t column = std::max(lines[l].columns[k], bars.size() + 2);
      for (const std::string& note : notes.Lines(index)) {
        out << bars << std::string(column - bars.size(), ' ') << style.Dim(note) << "\n";
      }
    }
  }
}

void WriteReport(std::ostream& out, const Session& session, const ReportOptions& options, const Style& style) {
  const json& trace = session.json;
  out << style.Heading("Scenario") << ": "
      << (session.scenario.description.empty() ? "(no description)" : session.scenario.description) << "\n";
  WriteSteps(out, style, session);
  // The crash comes right after the steps, so that a reader knows the later sections stop at it.
  // WriteCrash reads the record without testing for it.
  if (session.trace.crash) {
    WriteCrash(out, style, session);
  }
  if (HasInjectedFaults(session.scenario)) {
    WriteFaults(out, style, session);
  }
  WriteTree(out, session, style);
  // WriteTree builds a topology of its own because it can be called alone; this one serves the map
  // section.
  Topology topology(session.scenario);
  WriteMap(out, style, session, topology);
  WriteIpmi(out, style, session, options.hex);
  WriteRecords(out, style, session, options);
  WriteConfigWrites(out, style, session);
  WriteEvents(out, style, session);
  WriteProblems(out, style, session);
  if (options.log) {
    WriteLog(out, style, trace);
  }
  WriteSummary(out, style, trace);
}

}  // namespace sim
