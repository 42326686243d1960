// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The QEMU q35 devices a scenario becomes, register by register as the
// firmware reads them after OVMF's enumeration (QEMU 7.2, Debian bookworm).
#include "QemuFacts.h"

#include <cstdio>

#include "ConfigView.h"

namespace sim::qemu {

namespace {

constexpr uint8_t kCapabilityMsi = 0x05;
constexpr uint8_t kCapabilityMsiX = 0x11;
constexpr uint8_t kCapabilityPowerManagement = 0x01;

// Header registers.
constexpr size_t kVendorId = 0x00;
constexpr size_t kDeviceId = 0x02;
constexpr size_t kCommand = 0x04;
constexpr size_t kStatus = 0x06;
// Start of the three class bytes, 0x09 to 0x0B, in the order of DeviceModel's classCode.
constexpr size_t kClassCode = 0x09;
constexpr size_t kHeaderType = 0x0E;
constexpr size_t kPrimaryBus = 0x18;
constexpr size_t kSecondaryBus = 0x19;
constexpr size_t kSubordinateBus = 0x1A;
constexpr size_t kCapabilityPointer = 0x34;
// As OVMF leaves every function: memory, I/O and bus mastering on, and the
// capability list present.
constexpr uint16_t kCommandEnabled = 0x0007;
constexpr uint16_t kStatusCapabilityList = 0x0010;

constexpr uint32_t kLinkSpeedMask = 0xF;
constexpr uint32_t kLinkWidthShift = 4;
// Bits 4 to 9 of Link Capabilities; the speed has bits 0 to 3.
constexpr uint32_t kLinkWidthMask = 0x3F << kLinkWidthShift;
// The Physical Slot Number fills bits 19 to 31 of Slot Capabilities, which leaves it 13 bits.
constexpr uint32_t kPhysicalSlotShift = 19;
constexpr size_t kDumpRow = 16;
// DumpText prints only this much, the conventional 256 bytes, and not the extended space.
constexpr size_t kHeaderSize = 0x100;

// Every PCIe slot: attention button, power controller, attention and power
// indicators, electromechanical interlock; hot-plug adds surprise and capable.
constexpr uint32_t kSlotBits = 0x0002001B;
constexpr uint32_t kSlotHotPlugBits = 0x00000060;

// The initialisers are positional, so a row must follow the field order of DeviceModel. The order
// within a capability list matters too, since ConfigSpace links the entries as they stand: the
// root port's chain is 0x34 to 0x54, 0x48, 0x40, end.
const DeviceModel kModels[] = {
    {Model::RootPort, "pcie-root-port", "root port", 0x1B36, 0x000C, {0x00, 0x04, 0x06}, 0x01,
     {{0x54, kCapabilityPciExpress}, {0x48, kCapabilityMsiX}, {0x40, kCapabilitySubsystemVendor}},
     0x54, 0x0142, 0x40, 0x1B36, 0x0000, 0x00300604, kSlotBits, kSlotHotPlugBits, 0x0000},
    {Model::UpstreamPort, "x3130-upstream", "switch upstream port", 0x104C, 0x8232, {0x00, 0x04, 0x06}, 0x01,
     {{0x90, kCapabilityPciExpress}, {0x80, kCapabilitySubsystemVendor}, {0x70, kCapabilityMsi}},
     0x90, 0x0052, 0x80, 0x0000, 0x0000, 0x00000411, 0, 0, 0x0000},
    {Model::DownstreamPort, "xio3130-downstream", "switch downstream port", 0x104C, 0x8233, {0x00, 0x04, 0x06}, 0x01,
     {{0x90, kCapabilityPciExpress}, {0x80, kCapabilitySubsystemVendor}, {0x70, kCapabilityMsi}},
     0x90, 0x0162, 0x80, 0x0000, 0x0000, 0x00000400, kSlotBits, kSlotHotPlugBits, 0x0000},
    {Model::Nvme, "nvme", "NVMe drive", 0x1B36, 0x0010, {0x02, 0x08, 0x01}, 0x00,
     {{0x40, kCapabilityMsiX}, {0x80, kCapabilityPciExpress}, {0x60, kCapabilityPowerManagement}},
     0x80, 0x0002, 0, 0, 0, 0x00000411, 0, 0, 0x0000},
};

struct Speed {
  uint8_t code;
  const char* property;
};

// pcie-root-port's x-speed values and x-width values.
constexpr Speed kRootPortSpeeds[] = {{1, "2_5"}, {2, "5"}, {3, "8"}, {4, "16"}};
constexpr uint8_t kRootPortWidths[] = {1, 2, 4, 8, 12, 16, 32};

// Stores value at offset, least significant byte first. There is no range check: offset plus width
// must stay inside the array, and width must not exceed 4.
void Put(std::array<uint8_t, host::kConfigSpaceSize>& config, size_t offset, uint32_t value, size_t width) {
  for (size_t i = 0; i < width; i++) {
    config[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

}  // namespace

// Each enumerator of Model has a row today. A new one without a row would be given the root port's
// facts through the fallback, so add both together.
const DeviceModel& ModelOf(Model model) {
  for (const DeviceModel& m : kModels) {
    if (m.model == model) {
      return m;
    }
  }
  return kModels[0];
}

// Code 3 gives "8"; a code outside 1 to 4 gives nullopt, which callers have to rule out before
// using the value.
std::optional<std::string> RootPortSpeed(uint8_t code) {
  for (const Speed& speed : kRootPortSpeeds) {
    if (speed.code == code) {
      return speed.property;
    }
  }
  return std::nullopt;
}

bool RootPortWidth(uint8_t width) {
  for (uint8_t w : kRootPortWidths) {
    if (w == width) {
      return true;
    }
  }
  return false;
}

// Starts from zeros, so a register that no line below sets reads as 0.
std::array<uint8_t, host::kConfigSpaceSize> ConfigSpace(const DeviceModel& model, const Registers& registers) {
  std::array<uint8_t, host::kConfigSpaceSize> config{};
  Put(config, kVendorId, model.vendorId, 2);
  Put(config, kDeviceId, model.deviceId, 2);
  Put(config, kCommand, kCommandEnabled, 2);
  Put(config, kStatus, kStatusCapabilityList, 2);
  for (size_t i = 0; i < model.classCode.size(); i++) {
    config[kClassCode + i] = model.classCode[i];
  }
  config[kHeaderType] = model.headerType;
  // Only a type 1 header has bus numbers at 0x18 to 0x1A; in a type 0 header those bytes belong to
  // a base address register.
  if (model.headerType == 0x01) {
    config[kPrimaryBus] = registers.primaryBus;
    config[kSecondaryBus] = registers.secondaryBus;
    config[kSubordinateBus] = registers.subordinateBus;
  }
  // Needs at least one capability in the model's row.
  config[kCapabilityPointer] = model.capabilities.front().offset;
  for (size_t i = 0; i < model.capabilities.size(); i++) {
    config[model.capabilities[i].offset] = model.capabilities[i].id;
    // The second byte of a capability points to the next one and 0 ends the list: the NVMe drive's
    // chain is 0x40, 0x80, 0x60, 0.
    config[model.capabilities[i].offset + 1] = i + 1 < model.capabilities.size() ? model.capabilities[i + 1].offset : 0;
  }
  size_t pcie = model.pcieCapability;
  Put(config, pcie + kPcieCapabilities, model.pcieCapabilities, 2);
  Put(config, pcie + kPcieDeviceControl, model.deviceControl, 2);
  uint32_t link = model.linkCapabilities;
  if (model.model == Model::RootPort) {
    // Replaces just the speed and width and keeps the other link bits: 0x00300604 with speed 3 and
    // width 8 becomes 0x00300483.
    link = (link & ~(kLinkSpeedMask | kLinkWidthMask)) | (registers.linkSpeed & kLinkSpeedMask) |
           (static_cast<uint32_t>(registers.linkWidth) << kLinkWidthShift);
  }
  Put(config, pcie + kPcieLinkCapabilities, link, 4);
  // Zero marks a model without a slot, namely the upstream port and the NVMe drive. For a port
  // with hot-plug and slot 5 the value is 0x002A007B.
  if (model.slotCapabilities != 0) {
    uint32_t slot = model.slotCapabilities | (registers.hotPlug ? model.slotHotPlugBits : 0) |
                    static_cast<uint32_t>(registers.physicalSlot) << kPhysicalSlotShift;
    Put(config, pcie + kPcieSlotCapabilities, slot, 4);
  }
  if (model.ssvidCapability != 0) {
    Put(config, model.ssvidCapability + kSubsystemVendorId, model.ssvid, 2);
    Put(config, model.ssvidCapability + kSubsystemId, model.ssid, 2);
  }
  return config;
}

std::string DumpText(const std::array<uint8_t, host::kConfigSpaceSize>& config) {
  std::string text;
  for (size_t row = 0; row < kHeaderSize; row += kDumpRow) {
    bool zero = true;
    for (size_t i = 0; i < kDumpRow; i++) {
      zero = zero && config[row + i] == 0;
    }
    // Skipped rows leave gaps, so a reader must go by the offset at the start of a row and not
    // count rows. An NVMe drive's dump goes from "00:" straight to "30:".
    if (zero) {
      continue;
    }
    char line[8];
    std::snprintf(line, sizeof(line), "%02zx:", row);
    text += line;
    for (size_t i = 0; i < kDumpRow; i++) {
      std::snprintf(line, sizeof(line), " %02x", config[row + i]);
      text += line;
    }
    text += "\n";
  }
  return text;
}

}  // namespace sim::qemu
