// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The board the publication-flow and switch-lock tests start from, and the
// trace queries they share.
//
// One platform switch (upstream port "usp", vendor 0x10B5, platform subsystem
// vendor) under root port "rp0", with two hot-plug downstream ports on its
// secondary bus 2 ("dsp0" -> bus 3, "dsp1" -> bus 4), and one hot-plug root
// port "rp1" -> bus 5 on the direct-connect table. The map comes out as
// rp1 (bay 0, slot 1), dsp0 (bay 2, slot 0), dsp1 (bay 2, slot 1).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "HostRun.h"
#include "ScenarioTest.h"

namespace flowtest {

using nlohmann::json;

constexpr uint64_t kInfo = 0x40;
constexpr uint64_t kError = 0x80000000;
constexpr uint64_t kInit = 0x1;

// The private record (signature, handle, protocol) is all that stays in pool.
constexpr uint64_t kPrivateRecordBytes = 64;

constexpr uint32_t kLockRegister = 0xF60;
constexpr uint32_t kUnlockedBit = 1u << 30;
constexpr uint32_t kSlotCapabilities = 0x40 + 0x14;  // PCI Express capability at 0x40 on described functions

inline const char* kService = "SetPcieSsdBayAndSlotNumbersToBrovik";

inline json Board() {
  return json::parse(R"({
    "pci": { "functions": [
      { "name": "rp0",  "location": "0000:00:01.0", "type": "rootPort", "secondaryBus": 1, "subordinateBus": 4 },
      { "name": "usp",  "location": "0000:01:00.0", "type": "upstreamPort", "vendorId": "0x10B5", "ssvid": "platform",
        "lockRegister": "0x10000002", "secondaryBus": 2, "subordinateBus": 4 },
      { "name": "dsp0", "location": "0000:02:00.0", "type": "downstreamPort", "vendorId": "0x10B5", "ssvid": "platform",
        "hotPlug": true, "secondaryBus": 3 },
      { "name": "dsp1", "location": "0000:02:01.0", "type": "downstreamPort", "vendorId": "0x10B5", "ssvid": "platform",
        "hotPlug": true, "secondaryBus": 4 },
      { "name": "ssd0", "location": "0000:03:00.0", "type": "nvme" },
      { "name": "ssd1", "location": "0000:04:00.0", "type": "nvme" },
      { "name": "rp1",  "location": "0000:00:02.0", "type": "rootPort", "hotPlug": true, "secondaryBus": 5 },
      { "name": "ssd2", "location": "0000:05:00.0", "type": "nvme" }
    ] },
    "dpiPci2": {
      "direct": [ { "locationType": "0x12", "port": "rp1", "bay": 0, "slot": 1 } ],
      "switch": [ { "rootPort": "rp0", "bay": 2, "slot": 0 }, { "rootPort": "rp0", "bay": 2, "slot": 1 } ]
    },
    "dpiNvme": {
      "busSequence": { "connectors": [ { "connectorNum": 1, "entries": [
        { "bus": 3, "port": "dsp0" }, { "bus": 4, "port": "dsp1" } ] } ] }
    },
    "bmc": { "storageMapping": {
      "5": { "bay": 0, "slot": 1 }, "3": { "bay": 2, "slot": 0 }, "4": { "bay": 2, "slot": 1 } } },
    "steps": [ "load", "SetPcieSsdBayAndSlotNumbersToBrovik" ]
  })");
}

inline host::Trace Run(const json& scenario) { return test::RunScenarioText(scenario.dump()); }

inline std::string StatusOf(const host::Trace& trace, size_t step) {
  return step < trace.steps.size() ? host::StatusName(trace.steps[step].status) : "<no such step>";
}

inline std::vector<host::ConfigWrite> WritesAt(const host::Trace& trace, uint32_t offset) {
  std::vector<host::ConfigWrite> writes;
  for (const auto& write : trace.configWrites) {
    if (write.offset == offset) {
      writes.push_back(write);
    }
  }
  return writes;
}

// Index of the first config write at offset after position `from`, or npos.
inline size_t WriteIndex(const host::Trace& trace, uint32_t offset, size_t from = 0) {
  for (size_t i = from; i < trace.configWrites.size(); ++i) {
    if (trace.configWrites[i].offset == offset) {
      return i;
    }
  }
  return std::string::npos;
}

inline size_t CountLog(const host::Trace& trace, std::string_view text, uint64_t level) {
  size_t count = 0;
  for (const auto& line : trace.log) {
    count += (line.text == text && line.level == level) ? 1 : 0;
  }
  return count;
}

// Checks that each (level, text) occurs in the log, in this order.
inline void ExpectLogInOrder(const host::Trace& trace, const std::vector<std::pair<uint64_t, std::string>>& lines) {
  size_t at = 0;
  for (const auto& [level, text] : lines) {
    size_t found = std::string::npos;
    for (size_t i = at; i < trace.log.size(); ++i) {
      if (trace.log[i].text == text && trace.log[i].level == level) {
        found = i;
        break;
      }
    }
    EXPECT_NE(found, std::string::npos) << "missing, or out of order: level 0x" << std::hex << level << " \""
                                        << text << "\"";
    if (found != std::string::npos) {
      at = found + 1;
    }
  }
}

}  // namespace flowtest
