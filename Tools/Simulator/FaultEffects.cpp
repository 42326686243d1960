// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The run without faults is the same scenario, so what differs between the
// two traces is what the faults did; items are paired by what they are (the
// n-th write of a port's register, the n-th exchange of a command), so that
// one removed item does not make every later one look changed.
#include "FaultEffects.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace sim {

namespace {

using nlohmann::json;

// Sets a run with injected faults against the run without them and puts the differences into
// words. WithoutFaults prepares the scenario for the second run, and FaultHitLines tells for each
// fault whether it was reached. WriteEffects, ExchangeEffects and RecordEffects all go through
// Pair, each with its own key and wording. The removed items they return are pointers into the
// fault-free JSON, so that JSON must outlive the result and stay unchanged.
std::string Hex(uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

std::string Times(uint64_t n) { return n == 1 ? "once" : std::to_string(n) + " times"; }

// Pairs the n-th item of a key in items with the n-th of that key in other.
template <typename Key, typename Note>
FaultEffects Pair(const json& items, const json& other, Key key, Note note) {
  // Notes gets exactly one entry per item, in the same order, so the caller can look it up by
  // index. With two items of a key here and one in other, the first is compared and the second is
  // noted as added; the other way round, the second one in other ends up in removed.
  FaultEffects effects;
  std::map<std::string, std::vector<const json*>> unmatched;
  for (const json& item : other) {
    unmatched[key(item)].push_back(&item);
  }
  std::map<std::string, size_t> used;
  for (const json& item : items) {
    // A key that other does not have gets an empty list here, which leads to the "added" branch.
    std::vector<const json*>& candidates = unmatched[key(item)];
    size_t& n = used[key(item)];
    if (n < candidates.size()) {
      const json& without = *candidates[n];
      effects.notes.push_back(item == without ? "" : note(item, without));
      // A matched entry is set to null rather than erased, because erasing would shift the
      // positions that n counts. Whatever is not null at the end had no partner.
      candidates[n] = nullptr;
    } else {
      effects.notes.push_back("added by the faults (the run without them has no such one)");
    }
    ++n;
  }
  // Going through other again, instead of the map, keeps the removed items in their original order
  // across all keys. The search compares addresses, so two items with equal content stay distinct.
  for (const json& item : other) {
    const std::vector<const json*>& candidates = unmatched[key(item)];
    if (std::find(candidates.begin(), candidates.end(), &item) != candidates.end()) {
      effects.removed.push_back(&item);
    }
  }
  return effects;
}

const json& Section(const Session& session, const char* name, bool faultFree) {
  // Static because a reference to it is returned. A section that the trace lacks thus reads as an
  // empty list.
  static const json kNone = json::array();
  const json& trace = faultFree ? session.faultFreeJson : session.json;
  return trace.contains(name) ? trace[name] : kNone;
}

}  // namespace

bool HasInjectedFaults(const host::Scenario& scenario) {
  const host::Faults& f = scenario.faults;
  // These are the same faults that WithoutFaults clears; a new kind outside scenario.faults has to
  // be added to both.
  return !f.failAllocation.empty() || f.failInstall || !f.failEventSignal.empty() || !f.failCalls.empty() ||
         (scenario.bmc && !scenario.bmc->failExchanges.empty());
}

host::Scenario WithoutFaults(host::Scenario scenario) {
  // The parameter is a copy, so the caller's scenario keeps its faults. The BMC itself stays, and
  // only its list of failing exchanges is emptied.
  scenario.faults = host::Faults();
  if (scenario.bmc) {
    scenario.bmc->failExchanges.clear();
  }
  return scenario;
}

std::vector<std::string> FaultHitLines(const Session& session) {
  const host::Scenario& scenario = session.scenario;
  const host::Trace& trace = session.trace;
  std::vector<std::string> lines;
  for (uint64_t n : scenario.faults.failAllocation) {
    lines.push_back("faults.failAllocation " + std::to_string(n) + ": " +
                    (trace.pool.allocations >= n ? "failed allocation " + std::to_string(n) + " once"
                                                 : "never reached (the run made " +
                                                       std::to_string(trace.pool.allocations) + " allocations)"));
  }
  if (scenario.faults.failInstall) {
    size_t loads = 0;
    for (const host::CallRecord& step : trace.steps) {
      loads += step.call == "load" || step.call == "loadAgain" ? 1 : 0;
    }
    lines.push_back("faults.failInstall: failed the protocol installation " + Times(loads));
  }
  for (const std::string& guid : scenario.faults.failEventSignal) {
    auto count = [&](const host::Trace& t) {
      return static_cast<uint64_t>(std::count_if(t.events.begin(), t.events.end(),
                                                 [&](const host::EventRecord& e) { return e.event == guid; }));
    };
    // A failed signal is missing from the run's events, so the count is the difference: 3 signals
    // without faults and 1 with them make 2 failures. The min keeps the unsigned subtraction from
    // wrapping when the run has more signals than the fault-free one.
    uint64_t failed = session.faultFree ? count(*session.faultFree) - std::min(count(*session.faultFree), count(trace)) : 0;
    lines.push_back("faults.failEventSignal " + guid + ": " +
                    (failed == 0 ? "never reached" : "failed the signal " + Times(failed)));
  }
  // Hit counts belong to the configured calls by index, so the loop ends where either list does.
  for (size_t i = 0; i < scenario.faults.failCalls.size() && i < trace.faults.size(); ++i) {
    const host::FaultHits& hits = trace.faults[i];
    lines.push_back("faults.failCalls[" + std::to_string(i) + "] " + hits.call + ": " +
                    (hits.hits == 0 ? "never reached" : "failed " + Times(hits.hits)));
  }
  if (scenario.bmc) {
    for (uint32_t n : scenario.bmc->failExchanges) {
      lines.push_back("bmc.failExchanges " + std::to_string(n) + ": " +
                      (trace.ipmi.size() >= n ? "failed exchange " + std::to_string(n) + " once"
                                              : "never reached (the run made " + std::to_string(trace.ipmi.size()) +
                                                    " exchanges)"));
    }
  }
  return lines;
}

FaultEffects WriteEffects(const Session& session) {
  return Pair(
      Section(session, "configWrites", false), Section(session, "configWrites", true),
      [](const json& w) { return w["port"].dump() + " " + w["offset"].dump() + " " + w["width"].dump(); },
      [](const json& w, const json& without) {
        // The width is in bytes and each byte takes two hex digits: width 2 pads 0xA3 to 0x00A3.
        return "changed by the faults (without them " + Hex(without["value"], 2 * without["width"].get<int>()) + ")";
      });
}

FaultEffects ExchangeEffects(const Session& session) {
  return Pair(
      Section(session, "ipmi", false), Section(session, "ipmi", true),
      [](const json& e) { return e["netFn"].dump() + " " + e["command"].dump(); },
      [](const json& e, const json& without) {
        // Names only the first difference, in the order request, status, response; a changed
        // request therefore hides a changed status. "response" also stands for any other field
        // that differs.
        std::string what = e["request"] != without["request"]   ? "request"
                           : e["status"] != without["status"]   ? "status (without them " +
                                                                      without["status"].get<std::string>() + ")"
                                                                : "response";
        return "changed by the faults: its " + what;
      });
}

FaultEffects RecordEffects(const json& records, const json& faultFreeRecords) {
  // A call's records are paired in the order its list holds them.
  return Pair(
      records, faultFreeRecords, [](const json&) { return std::string(); },
      [](const json& r, const json& without) {
        std::string fields;
        for (const auto& [name, value] : without.items()) {
          // Lists the fault-free value of each field that both records have and that differs. The
          // hex and next fields are passed over; if nothing else can be named, the note says
          // "other bytes".
          if (name != "hex" && name != "next" && r.contains(name) && r[name] != value) {
            fields += (fields.empty() ? "" : ", ") + name + " " + value.dump();
          }
        }
        return "changed by the faults (without them " + (fields.empty() ? std::string("other bytes") : fields) + ")";
      });
}

}  // namespace sim
