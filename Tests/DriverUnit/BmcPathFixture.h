// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Shared fixture of the BMC-path tests: a board of hot-plug root ports, the
// located IPMI transport and PCI I/O interfaces, and the request bytes the
// BMC should see.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "LibraryTest.h"

#include "../../Feature/OskanSetBayAndSlotDxe/OskanSetBayAndSlotDxe.h"

namespace bmcpath {

using Bytes = std::vector<uint8_t>;

// Where the scenario places Slot Capabilities: PCI Express capability at 0x40.
constexpr uint32_t kSlotCapabilitiesOffset = 0x54;
constexpr uint8_t kFirstBus = 0x10;

inline uint8_t BusOf(size_t port) { return static_cast<uint8_t>(kFirstBus + port); }

// A board of `count` hot-plug root ports rp0.. on secondary buses 0x10 + i.
inline nlohmann::json PortsScenario(size_t count) {
  nlohmann::json functions = nlohmann::json::array();
  for (size_t i = 0; i < count; i++) {
    char location[16];
    std::snprintf(location, sizeof(location), "0000:00:%02zx.%zx", i / 8 + 1, i % 8);
    functions.push_back({{"name", "rp" + std::to_string(i)},
                         {"location", location},
                         {"type", "rootPort"},
                         {"secondaryBus", BusOf(i)},
                         {"hotPlug", true}});
  }
  return {{"pci", {{"functions", functions}}}, {"bmc", nlohmann::json::object()}};
}

// The 13-bit Physical Slot Number in bits 31:19 of Slot Capabilities.
inline uint32_t PhysicalSlotOf(uint32_t slotCapabilities) { return slotCapabilities >> 19; }

// Request bytes as the BMC receives them.
inline Bytes StorageMappingHeader(uint8_t operation, uint8_t subCommand, uint8_t length) {
  return {operation, subCommand, length, 0, 0, 0};
}

inline Bytes SetDriveMapQueryRequest(uint8_t connectorByte, const std::vector<uint8_t>& buses) {
  Bytes bytes = StorageMappingHeader(0, 0x35, 30);
  bytes.insert(bytes.end(), {30, 0, connectorByte});
  for (uint8_t bus : buses) {
    bytes.insert(bytes.end(), {1, bus});
  }
  bytes.resize(36, 0);
  return bytes;
}

inline Bytes GetSystemStorageMappingRequest(uint8_t bus) {
  Bytes bytes = StorageMappingHeader(1, 0x37, 6);
  bytes.insert(bytes.end(), {bus, 0});
  return bytes;
}

inline Bytes SetDriveSlotBusMapRequest(uint8_t bay, const std::vector<std::pair<uint8_t, uint8_t>>& busSlots) {
  Bytes bytes = StorageMappingHeader(0, 0x54, 53);
  bytes.insert(bytes.end(), {53, 0, bay});
  for (const auto& [bus, slot] : busSlots) {
    bytes.insert(bytes.end(), {bus, static_cast<uint8_t>(0x80 | (slot & 0x7F))});
  }
  bytes.resize(59, 0);
  return bytes;
}

class BmcPathTest : public test::LibraryTest {
 protected:
  // Builds the platform and collects the PCI I/O of every function, in
  // handle-buffer order (the order of the scenario's functions).
  void SetUpBoard(const nlohmann::json& scenario) {
    SetUpPlatform(scenario.dump());
    ports_.clear();
    UINTN count = 0;
    EFI_HANDLE* handles = nullptr;
    if (gBS->LocateHandleBuffer(ByProtocol, &gEfiPciIoProtocolGuid, nullptr, &count, &handles) == EFI_SUCCESS) {
      for (UINTN i = 0; i < count; i++) {
        VOID* pciIo = nullptr;
        ASSERT_EQ(gBS->HandleProtocol(handles[i], &gEfiPciIoProtocolGuid, &pciIo), EFI_SUCCESS);
        ports_.push_back(static_cast<EFI_PCI_IO_PROTOCOL*>(pciIo));
      }
      gBS->FreePool(handles);
    }
    logStart_ = Trace().log.size();
  }

  EFI_PCI_IO_PROTOCOL* Port(size_t index) { return ports_.at(index); }

  OSKAN_IPMI_TRANSPORT_PROTOCOL* Transport() {
    VOID* transport = nullptr;
    EXPECT_EQ(gBS->LocateProtocol(&gOskanIpmiTransportProtocolGuid, nullptr, &transport), EFI_SUCCESS);
    return static_cast<OSKAN_IPMI_TRANSPORT_PROTOCOL*>(transport);
  }

  uint32_t SlotCapabilities(size_t port) {
    UINT32 value = 0;
    EXPECT_EQ(Port(port)->Pci.Read(Port(port), EfiPciIoWidthUint32, kSlotCapabilitiesOffset, 1, &value), EFI_SUCCESS);
    return value;
  }

  std::vector<Bytes> Requests() {
    std::vector<Bytes> requests;
    for (const host::IpmiExchange& exchange : Trace().ipmi) {
      requests.push_back(exchange.request);
    }
    return requests;
  }

  // Every pool buffer the code under test took or was handed is freed, and
  // the platform refused nothing.
  void ExpectNothingLeft() {
    Platform().FinishTrace();
    EXPECT_EQ(Trace().pool.outstandingBytes, 0u);
    EXPECT_TRUE(Trace().errors.empty());
  }

  // Log lines since the board was set up, at one level.
  std::vector<std::string> LogSinceSetUp(uint64_t level) {
    std::vector<std::string> lines;
    for (size_t i = logStart_; i < Trace().log.size(); i++) {
      if (Trace().log[i].level == level) {
        lines.push_back(Trace().log[i].text);
      }
    }
    return lines;
  }

 private:
  std::vector<EFI_PCI_IO_PROTOCOL*> ports_;
  size_t logStart_ = 0;
};

}  // namespace bmcpath
