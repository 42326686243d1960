// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The board the end-to-end publication tests start from, and the BMC request
// and Physical Slot Number forms they compare against.
//
// Root port "rpS" (bus 0, not hot-plug) leads to one platform switch: upstream
// port "usp" (vendor 0x10B5, platform subsystem vendor, lock register
// 0x10000002) with hot-plug downstream ports "dspA" -> bus 3 and "dspB" ->
// bus 4. Hot-plug root ports "r0".."r4" on bus 0 lead to buses 0x10..0x14.
// Every drive-capable port's Slot Capabilities start as all ones, so a write
// shows both the new bits 31:19 and the kept bits 18:0.
#pragma once

#include <cstdio>

#include "FlowTestBoard.h"

namespace edge {

using flowtest::CountLog;
using flowtest::ExpectLogInOrder;
using flowtest::json;
using flowtest::kError;
using flowtest::kInfo;
using flowtest::kLockRegister;
using flowtest::kSlotCapabilities;

constexpr uint32_t kSlotCapabilitiesBefore = 0xFFFFFFFF;
constexpr uint32_t kKeptSlotBits = 0x7FFFF;  // bits 18:0
constexpr unsigned kPhysicalSlotShift = 19;

inline const char* kCompleted = "gNvmeTessaroBaySlotDataCompletedGuid";
inline const char* kAvailable = "gNvmeLegacyBaySlotDataAvailableGuid";
inline const std::string kUnlocked = "PLX at Bus 0x1 is set unlocked now\n";
inline const std::string kLocked = "PLX at Bus 0x1 is set locked now. \n";

// Hot-plug root port ri on bus 0, device 2 + i, secondary bus 0x10 + i.
inline uint8_t DirectBus(unsigned i) { return static_cast<uint8_t>(0x10 + i); }

inline json DirectEntry(unsigned i, unsigned bay, unsigned slot) {
  return {{"locationType", 0x12}, {"port", "r" + std::to_string(i)}, {"bay", bay}, {"slot", slot}};
}

inline json SwitchEntry(unsigned bay, unsigned slot) { return {{"rootPort", "rpS"}, {"bay", bay}, {"slot", slot}}; }

// direct / switchEntries: the two tables of DPI_PCI2_PROTOCOL (null: absent).
inline json Board(const json& direct, const json& switchEntries) {
  const json allOnes = {{"0x54", "ff ff ff ff"}};
  json functions = json::array({
      {{"name", "rpS"}, {"location", "0000:00:01.0"}, {"type", "rootPort"}, {"secondaryBus", 1}, {"subordinateBus", 4}},
      {{"name", "usp"}, {"location", "0000:01:00.0"}, {"type", "upstreamPort"}, {"vendorId", "0x10B5"},
       {"ssvid", "platform"}, {"lockRegister", "0x10000002"}, {"secondaryBus", 2}, {"subordinateBus", 4}},
      {{"name", "dspA"}, {"location", "0000:02:00.0"}, {"type", "downstreamPort"}, {"vendorId", "0x10B5"},
       {"ssvid", "platform"}, {"hotPlug", true}, {"secondaryBus", 3}, {"config", allOnes}},
      {{"name", "dspB"}, {"location", "0000:02:01.0"}, {"type", "downstreamPort"}, {"vendorId", "0x10B5"},
       {"ssvid", "platform"}, {"hotPlug", true}, {"secondaryBus", 4}, {"config", allOnes}},
      {{"name", "ssdA"}, {"location", "0000:03:00.0"}, {"type", "nvme"}},
      {{"name", "ssdB"}, {"location", "0000:04:00.0"}, {"type", "nvme"}},
  });
  for (unsigned i = 0; i < 5; ++i) {
    char location[16];
    std::snprintf(location, sizeof(location), "0000:00:%02X.0", 2 + i);
    functions.push_back({{"name", "r" + std::to_string(i)}, {"location", location}, {"type", "rootPort"},
                         {"hotPlug", true}, {"secondaryBus", DirectBus(i)}, {"config", allOnes}});
  }
  json tables = json::object();
  if (!direct.is_null()) tables["direct"] = direct;
  if (!switchEntries.is_null()) tables["switch"] = switchEntries;
  return {{"pci", {{"functions", functions}}},
          {"dpiPci2", tables},
          {"dpiNvme", json::object()},
          {"bmc", json::object()},
          {"listeners", json::array({{{"event", kCompleted}, {"calls", {"GetNVMeBaySlotMap"}}}})},
          {"steps", {"load", "SetPcieSsdBayAndSlotNumbersToBrovik"}}};
}

// The whole request of a 0x54 message: header, payload size 53, the bay, one
// (bus, slot bits 6:0 with Valid) pair per drive, zeros up to byte 58.
inline host::Bytes SlotBusMapRequest(uint8_t bay, const std::vector<std::pair<uint8_t, uint8_t>>& busSlots) {
  host::Bytes request = {0x00, 0x54, 0x35, 0x00, 0x00, 0x00, 0x35, 0x00, bay};
  for (const auto& [bus, slot] : busSlots) {
    request.push_back(bus);
    request.push_back(static_cast<uint8_t>(0x80 | (slot & 0x7F)));
  }
  request.resize(59, 0);
  return request;
}

// The whole request of a 0x35 message: header, payload size 30, the
// connector byte, one (1, bus) pair per drive, zeros up to byte 35.
inline host::Bytes DriveMapQueryRequest(uint8_t connectorByte, const std::vector<uint8_t>& buses) {
  host::Bytes request = {0x00, 0x35, 0x1E, 0x00, 0x00, 0x00, 0x1E, 0x00, connectorByte};
  for (uint8_t bus : buses) {
    request.push_back(0x01);
    request.push_back(bus);
  }
  request.resize(36, 0);
  return request;
}

inline host::Bytes StorageMappingRequest(uint8_t bus) { return {0x01, 0x37, 0x06, 0x00, 0x00, 0x00, bus, 0x00}; }

// Every exchange is the OEM storage command; returns the requests in order.
inline std::vector<host::Bytes> Requests(const host::Trace& trace) {
  std::vector<host::Bytes> requests;
  for (const auto& exchange : trace.ipmi) {
    EXPECT_EQ(exchange.netFn, 0x30);
    EXPECT_EQ(exchange.lun, 0);
    EXPECT_EQ(exchange.command, 0xD5);
    requests.push_back(exchange.request);
  }
  return requests;
}

// Port -> the Physical Slot Number of each Slot Capabilities write, checking
// that bits 18:0 stayed, and that every write lies between the unlock and the
// lock of the switch.
inline std::vector<std::pair<std::string, uint32_t>> SlotNumberWrites(const host::Trace& trace) {
  std::vector<size_t> lockAt;
  for (size_t i = 0; i < trace.configWrites.size(); ++i) {
    if (trace.configWrites[i].offset == kLockRegister) lockAt.push_back(i);
  }
  EXPECT_EQ(lockAt.size(), 2u) << "one unlock and one lock";
  std::vector<std::pair<std::string, uint32_t>> writes;
  for (size_t i = 0; i < trace.configWrites.size(); ++i) {
    const auto& write = trace.configWrites[i];
    if (write.offset != kSlotCapabilities) continue;
    SCOPED_TRACE(write.port);
    EXPECT_EQ(write.width, 4u);
    EXPECT_EQ(write.before, kSlotCapabilitiesBefore);
    EXPECT_EQ(write.after & kKeptSlotBits, kSlotCapabilitiesBefore & kKeptSlotBits);
    if (lockAt.size() == 2) {
      EXPECT_GT(i, lockAt[0]);
      EXPECT_LT(i, lockAt[1]);
    }
    writes.emplace_back(write.port, write.after >> kPhysicalSlotShift);
  }
  return writes;
}

// The data-available event ends the call; the completion event, when the call
// built the map, came first, and its listener got `listenerStatus`.
inline void ExpectEvents(const host::Trace& trace, const std::string& listenerStatus) {
  ASSERT_EQ(trace.events.size(), 2u);
  EXPECT_EQ(trace.events[0].event, kCompleted);
  EXPECT_EQ(trace.events[1].event, kAvailable);
  ASSERT_EQ(trace.events[0].listenerCalls.size(), 1u);
  EXPECT_EQ(host::StatusName(trace.events[0].listenerCalls[0].status), listenerStatus);
}

}  // namespace edge
