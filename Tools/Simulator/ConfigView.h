// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Reads a function's configuration bytes the way the report, lint and the
// picture need them: capabilities, port type, slot and link registers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "HostScenario.h"

namespace sim {

using ConfigBytes = std::array<uint8_t, host::kConfigSpaceSize>;

// PCI Express device/port types (PCI Express Capabilities bits 7:4).
constexpr uint8_t kPortTypeRoot = 4;
constexpr uint8_t kPortTypeUpstream = 5;
constexpr uint8_t kPortTypeDownstream = 6;

constexpr uint8_t kCapabilityPciExpress = 0x10;
constexpr uint8_t kCapabilitySubsystemVendor = 0x0D;
constexpr size_t kLockRegister = 0xF60;

// Registers of the PCI Express capability, from its start, and of the
// subsystem vendor ID capability.
constexpr size_t kPcieCapabilities = 0x02;
constexpr size_t kPcieDeviceControl = 0x08;
constexpr size_t kPcieLinkCapabilities = 0x0C;
constexpr size_t kPcieSlotCapabilities = 0x14;
constexpr size_t kSubsystemVendorId = 0x04;
constexpr size_t kSubsystemId = 0x06;
constexpr uint32_t kLockUnlockedBit = 0x40000000;

class ConfigView {
 public:
  explicit ConfigView(const ConfigBytes& bytes) : bytes_(bytes) {}

  uint8_t U8(size_t offset) const { return offset < bytes_.size() ? bytes_[offset] : 0xFF; }
  uint16_t U16(size_t offset) const { return static_cast<uint16_t>(U8(offset) | U8(offset + 1) << 8); }
  uint32_t U32(size_t offset) const { return U16(offset) | static_cast<uint32_t>(U16(offset + 2)) << 16; }

  uint16_t VendorId() const { return U16(0x00); }
  uint16_t DeviceId() const { return U16(0x02); }
  uint8_t HeaderType() const { return U8(0x0E); }
  uint8_t SecondaryBus() const { return U8(0x19); }
  uint8_t SubordinateBus() const { return U8(0x1A); }
  bool Absent() const { return VendorId() == 0xFFFF; }

  // Offset of the first capability with this ID in the standard list, 0 when
  // there is none (pointers with their low two bits cleared, as PCI asks).
  size_t Capability(uint8_t id) const;
  std::optional<uint8_t> PortType() const;
  bool HotPlug() const;                      // Slot Capabilities bit 6
  std::optional<uint16_t> PhysicalSlot() const;  // Slot Capabilities bits 31:19
  std::optional<size_t> SlotCapabilitiesOffset() const;
  std::optional<uint8_t> MaxPayload() const;     // Device Control bits 7:5
  std::optional<uint8_t> MaxLinkSpeed() const;   // Link Capabilities bits 3:0
  std::optional<uint16_t> SubsystemVendor() const;
  uint32_t Lock() const { return U32(kLockRegister); }

 private:
  const ConfigBytes& bytes_;
};

// Bytes of a Max_Payload_Size encoding (0 = 128 ... 5 = 4096).
uint32_t PayloadBytes(uint8_t encoding);

// The Physical Slot Number the driver composes from a bay and a slot: slot
// bits 4:0, bay bits 1:0 at 6:5, bit 7 set, bay bit 2 at bit 8.
uint16_t ComposePhysicalSlot(uint8_t bay, uint8_t slot);

// "bay B slot S" read back from a Physical Slot Number the driver composed.
std::string BaySlotOf(uint16_t physicalSlot);

}  // namespace sim
