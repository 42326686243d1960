// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The JSON trace of a run (--json): steps with what they handed out, IPMI
// exchanges, config writes, events, asserts, log, pool and counters.
#include "TraceJson.h"

#include <algorithm>
#include <cstdio>

#include "HostRun.h"

#include "HostUefi.h"

namespace host {

namespace {

using nlohmann::json;

// Converts the Trace of a finished run into one JSON object, with small helpers for the parts that
// recur. TraceToJson walks the lists of the trace in order; CallJson writes both the steps and the
// calls listeners made during an event, adding the bay and slot map and the slot records where a
// call has them. Slot records are decoded from raw bytes through a table of field offsets, and
// byte strings and log levels go through HexText and LevelName.
struct RecordField {
  const char* name;
  size_t offset;
  size_t width;
};

// The member's name is turned into text and becomes the JSON key, so renaming a member of
// PCIE_SSD_SLOT_INFO also changes the trace.
#define SLOT_FIELD(Field) \
  RecordField { #Field, OFFSET_OF(PCIE_SSD_SLOT_INFO, Field), sizeof(PCIE_SSD_SLOT_INFO::Field) }

// The decoded fields of a slot record, under the record's own names.
const RecordField kSlotFields[] = {
    SLOT_FIELD(SlotType),        SLOT_FIELD(SlotDataBusWidth),     SLOT_FIELD(CurrentUsage),
    SLOT_FIELD(SlotLength),      SLOT_FIELD(SlotID),               SLOT_FIELD(SlotCharacteristics1),
    SLOT_FIELD(SlotCharacteristics2), SLOT_FIELD(SegmentGroupNum), SLOT_FIELD(BusNum),
    SLOT_FIELD(SlotInformation), SLOT_FIELD(SlotPitch),            SLOT_FIELD(BayId),
};

#undef SLOT_FIELD

// RecordJson applies offsets taken from the struct to the traced bytes, so equal sizes keep every
// field read inside the array.
static_assert(sizeof(SlotRecord::bytes) == sizeof(PCIE_SSD_SLOT_INFO), "a traced record is one PCIE_SSD_SLOT_INFO");

const std::pair<uint64_t, const char*> kLevels[] = {{DEBUG_INFO, "INFO"}, {DEBUG_ERROR, "ERROR"}, {DEBUG_INIT, "INIT"}};

// An empty name becomes null, so that a reader of the trace can tell "no port" from a port's name.
json Port(const std::string& name) {
  return name.empty() ? json() : json(name);
}

json MapJson(const MapSnapshot& map) {
  // Started as an array on purpose: a default json is null, and an empty list would then be
  // written as null instead of []. The other lists here are started the same way.
  json drivePorts = json::array();
  for (const DrivePortRecord& r : map.drivePorts) {
    drivePorts.push_back({{"segment", r.segment}, {"bus", r.bus}, {"port", Port(r.port)}, {"bay", r.bay}, {"slot", r.slot}});
  }
  auto bridges = [](const std::vector<BridgePortRecord>& records) {
    json list = json::array();
    for (const BridgePortRecord& r : records) {
      list.push_back({{"bus", r.bus}, {"port", Port(r.port)}});
    }
    return list;
  };
  return {{"drivePorts", drivePorts}, {"switchLinkPorts", bridges(map.switchLinkPorts)}, {"rootPorts", bridges(map.rootPorts)}};
}

json RecordJson(const SlotRecord& record) {
  // Next holds a live address: written as zeros whatever the record carries.
  std::array<uint8_t, sizeof(PCIE_SSD_SLOT_INFO)> bytes = record.bytes;
  // Works on a copy and clears Next there, so the hex text does not differ between runs just
  // because memory was placed elsewhere. The link is shown by "next", null when the record has
  // none.
  std::fill_n(bytes.begin() + OFFSET_OF(PCIE_SSD_SLOT_INFO, Next), sizeof(PCIE_SSD_SLOT_INFO::Next), 0);
  json out = {{"hex", HexText(bytes.data(), bytes.size())},
              {"next", record.next ? json(*record.next) : json()}};
  for (const RecordField& field : kSlotFields) {
    uint64_t value = 0;
    for (size_t i = 0; i < field.width; i++) {
      // Puts the field together low byte first: bytes 34 12 give 0x1234, written as 4660. The sum
      // is 64 bits wide, so a field in kSlotFields may have at most 8 bytes.
      value |= static_cast<uint64_t>(record.bytes[field.offset + i]) << (8 * i);
    }
    out[field.name] = value;
  }
  return out;
}

json CountersJson(const Counters& c) {
  return {{"configReads", c.configReads}, {"configWrites", c.configWrites}, {"ioReads", c.ioReads},
          {"ioWrites", c.ioWrites}, {"ipmiExchanges", c.ipmiExchanges}, {"logBytes", c.logBytes}};
}

json CallJson(const CallRecord& call) {
  json out = {{"call", call.call},
              {"status", call.crashed ? "crashed" : StatusName(call.status)},
              {"counters", CountersJson(call.counters)}};
  if (call.map) {
    out["map"] = MapJson(*call.map);
  }
  // The key is left out when the call has no records to show, while a call with an empty list gets
  // "records": [].
  if (call.records) {
    json records = json::array();
    for (const SlotRecord& record : *call.records) {
      records.push_back(RecordJson(record));
    }
    out["records"] = records;
  }
  return out;
}

}  // namespace

// Two lower-case digits for each byte with single spaces between, so 0x10, 0x01 gives "10 01"; a
// size of 0 gives an empty text.
std::string HexText(const uint8_t* bytes, size_t size) {
  std::string text;
  for (size_t i = 0; i < size; i++) {
    char byte[4];
    std::snprintf(byte, sizeof(byte), "%02x", bytes[i]);
    text += (i ? " " : "") + std::string(byte);
  }
  return text;
}

// Only an exact match gets a name. A level that combines bits is written as a number: DEBUG_INFO
// with DEBUG_INIT is 0x41 and gives "0x00000041".
std::string LevelName(uint64_t level) {
  for (const auto& [value, name] : kLevels) {
    if (level == value) {
      return name;
    }
  }
  char text[24];
  std::snprintf(text, sizeof(text), "0x%08llX", static_cast<unsigned long long>(level));
  return text;
}

nlohmann::json TraceToJson(const Scenario& scenario, const Trace& trace) {
  json steps = json::array();
  for (const CallRecord& step : trace.steps) {
    steps.push_back(CallJson(step));
  }
  json ipmi = json::array();
  for (const IpmiExchange& e : trace.ipmi) {
    ipmi.push_back({{"netFn", e.netFn}, {"lun", e.lun}, {"command", e.command},
                    {"request", HexText(e.request.data(), e.request.size())}, {"status", StatusName(e.status)},
                    {"response", HexText(e.response.data(), e.response.size())}, {"step", e.step}});
  }
  json configWrites = json::array();
  for (const ConfigWrite& w : trace.configWrites) {
    configWrites.push_back({{"port", Port(w.port)}, {"offset", w.offset}, {"width", w.width}, {"before", w.before},
                            {"value", w.value}, {"after", w.after}});
  }
  json events = json::array();
  for (const EventRecord& e : trace.events) {
    json calls = json::array();
    // Listener calls are nested under the event that woke them and have the same form as steps, so
    // one reader can handle both.
    for (const CallRecord& call : e.listenerCalls) {
      calls.push_back(CallJson(call));
    }
    events.push_back({{"event", e.event}, {"guid", e.guid}, {"step", e.step}, {"listenerCalls", calls}});
  }
  json asserts = json::array();
  for (const AssertRecord& a : trace.asserts) {
    asserts.push_back({{"file", a.file}, {"expression", a.expression}, {"step", a.step}});
  }
  json log = json::array();
  for (const LogLine& line : trace.log) {
    log.push_back({{"level", LevelName(line.level)}, {"text", line.text}});
  }
  // These sections are present in every trace, even when empty. The order here does not decide the
  // order in the output, as nlohmann's default object sorts its keys by text.
  json out = {{"steps", steps},
              {"ipmi", ipmi},
              {"configWrites", configWrites},
              {"events", events},
              {"asserts", asserts},
              {"log", log},
              {"pool", {{"allocations", trace.pool.allocations}, {"frees", trace.pool.frees},
                        {"outstandingBytes", trace.pool.outstandingBytes}}},
              {"counters", CountersJson(trace.counters)}};
  // Only a scenario with faults.failCalls has this section.
  if (!trace.faults.empty()) {
    json faults = json::array();
    // Lists every fault with its hits, so one that never matched a call can be seen too.
    for (const FaultHits& fault : trace.faults) {
      faults.push_back({{"call", fault.call}, {"hits", fault.hits}});
    }
    out["faults"] = faults;
  }
  // Only a run whose driver crashed has this section.
  if (trace.crash) {
    json frames = json::array();
    for (const CrashFrame& frame : trace.crash->frames) {
      frames.push_back({{"function", frame.function}, {"file", frame.file}, {"line", frame.line},
                        {"module", frame.module}, {"offset", frame.offset}, {"inImage", frame.inImage}});
    }
    out["crash"] = {{"step", trace.crash->step}, {"signal", trace.crash->signalName},
                    {"address", trace.crash->address}, {"frames", frames}};
  }
  return out;
}

}  // namespace host
