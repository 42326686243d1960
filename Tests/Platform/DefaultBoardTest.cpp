// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The built-in default board run through the driver as `bayslot-sim run`
// runs it: every drive bay reaches the map, a slot record, a 0x54 message to
// the BMC and its port's Physical Slot Number, every platform switch is
// unlocked and locked again around the exchange, and every E3.S test of the
// slot list reads the CPLD's backplane directory and payloads afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include <nlohmann/json.hpp>

#include "HostPlatform.h"
#include "HostRun.h"
#include "ScenarioLoader.h"
#include "ScenarioTest.h"

namespace {

constexpr uint32_t kPcieCapabilityId = 0x10;
constexpr uint32_t kSlotCapabilities = 0x14;
constexpr uint32_t kHotPlugCapable = 0x40;
constexpr uint32_t kLockRegister = 0xF60;
constexpr uint32_t kUnlocked = 0x40000000;
constexpr uint8_t kSetDriveSlotBusMap = 0x54;
// Request bytes of Set Drive Slot Bus Map: the 6-byte header, then the payload.
constexpr size_t kRequestSubCommand = 1;
constexpr size_t kRequestBay = 8;
constexpr size_t kRequestFirstDrive = 9;  // (bus, slot with bit 7 valid) pairs
constexpr size_t kDrivesPerMessage = 24;
constexpr uint8_t kDriveValid = 0x80;
constexpr size_t kRecordBusNum = 0x0F;
constexpr size_t kRecordBayId = 0x28;
constexpr size_t kRecordSlotId = 0x09;
constexpr size_t kRecordCurrentUsage = 0x07;
constexpr size_t kRecordSlotType = 0x05;
constexpr uint8_t kUsageAvailable = 3;
constexpr uint8_t kUsageInUse = 4;
constexpr uint8_t kE3SlotType = 0xC6;
constexpr uint16_t kCpldAddressLowPort = 0x900;
constexpr uint16_t kCpldAddressHighPort = 0x901;
constexpr uint16_t kCpldDataPort = 0x904;
// What one backplane decode reads: the directory's 64 two-byte entries, then
// per backplane payload its type, two BP ID bytes, OEM block position and Len
// one by one, and the Len bytes of its OEM block (the count and Len bytes and
// one bay descriptor per bay). Each register read is four port accesses.
constexpr size_t kDirectoryRegisters = 64 * 2;
constexpr size_t kPayloadHeaderReads = 5;
constexpr size_t kOemBlockHeader = 2;
constexpr size_t kBayDescriptorSize = 3;
constexpr size_t kPortAccessesPerRegister = 4;
// A record tests its bay twice: for the slot type and for the slot length.
constexpr size_t kBackplaneTestsPerRecord = 2;

// Backplane IDs the board's CPLD may carry, and whether each is an E3.S one.
const std::map<uint16_t, bool> kBackplaneIsE3 = {{0x125, false}, {0x325, true}, {0x327, true}};

std::string DefaultText() {
  std::ifstream file(std::string(OSKAN_SOURCE_DIR) + "/Scenarios/default.json");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

using Config = std::array<uint8_t, host::kConfigSpaceSize>;

uint32_t Read32(const Config& config, uint32_t offset) {
  return config[offset] | config[offset + 1] << 8 | config[offset + 2] << 16 | static_cast<uint32_t>(config[offset + 3]) << 24;
}

// Offset of the PCI Express capability in the standard list, or 0.
uint32_t PcieCapability(const Config& config) {
  for (uint32_t pointer = config[0x34] & 0xFC; pointer >= 0x40; pointer = config[pointer + 1] & 0xFC) {
    if (config[pointer] == kPcieCapabilityId) {
      return pointer;
    }
  }
  return 0;
}

// The bay and slot that a Physical Slot Number carries (bits 4:0 the slot,
// bits 6:5 and 8 the bay).
std::pair<uint8_t, uint8_t> BaySlotOf(uint32_t physicalSlot) {
  return {static_cast<uint8_t>(((physicalSlot >> 5) & 3) | (((physicalSlot >> 8) & 1) << 2)),
          static_cast<uint8_t>(physicalSlot & 0x1F)};
}

// The CPLD registers a run of port accesses read, in order: each read is the
// low and high address written, the data port read, the high address cleared.
std::vector<uint16_t> CpldRegistersRead(const std::vector<host::IoAccess>& accesses) {
  std::vector<uint16_t> registers;
  uint16_t address = 0;
  for (const host::IoAccess& access : accesses) {
    if (access.write && access.port == kCpldAddressLowPort) {
      address = static_cast<uint16_t>((address & 0xFF00) | access.value);
    } else if (access.write && access.port == kCpldAddressHighPort) {
      address = static_cast<uint16_t>((address & 0x00FF) | access.value << 8);
    } else if (!access.write && access.port == kCpldDataPort) {
      registers.push_back(address);
    }
  }
  return registers;
}

class DefaultBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    text_ = DefaultText();
    std::string error;
    ASSERT_TRUE(host::LoadScenarioText(text_, scenario_, error)) << error;
    trace_ = test::RunScenarioText(text_);
    for (const host::CallRecord& step : trace_.steps) {
      ASSERT_LE(static_cast<int64_t>(step.status), 1) << step.call;  // success or the map builder's warning
      if (step.map) {
        map_ = *step.map;
      }
      if (step.records) {
        records_ = *step.records;
      }
    }
    ASSERT_FALSE(map_.drivePorts.empty());
  }

  const host::PciFunction& Function(const std::string& name) const {
    return *std::find_if(scenario_.functions.begin(), scenario_.functions.end(),
                         [&](const host::PciFunction& f) { return f.name == name; });
  }

  // (bus, bay, slot) of every drive port in the map.
  std::set<std::tuple<uint8_t, uint8_t, uint8_t>> MappedDrives() const {
    std::set<std::tuple<uint8_t, uint8_t, uint8_t>> drives;
    for (const host::DrivePortRecord& r : map_.drivePorts) {
      drives.emplace(r.bus, r.bay, r.slot);
    }
    return drives;
  }

  // The registers one decode reads, in order, from the board file's backplanes
  // (one payload each, from the start of the payload area).
  size_t DecodeRegisters() const {
    nlohmann::json file = nlohmann::json::parse(text_, nullptr, true, true);
    size_t registers = kDirectoryRegisters;
    for (const nlohmann::json& backplane : file["cpld"]["backplanes"]) {
      registers += kPayloadHeaderReads + kOemBlockHeader + kBayDescriptorSize * backplane["bays"].size();
    }
    return registers;
  }

  // Every record's two tests decode the whole directory again.
  uint64_t SlotListCpldAccesses() const {
    return records_.size() * kBackplaneTestsPerRecord * DecodeRegisters() * kPortAccessesPerRegister;
  }

  std::string text_;
  host::Scenario scenario_;
  host::Trace trace_;
  host::MapSnapshot map_;
  std::vector<host::SlotRecord> records_;
};

TEST_F(DefaultBoard, MapHoldsTwentyFourDrivePortsOnBaysZeroToSeven) {
  ASSERT_EQ(map_.drivePorts.size(), 24u);
  std::set<uint8_t> bays;
  std::set<std::pair<uint8_t, uint8_t>> positions;
  for (const host::DrivePortRecord& r : map_.drivePorts) {
    bays.insert(r.bay);
    EXPECT_LT(r.slot, 32) << r.port;
    EXPECT_TRUE(positions.emplace(r.bay, r.slot).second) << "bay " << int(r.bay) << " slot " << int(r.slot);
    // The record's bus is the one below its own port.
    EXPECT_EQ(Function(r.port).config[0x19], r.bus) << r.port;
  }
  EXPECT_EQ(bays, (std::set<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(MappedDrives().size(), map_.drivePorts.size());

  // Direct-connect bays on the second socket's root ports, a switch behind a
  // switch port, and root ports above the switch-attached bays.
  bool directOnSecondSocket = std::any_of(map_.drivePorts.begin(), map_.drivePorts.end(), [&](const auto& r) {
    const host::PciFunction& port = Function(r.port);
    return port.type == host::FunctionType::RootPort && port.bus != 0;
  });
  EXPECT_TRUE(directOnSecondSocket);
  EXPECT_FALSE(map_.switchLinkPorts.empty());
  EXPECT_FALSE(map_.rootPorts.empty());
}

TEST_F(DefaultBoard, EveryDrivePortHasASlotRecordWithItsBayAndSlot) {
  // E3.S bays are those the CPLD's backplanes with an E3.S ID serve.
  nlohmann::json file = nlohmann::json::parse(text_, nullptr, true, true);
  std::map<uint8_t, bool> e3Bay;
  for (const nlohmann::json& backplane : file["cpld"]["backplanes"]) {
    uint16_t id = static_cast<uint16_t>(std::stoul(backplane["bpId"].get<std::string>(), nullptr, 16));
    ASSERT_TRUE(kBackplaneIsE3.count(id)) << "backplane ID 0x" << std::hex << id;
    for (const nlohmann::json& bay : backplane["bays"]) {
      e3Bay[bay.get<uint8_t>()] = kBackplaneIsE3.at(id);
    }
  }
  ASSERT_TRUE(std::any_of(e3Bay.begin(), e3Bay.end(), [](const auto& b) { return b.second; }));

  std::set<uint8_t> occupiedBuses;
  for (const host::PciFunction& f : scenario_.functions) {
    occupiedBuses.insert(f.bus);
  }
  std::set<std::tuple<uint8_t, uint8_t, uint8_t>> recorded;
  size_t empty = 0;
  for (const host::SlotRecord& record : records_) {
    const auto& b = record.bytes;
    uint8_t bus = b[kRecordBusNum];
    recorded.emplace(bus, b[kRecordBayId], b[kRecordSlotId]);
    bool present = occupiedBuses.count(bus) != 0;
    empty += present ? 0 : 1;
    EXPECT_EQ(b[kRecordCurrentUsage], present ? kUsageInUse : kUsageAvailable) << "bus " << int(bus);
    ASSERT_TRUE(e3Bay.count(b[kRecordBayId])) << "bay " << int(b[kRecordBayId]);
    EXPECT_EQ(b[kRecordSlotType] == kE3SlotType, e3Bay.at(b[kRecordBayId])) << "bus " << int(bus);
  }
  EXPECT_EQ(recorded, MappedDrives());
  EXPECT_EQ(records_.size(), map_.drivePorts.size());
  EXPECT_EQ(empty, 1u);  // the one bay without a drive
}

TEST_F(DefaultBoard, BmcHearsEveryBayInSlotBusMapMessages) {
  std::set<std::tuple<uint8_t, uint8_t, uint8_t>> sent;
  std::set<uint8_t> bays;
  for (const host::IpmiExchange& exchange : trace_.ipmi) {
    ASSERT_GE(exchange.request.size(), kRequestFirstDrive + 2 * kDrivesPerMessage);
    ASSERT_EQ(exchange.request[kRequestSubCommand], kSetDriveSlotBusMap);
    uint8_t bay = exchange.request[kRequestBay];
    bays.insert(bay);
    for (size_t k = 0; k < kDrivesPerMessage; k++) {
      uint8_t bus = exchange.request[kRequestFirstDrive + 2 * k];
      uint8_t slotValid = exchange.request[kRequestFirstDrive + 2 * k + 1];
      if (slotValid & kDriveValid) {
        EXPECT_TRUE(sent.emplace(bus, bay, slotValid & ~kDriveValid).second) << "bus " << int(bus) << " sent twice";
      }
    }
  }
  EXPECT_EQ(bays, (std::set<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(sent, MappedDrives());
}

TEST_F(DefaultBoard, EverySwitchIsUnlockedAndLockedAgain) {
  std::map<std::string, std::vector<host::ConfigWrite>> lockWrites;
  for (const host::ConfigWrite& w : trace_.configWrites) {
    if (w.offset == kLockRegister) {
      lockWrites[w.port].push_back(w);
    }
  }
  std::set<std::string> upstreamPorts;
  for (const host::PciFunction& f : scenario_.functions) {
    if (f.type == host::FunctionType::UpstreamPort) {
      upstreamPorts.insert(f.name);
    }
  }
  ASSERT_GE(upstreamPorts.size(), 3u);  // two switches and one behind a switch port
  std::set<std::string> written;
  for (const auto& [port, writes] : lockWrites) {
    written.insert(port);
    ASSERT_EQ(writes.size(), 2u) << port;
    EXPECT_EQ(writes[0].before & kUnlocked, 0u) << port;
    EXPECT_EQ(writes[0].after, writes[0].before | kUnlocked) << port;
    EXPECT_EQ(writes[1].after, writes[0].before) << port;  // locked again, other bits kept
  }
  EXPECT_EQ(written, upstreamPorts);
}

TEST_F(DefaultBoard, PhysicalSlotNumbersCarryTheBaysAndNeverCollide) {
  std::map<uint32_t, std::string> owner;
  for (size_t i = 0; i < scenario_.functions.size(); i++) {
    const Config& config = trace_.finalConfig.at(i);
    uint32_t capability = PcieCapability(config);
    if (capability == 0 || (Read32(config, capability + kSlotCapabilities) & kHotPlugCapable) == 0) {
      continue;
    }
    uint32_t physicalSlot = Read32(config, capability + kSlotCapabilities) >> 19;
    auto [it, fresh] = owner.emplace(physicalSlot, scenario_.functions[i].name);
    EXPECT_TRUE(fresh) << scenario_.functions[i].name << " and " << it->second << " share " << physicalSlot;
  }
  for (const host::DrivePortRecord& r : map_.drivePorts) {
    size_t index = &Function(r.port) - scenario_.functions.data();
    const Config& config = trace_.finalConfig.at(index);
    uint32_t physicalSlot = Read32(config, PcieCapability(config) + kSlotCapabilities) >> 19;
    EXPECT_EQ(BaySlotOf(physicalSlot), std::make_pair(r.bay, r.slot)) << r.port;
  }
}

// Every E3.S test of the slot list decodes the CPLD anew: the call's CPLD
// reads are one decode's reads, the whole directory among them, once per
// test; no other step touches the CPLD.
TEST_F(DefaultBoard, EveryBackplaneTestReadsTheCpldAfresh) {
  ASSERT_EQ(records_.size(), 24u);
  const size_t decode = DecodeRegisters();
  for (size_t step = 0; step < trace_.steps.size(); ++step) {
    const host::Counters& counters = trace_.steps[step].counters;
    std::vector<host::IoAccess> accesses;
    std::copy_if(trace_.ioAccesses.begin(), trace_.ioAccesses.end(), std::back_inserter(accesses),
                 [&](const host::IoAccess& a) { return a.step == step; });
    if (trace_.steps[step].call != "GetPcieSsdSlotInfoList") {
      EXPECT_EQ(counters.ioReads + counters.ioWrites, 0u) << trace_.steps[step].call;
      continue;
    }
    EXPECT_EQ(counters.ioReads + counters.ioWrites, SlotListCpldAccesses());
    EXPECT_EQ(accesses.size(), SlotListCpldAccesses());
    std::vector<uint16_t> registers = CpldRegistersRead(accesses);
    ASSERT_EQ(registers.size(), records_.size() * kBackplaneTestsPerRecord * decode);
    // The decode reads the whole directory, entry by entry, between its payloads.
    std::vector<uint16_t> directory;
    std::copy_if(registers.begin(), registers.begin() + static_cast<std::ptrdiff_t>(decode),
                 std::back_inserter(directory), [](uint16_t r) { return r >= 0x1A10 && r < 0x1A10 + kDirectoryRegisters; });
    ASSERT_EQ(directory.size(), kDirectoryRegisters);
    for (size_t i = 0; i < kDirectoryRegisters; ++i) {
      EXPECT_EQ(directory[i], 0x1A10 + i);
    }
    for (size_t i = decode; i < registers.size(); ++i) {
      ASSERT_EQ(registers[i], registers[i % decode]) << "decode " << i / decode << " read another register";
    }
  }
}

// Nothing of the CPLD survives a call: a second slot list reads the backplanes
// again, and one whose BP ID changed between the calls is no longer E3.S.
TEST_F(DefaultBoard, NextSlotListSeesAChangedBackplane) {
  constexpr uint16_t kSecondPayload = 0x1C40;  // the E3.S backplane 0x325 of bays 2 to 4
  constexpr uint16_t kBpIdHigh = 5;
  constexpr uint16_t kBpIdLow = 6;
  host::HostPlatform platform(scenario_);
  host::HostPlatform* previous = platform.Activate();
  ASSERT_EQ(platform.RunCall({"load"}).status, EFI_SUCCESS);
  ASSERT_LE(platform.RunCall({"PrepareNVMeBusToBaySlotMap"}).status, 1u);
  host::CallRecord first = platform.RunCall({"GetPcieSsdSlotInfoList"});
  ASSERT_EQ(platform.Cpld()[kSecondPayload + kBpIdHigh], 0x03);
  ASSERT_EQ(platform.Cpld()[kSecondPayload + kBpIdLow], 0x25);
  platform.Cpld()[kSecondPayload + kBpIdHigh] = 0x01;  // BP ID 0x125, not E3.S
  host::CallRecord second = platform.RunCall({"GetPcieSsdSlotInfoList"});
  platform.UnloadImages();
  host::HostPlatform::Restore(previous);

  EXPECT_EQ(second.counters.ioReads + second.counters.ioWrites, SlotListCpldAccesses());
  ASSERT_TRUE(first.records.has_value());
  ASSERT_TRUE(second.records.has_value());
  ASSERT_EQ(first.records->size(), second.records->size());
  for (size_t i = 0; i < first.records->size(); ++i) {
    const auto& before = (*first.records)[i].bytes;
    const auto& after = (*second.records)[i].bytes;
    uint8_t bay = before[kRecordBayId];
    bool moved = bay >= 2 && bay <= 4;
    EXPECT_EQ(before[kRecordSlotType] == kE3SlotType, bay >= 2) << "bay " << int(bay);
    EXPECT_EQ(after[kRecordSlotType] == kE3SlotType, bay >= 2 && !moved) << "bay " << int(bay);
  }
}

}  // namespace
