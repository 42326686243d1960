// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Comparing the simulator's run of a board with the firmware's: both traces
// part by part, in the JSON form run --json writes, so that what is compared
// is what a tool reading either trace would see.
#include "Compare.h"

#include <algorithm>
#include <cstdio>

#include "ConfigView.h"
#include "QemuFacts.h"
#include "TraceJson.h"

namespace sim {

namespace {

using nlohmann::json;

// The digits argument counts only the hex digits after 0x and pads with zeros, so Hex(0x54, 3)
// gives "0x054". It is a minimum: a wider value is printed in full, and a 64-bit value needs at
// most 16 digits.
std::string Hex(uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

// A null, which is also what Fields passes for an absent key, reads "none". Newlines inside a
// string become a visible \n, so that one difference stays on one printed line.
std::string Shown(const json& value) {
  if (value.is_null()) {
    return "none";
  }
  if (value.is_string()) {
    std::string text;
    for (char c : value.get<std::string>()) {
      text += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return "\"" + text + "\"";
  }
  return value.dump();
}

std::string Both(const std::string& what, const std::string& simulator, const std::string& firmware) {
  return what + ": " + simulator + " in the simulator, " + firmware + " in QEMU";
}

// Takes JSON values and puts them through Shown, so strings come out quoted. Text that is already
// formatted, such as the result of Hex, picks the string overload and is printed as it is.
std::string Both(const std::string& what, const json& simulator, const json& firmware) {
  return Both(what, Shown(simulator), Shown(firmware));
}

// The result is a reference into the trace, or to the static empty array, so nothing is copied and
// the trace has to outlive it. The contains test comes first because operator[] on a const json
// must not be given a missing key.
const json& Items(const json& trace, const char* part) {
  static const json kEmpty = json::array();
  return trace.contains(part) ? trace[part] : kEmpty;
}

// An index past the last step gives the number alone, without a call name.
std::string StepName(const json& trace, size_t index) {
  const json& steps = Items(trace, "steps");
  return "step " + std::to_string(index) +
         (index < steps.size() ? " " + steps[index].value("call", std::string()) : std::string());
}

// Differences between two objects, key by key (the keys of either).
void Fields(const json& simulator, const json& firmware, const std::string& where, std::vector<Difference>& out,
            const std::vector<std::string>& skip = {}) {
  // Keys keep the order in which they are first met: the simulator's keys, then those only the
  // firmware has. Each key is listed once, so a field present on both sides is compared once.
  std::vector<std::string> keys;
  for (const json* side : {&simulator, &firmware}) {
    for (const auto& [key, value] : side->items()) {
      if (std::find(keys.begin(), keys.end(), key) == keys.end() &&
          std::find(skip.begin(), skip.end(), key) == skip.end()) {
        keys.push_back(key);
      }
    }
  }
  for (const std::string& key : keys) {
    // An absent key becomes null. It therefore equals a key that is present with the value null,
    // and differs from anything else: a field only QEMU has, with value 5, reads "none in the
    // simulator, 5 in QEMU".
    json a = simulator.contains(key) ? simulator[key] : json();
    json b = firmware.contains(key) ? firmware[key] : json();
    if (a != b) {
      out.push_back({Both(where + " " + key, a, b)});
    }
  }
}

// Listed pairs items only up to the shorter length, so this line is what tells the reader of the
// surplus items; they are not listed one by one.
void Counts(size_t simulator, size_t firmware, const std::string& what, std::vector<Difference>& out) {
  if (simulator != firmware) {
    out.push_back({what + ": " + std::to_string(simulator) + " in the simulator, " + std::to_string(firmware) +
                   " in QEMU"});
  }
}

// Two lists item by item: their lengths, then each pair key by key.
void Listed(const json& simulator, const json& firmware, const std::string& label, std::vector<Difference>& out,
            const std::vector<std::string>& skip = {}, size_t first = 0) {
  // The label is a singular noun that gets its plural here. Items are paired by index alone, so
  // one extra item near the front shifts every later pair and can show up as many differences.
  Counts(simulator.size(), firmware.size(), "number of " + label + "s", out);
  for (size_t i = 0; i < std::min(simulator.size(), firmware.size()); i++) {
    // The offset changes only the printed number: with first = 1, the items at index 0 are
    // reported as number 1.
    Fields(simulator[i], firmware[i], label + " " + std::to_string(i + first), out, skip);
  }
}

// What a call's status line says; what it handed out is compared in its own part.
const std::vector<std::string> kHandedOut = {"map", "records", "counters"};

// The calls that hand something out: each step, then each listener call.
struct HandedOut {
  std::string where;
  // Points into the trace's JSON and owns nothing, so the session has to outlive the list.
  const json* call;
};

// Lists the steps in order, then the listener calls event by event. Maps and Records build one
// such list for each run, pair them by index and take the label from the simulator's side.
std::vector<HandedOut> Calls(const json& trace) {
  std::vector<HandedOut> calls;
  const json& steps = Items(trace, "steps");
  for (size_t i = 0; i < steps.size(); i++) {
    calls.push_back({StepName(trace, i), &steps[i]});
  }
  const json& events = Items(trace, "events");
  for (size_t e = 0; e < events.size(); e++) {
    // Each event must have a listenerCalls array, since the const lookup does not supply a missing
    // one.
    const json& listeners = events[e]["listenerCalls"];
    for (size_t k = 0; k < listeners.size(); k++) {
      calls.push_back({"listener call " + std::to_string(k) + " of event " + std::to_string(e), &listeners[k]});
    }
  }
  return calls;
}

// All three tables have to be present in both maps. The record name ends up in the label, as in
// "after the steps root port 2".
void MapTables(const json& simulator, const json& firmware, const std::string& where, std::vector<Difference>& out) {
  for (auto [table, record] : {std::pair{"drivePorts", "drive port"}, {"switchLinkPorts", "switch-link port"},
                               {"rootPorts", "root port"}}) {
    Listed(simulator[table], firmware[table], where + " " + record, out);
  }
}

ComparedPart Maps(const Session& simulator, const Session& firmware) {
  ComparedPart part("map");
  std::vector<HandedOut> a = Calls(simulator.json);
  std::vector<HandedOut> b = Calls(firmware.json);
  for (size_t i = 0; i < std::min(a.size(), b.size()); i++) {
    bool left = a[i].call->contains("map");
    bool right = b[i].call->contains("map");
    // Counts on the simulator's side only: a map that only the firmware handed out adds a
    // difference but no compared item.
    part.compared += left ? 1 : 0;
    if (left != right) {
      part.differences.push_back({a[i].where + ": " + (left ? "a map in the simulator, none in QEMU"
                                                             : "no map in the simulator, one in QEMU")});
    } else if (left) {
      MapTables((*a[i].call)["map"], (*b[i].call)["map"], a[i].where, part.differences);
    }
  }
  // Listener calls count here as well as steps. Once a call of the simulator's run has handed out
  // a map, the loop above has dealt with it and the final map is not compared again.
  bool stepMap = std::any_of(a.begin(), a.end(), [](const HandedOut& h) { return h.call->contains("map"); });
  if (!stepMap && (simulator.map || firmware.map)) {
    // The map as the service hands it out after the steps.
    part.compared++;
    // Only one side has a map, so there are no tables to set side by side; the two mapSource texts
    // are reported instead.
    if (simulator.map.has_value() != firmware.map.has_value()) {
      part.differences.push_back({"after the steps: " + simulator.mapSource + " in the simulator; " +
                                  firmware.mapSource + " in QEMU"});
    } else {
      // Wraps the map in a trace of one step, so that TraceToJson gives it the same form as a map
      // from a step and MapTables can read both. The step's name and status are only filler. The
      // lambda returns by value, which copies the map out before the temporary JSON is destroyed.
      auto asJson = [](const Session& s) {
        host::Trace t;
        t.steps.push_back({"GetNVMeBaySlotMap", 0, s.map, std::nullopt, {}});
        return host::TraceToJson(s.scenario, t)["steps"][0]["map"];
      };
      MapTables(asJson(simulator), asJson(firmware), "after the steps", part.differences);
    }
  }
  return part;
}

ComparedPart Records(const Session& simulator, const Session& firmware) {
  ComparedPart part("slot records");
  std::vector<HandedOut> a = Calls(simulator.json);
  std::vector<HandedOut> b = Calls(firmware.json);
  for (size_t i = 0; i < std::min(a.size(), b.size()); i++) {
    bool left = a[i].call->contains("records");
    bool right = b[i].call->contains("records");
    if (left != right) {
      // Records present on one side only make a single difference for the call, not one for each
      // record.
      part.differences.push_back({a[i].where + ": " + (left ? "records in the simulator, none in QEMU"
                                                             : "no records in the simulator, some in QEMU")});
      continue;
    }
    if (!left) {
      continue;
    }
    const json& x = (*a[i].call)["records"];
    const json& y = (*b[i].call)["records"];
    // Counts single records rather than calls, so a call that handed out 8 records adds 8.
    part.compared += x.size();
    Listed(x, y, a[i].where + " record", part.differences);
  }
  return part;
}

ComparedPart Ipmi(const json& simulator, const json& firmware) {
  ComparedPart part("IPMI exchanges");
  const json& a = Items(simulator, "ipmi");
  const json& b = Items(firmware, "ipmi");
  part.compared = a.size();
  // Exchanges are numbered from 1, like the exchange numbers in the fail option of the BMC
  // simulator's handler.
  Listed(a, b, "exchange", part.differences, {}, 1);
  return part;
}

// The register a write of the simulator's run reaches, when it is one that
// QEMU keeps read-only: Slot Capabilities, or Device Control (of which the
// driver writes the low byte, Max_Payload_Size in it).
std::optional<std::string> ReadOnlyInQemu(const host::Scenario& scenario, const host::ConfigWrite& write) {
  // The function is looked up by the port name in the write. A name that matches no function, or a
  // write to some other register, falls through to the empty result, and the difference then
  // counts in full.
  for (const host::PciFunction& f : scenario.functions) {
    if (f.name != write.port) {
      continue;
    }
    ConfigView view(f.config);
    std::optional<size_t> slot = view.SlotCapabilitiesOffset();
    size_t pcie = view.Capability(kCapabilityPciExpress);
    // The offset has to be the register's first byte; a write that starts further inside the
    // register does not match.
    if (qemu::kSlotCapabilitiesReadOnly && slot && *slot == write.offset) {
      return "Slot Capabilities are read-only in QEMU";
    }
    // A capability offset of 0 means there is no PCI Express capability. Without that test, the
    // bare kPcieDeviceControl offset in the configuration header would match.
    if (qemu::kMaxPayloadReadOnly && pcie != 0 && pcie + kPcieDeviceControl == write.offset) {
      return "Max_Payload_Size is read-only in QEMU";
    }
  }
  return std::nullopt;
}

ComparedPart Writes(const Session& simulator, const Session& firmware) {
  ComparedPart part("config writes");
  // Index i is used on this list and on the configWrites array in the JSON alike, so the two must
  // hold the same writes in the same order.
  const std::vector<host::ConfigWrite>& a = simulator.trace.configWrites;
  const std::vector<host::ConfigWrite>& b = firmware.trace.configWrites;
  part.compared = a.size();
  Counts(a.size(), b.size(), "number of writes", part.differences);
  for (size_t i = 0; i < std::min(a.size(), b.size()); i++) {
    const json& x = simulator.json["configWrites"][i];
    const json& y = firmware.json["configWrites"][i];
    std::string where = "write " + std::to_string(i + 1) + " (" + a[i].port + " " + Hex(a[i].offset, 3) + ")";
    std::vector<Difference> found;
    // The before and after values are left out at first, so that an empty result means both runs
    // issued the same write, whatever the register did with it.
    Fields(x, y, where, found, {"before", "after"});
    bool sameWrite = found.empty();
    part.differences.insert(part.differences.end(), found.begin(), found.end());
    // QEMU's register ignored the write: the write is in its trace, the
    // read-back shows the register as it was.
    std::optional<std::string> readOnly = ReadOnlyInQemu(simulator.scenario, a[i]);
    // A difference is put down to QEMU only if both runs made the same write, the register is one
    // QEMU keeps read-only, and the firmware's read-back did not change. If any of these fails, it
    // counts as a real difference.
    bool own = sameWrite && readOnly && b[i].after == b[i].before;
    // The mark covers before as well as after. Say the register holds 0x10 and both runs write
    // 0x20: the simulator reads back 0x20, QEMU 0x10, so after differs. At a second write to that
    // register, before differs too, 0x20 against 0x10, as a result of the first.
    for (const char* key : {"before", "after"}) {
      if (x[key] != y[key]) {
        // The width is in bytes and each byte takes two hex digits, so a 2-byte write shows
        // 0x0020. Each side uses its own width, because the widths may be among the differences.
        part.differences.push_back({Both(where + " " + key, Hex(x[key].get<uint64_t>(), 2 * a[i].width),
                                         Hex(y[key].get<uint64_t>(), 2 * b[i].width)) +
                                        (own ? "; " + *readOnly : ""),
                                    own});
      }
    }
  }
  return part;
}

// The log lines of both runs as a difference of sequences: the lines only
// one run has, by their place in each. The lines both runs begin and end
// with are passed over first; a middle too large to pair line by line is
// compared place by place.
ComparedPart Log(const json& simulator, const json& firmware) {
  // Bounds the table below, which takes about one 4-byte cell for each pair of lines, so some 16
  // MB at the limit. Two middles of 2000 lines each make exactly 4000000 pairs and are still
  // paired line by line.
  constexpr size_t kMaxPairings = 4000000;
  ComparedPart part("log lines");
  const json& a = Items(simulator, "log");
  const json& b = Items(firmware, "log");
  part.compared = a.size();
  size_t first = 0;
  while (first < a.size() && first < b.size() && a[first] == b[first]) {
    first++;
  }
  size_t n = a.size();
  size_t m = b.size();
  while (n > first && m > first && a[n - 1] == b[m - 1]) {
    n--;
    m--;
  }
  auto line = [](const char* who, size_t index, const json& entry) {
    return std::string(who) + " line " + std::to_string(index + 1) + ": " + entry.value("level", std::string()) +
           " " + Shown(entry["text"]);
  };
  // Takes an index into the whole log, not into the middle part; line() adds 1 for the printed
  // number.
  auto onlyIn = [&](bool simulatorSide, size_t index) {
    part.differences.push_back({simulatorSide ? "- " + line("simulator", index, a[index]) + " (not in QEMU)"
                                              : "+ " + line("QEMU", index, b[index]) + " (not in the simulator)"});
  };
  if ((n - first) * (m - first) > kMaxPairings) {
    for (size_t i = first; i < std::max(n, m); i++) {
      if (i < n) {
        onlyIn(true, i);
      }
      if (i < m) {
        onlyIn(false, i);
      }
    }
    return part;
  }
  // common[i][j]: the longest run of lines both have from a[first + i] and b[first + j] on.
  size_t rows = n - first;
  size_t columns = m - first;
  // The additional row and column stay 0 and stand for the end of either log, so the fill and the
  // walk can read i + 1 and j + 1 without a bounds check.
  std::vector<std::vector<uint32_t>> common(rows + 1, std::vector<uint32_t>(columns + 1, 0));
  // Runs from the end towards the start, because each cell is built from the cells after it.
  for (size_t i = rows; i-- > 0;) {
    for (size_t j = columns; j-- > 0;) {
      common[i][j] = a[first + i] == b[first + j] ? common[i + 1][j + 1] + 1
                                                  : std::max(common[i + 1][j], common[i][j + 1]);
    }
  }
  size_t i = 0;
  size_t j = 0;
  // Follows the table from the front, dropping the line whose loss keeps the longer common run; a
  // tie drops the simulator's line first. For P Q against Q R: P differs from Q and common[1][0] =
  // 1 beats common[0][1] = 0, so "- P" is reported; then Q matches on both sides, and "+ R" is
  // left over.
  while (i < rows || j < columns) {
    if (i < rows && j < columns && a[first + i] == b[first + j]) {
      i++;
      j++;
    } else if (j == columns || (i < rows && common[i + 1][j] >= common[i][j + 1])) {
      onlyIn(true, first + i++);
    } else {
      onlyIn(false, first + j++);
    }
  }
  return part;
}

ComparedPart Events(const json& simulator, const json& firmware) {
  ComparedPart part("events");
  const json& a = Items(simulator, "events");
  const json& b = Items(firmware, "events");
  part.compared = a.size();
  // The listener calls are left out here, since Fields would otherwise print the whole array as
  // one difference. The loop below compares them call by call.
  Listed(a, b, "event", part.differences, {"listenerCalls"});
  for (size_t i = 0; i < std::min(a.size(), b.size()); i++) {
    Listed(a[i]["listenerCalls"], b[i]["listenerCalls"], "event " + std::to_string(i) + " listener call",
           part.differences, kHandedOut);
  }
  return part;
}

ComparedPart Statuses(const json& simulator, const json& firmware) {
  ComparedPart part("statuses");
  part.compared = Items(simulator, "steps").size();
  // Maps and records are skipped because Maps and Records report them; otherwise one wrong table
  // would be counted twice.
  Listed(Items(simulator, "steps"), Items(firmware, "steps"), "step", part.differences, kHandedOut);
  return part;
}

ComparedPart Asserts(const json& simulator, const json& firmware) {
  ComparedPart part("asserts");
  part.compared = Items(simulator, "asserts").size();
  Listed(Items(simulator, "asserts"), Items(firmware, "asserts"), "assert", part.differences);
  return part;
}

}  // namespace

std::vector<ComparedPart> CompareRuns(const Session& simulator, const Session& firmware,
                                      const std::vector<std::string>& boardProblems) {
  std::vector<ComparedPart> parts = {Maps(simulator, firmware),
                                     Records(simulator, firmware),
                                     Ipmi(simulator.json, firmware.json),
                                     Writes(simulator, firmware),
                                     Log(simulator.json, firmware.json),
                                     Events(simulator.json, firmware.json),
                                     Statuses(simulator.json, firmware.json),
                                     Asserts(simulator.json, firmware.json)};
  ComparedPart board("board");
  // The compared number is the count of the scenario's functions, while the differences come from
  // the list the caller passes in. Each problem keeps the default qemusOwn = false and so counts.
  board.compared = simulator.scenario.functions.size();
  for (const std::string& problem : boardProblems) {
    board.differences.push_back({problem});
  }
  parts.push_back(board);
  return parts;
}

// The same total feeds the closing line of WriteComparison and the exit status of the compare
// command, so the two agree.
size_t Counted(const std::vector<ComparedPart>& parts) {
  size_t counted = 0;
  for (const ComparedPart& part : parts) {
    counted += std::count_if(part.differences.begin(), part.differences.end(),
                             [](const Difference& d) { return !d.qemusOwn; });
  }
  return counted;
}

void WriteComparison(std::ostream& out, const std::vector<ComparedPart>& parts, const Style& style) {
  size_t width = 0;
  for (const ComparedPart& part : parts) {
    width = std::max(width, part.name.size());
  }
  size_t marked = 0;
  for (const ComparedPart& part : parts) {
    size_t own = std::count_if(part.differences.begin(), part.differences.end(),
                               [](const Difference& d) { return d.qemusOwn; });
    size_t counted = part.differences.size() - own;
    marked += own;
    // The verdict looks only at the counted differences, so a part can read "same" and still list
    // lines marked as QEMU's own below it.
    std::string verdict = counted == 0 ? "same" : std::to_string(counted) + (counted == 1 ? " difference" : " differences");
    // Pads every name to the longest one plus two spaces. If "IPMI exchanges" with its 14
    // characters is the longest, "map" is followed by 13 spaces. The padding goes outside the
    // styled text, so styling cannot upset the column.
    std::string head = "  " + part.name + std::string(width - part.name.size() + 2, ' ') +
                       (counted == 0 ? style.Good(verdict) : style.Bad(verdict)) + " (" +
                       std::to_string(part.compared) + " compared" +
                       (own != 0 ? ", " + std::to_string(own) + " of QEMU's own" : "") + ")";
    out << head << "\n";
    for (const Difference& d : part.differences) {
      out << "      " << (d.qemusOwn ? style.Dim("[QEMU's own] " + d.text) : d.text) << "\n";
    }
  }
  size_t counted = Counted(parts);
  out << "\n"
      << (counted == 0 ? style.Good("no difference") : style.Bad(std::to_string(counted) + " differences"))
      << (marked != 0 ? " beyond " + std::to_string(marked) + " of QEMU's own, marked" : "") << "\n";
}

}  // namespace sim
