// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Scenario pieces and the published slot-record layout, shared by the
// slot-information list tests.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ScenarioTest.h"

namespace slotinfo {

using json = nlohmann::json;

constexpr uint64_t kDebugInfo = 0x40;
constexpr uint64_t kEfiSuccess = 0;
constexpr uint64_t kEfiNotFound = 0x800000000000000EULL;
constexpr uint64_t kEfiOutOfResources = 0x8000000000000009ULL;
constexpr size_t kRecordSize = 48;

// What a slot record should say, field by field.
struct ExpectedSlot {
  uint8_t slotType;
  uint8_t busWidth;
  uint8_t usage;
  uint8_t length;
  uint16_t slotId;
  uint16_t segment;
  uint8_t bus;
  uint8_t slotInformation;
  uint16_t pitch;
  uint8_t bay;
};

// The record's bytes as the published layout places the fields; Next is 0
// as the trace writes it, the SMBIOS header and reserved bytes stay 0.
inline std::array<uint8_t, kRecordSize> LayoutBytes(const ExpectedSlot& s) {
  std::array<uint8_t, kRecordSize> b{};
  b[0x05] = s.slotType;
  b[0x06] = s.busWidth;
  b[0x07] = s.usage;
  b[0x08] = s.length;
  b[0x09] = static_cast<uint8_t>(s.slotId);
  b[0x0A] = static_cast<uint8_t>(s.slotId >> 8);
  b[0x0B] = 0x04;  // provides 3.3 V
  b[0x0C] = 0x02;  // hot-plug devices
  b[0x0D] = static_cast<uint8_t>(s.segment);
  b[0x0E] = static_cast<uint8_t>(s.segment >> 8);
  b[0x0F] = s.bus;
  b[0x18] = s.slotInformation;
  b[0x1A] = static_cast<uint8_t>(s.pitch);
  b[0x1B] = static_cast<uint8_t>(s.pitch >> 8);
  b[0x28] = s.bay;
  return b;
}

inline std::string HexOf(const std::array<uint8_t, kRecordSize>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : bytes) {
    if (!text.empty()) text += ' ';
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

inline size_t CountLines(const host::Trace& trace, const std::string& text) {
  auto lines = test::LogTexts(trace, kDebugInfo);
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), text));
}

// A board with a second host bridge at bus 0x80, so that its root ports
// are off bus 0 and can feed drive bays.
inline json TwoHostBridges() {
  return json::array({
      {{"name", "pci0"}, {"segment", 0}, {"bus", 0}, {"uid", 0}},
      {{"name", "pci1"}, {"segment", 0}, {"bus", 0x80}, {"uid", 1}},
  });
}

inline json RootPort(const std::string& name, const std::string& location, int secondary, bool hotPlug = true) {
  return {{"name", name}, {"location", location}, {"type", "rootPort"},
          {"secondaryBus", secondary}, {"hotPlug", hotPlug}};
}

inline json Drive(const std::string& name, int bus) {
  char location[16];
  std::snprintf(location, sizeof(location), "0000:%02x:00.0", bus);
  return {{"name", name}, {"location", location}, {"type", "nvme"}};
}

inline json DownstreamPort(const std::string& name, const std::string& location, int secondary, json ssvid) {
  json port = {{"name", name}, {"location", location}, {"type", "downstreamPort"},
               {"secondaryBus", secondary}, {"hotPlug", true}};
  if (!ssvid.is_null()) port["ssvid"] = ssvid;
  return port;
}

inline json Scenario(json functions, json extra = json::object()) {
  json s = {{"pci", {{"hostBridges", TwoHostBridges()}, {"functions", std::move(functions)}}},
            {"dpiNvme", {{"portInfo", 0}}},
            {"steps", json::array({"load", "PrepareNVMeBusToBaySlotMap", "GetPcieSsdSlotInfoList"})}};
  s.update(extra);
  return s;
}

inline const host::CallRecord& SlotStep(const host::Trace& trace) {
  return trace.steps.back();
}

inline std::vector<uint8_t> RecordBuses(const host::Trace& trace) {
  std::vector<uint8_t> buses;
  const auto& records = SlotStep(trace).records;
  if (records) {
    for (const auto& r : *records) buses.push_back(r.bytes[0x0F]);
  }
  return buses;
}

// True when `lines` occur among the DEBUG_INFO lines of the run in this order.
inline bool LoggedInOrder(const host::Trace& trace, const std::vector<std::string>& lines) {
  size_t next = 0;
  for (const auto& text : test::LogTexts(trace, kDebugInfo)) {
    if (next < lines.size() && text == lines[next]) ++next;
  }
  return next == lines.size();
}

// The bytes of the one record a successful call handed out.
inline std::optional<std::array<uint8_t, kRecordSize>> OnlyRecord(const host::Trace& trace) {
  const auto& step = SlotStep(trace);
  if (step.status != 0 || !step.records || step.records->size() != 1) {
    ADD_FAILURE() << "expected one record and EFI_SUCCESS, got status 0x" << std::hex << step.status << " and "
                  << (step.records ? step.records->size() : 0) << " records";
    return std::nullopt;
  }
  return step.records->front().bytes;
}

}  // namespace slotinfo
