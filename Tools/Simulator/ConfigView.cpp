// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Configuration-space reading for the simulator's own views of a board.
#include "ConfigView.h"

namespace sim {

namespace {

// Finds capabilities in a function's configuration bytes and decodes fields of their registers.
// Capability walks the linked list, and the getters for the PCI Express and subsystem vendor
// capabilities start from the offset it returns, turning its 0 into an empty optional, or into
// false in HotPlug. The free functions at the end need no configuration bytes: they convert a
// payload encoding and pack or unpack a bay and slot.
constexpr uint8_t kCardbusHeader = 0x02;
constexpr size_t kCardbusCapabilityPointer = 0x14;
constexpr size_t kCapabilityPointer = 0x34;
constexpr size_t kMaxCapabilities = 48;  // each takes 4 of the 192 bytes above the header

}  // namespace

size_t ConfigView::Capability(uint8_t id) const {
  // Bit 7 of the header type marks a multi-function device, so it is masked off first: 0x82 still
  // counts as CardBus and starts at 0x14.
  size_t pointer = U8((HeaderType() & 0x7F) == kCardbusHeader ? kCardbusCapabilityPointer : kCapabilityPointer) & 0xFC;
  for (size_t step = 0; step < kMaxCapabilities && pointer != 0; step++) {
    uint8_t found = U8(pointer);
    // An absent function reads as all ones, so an ID of 0xFF ends the walk. This test comes before
    // the match, so asking for 0xFF yields 0 too.
    if (found == 0xFF) {
      return 0;
    }
    if (found == id) {
      return pointer;
    }
    pointer = U8(pointer + 1) & 0xFC;
  }
  return 0;
}

std::optional<uint8_t> ConfigView::PortType() const {
  size_t cap = Capability(kCapabilityPciExpress);
  return cap == 0 ? std::nullopt : std::optional<uint8_t>((U16(cap + kPcieCapabilities) >> 4) & 0xF);
}

bool ConfigView::HotPlug() const {
  size_t cap = Capability(kCapabilityPciExpress);
  return cap != 0 && (U8(cap + kPcieSlotCapabilities) & 0x40) != 0;
}

std::optional<uint16_t> ConfigView::PhysicalSlot() const {
  size_t cap = Capability(kCapabilityPciExpress);
  // The shift leaves 13 bits, so the value fits the 16-bit result.
  return cap == 0 ? std::nullopt : std::optional<uint16_t>(U32(cap + kPcieSlotCapabilities) >> 19);
}

std::optional<size_t> ConfigView::SlotCapabilitiesOffset() const {
  size_t cap = Capability(kCapabilityPciExpress);
  return cap == 0 ? std::nullopt : std::optional<size_t>(cap + kPcieSlotCapabilities);
}

std::optional<uint8_t> ConfigView::MaxPayload() const {
  size_t cap = Capability(kCapabilityPciExpress);
  return cap == 0 ? std::nullopt : std::optional<uint8_t>((U8(cap + kPcieDeviceControl) >> 5) & 0x7);
}

std::optional<uint8_t> ConfigView::MaxLinkSpeed() const {
  size_t cap = Capability(kCapabilityPciExpress);
  return cap == 0 ? std::nullopt : std::optional<uint8_t>(U8(cap + kPcieLinkCapabilities) & 0xF);
}

std::optional<uint16_t> ConfigView::SubsystemVendor() const {
  size_t cap = Capability(kCapabilitySubsystemVendor);
  return cap == 0 ? std::nullopt : std::optional<uint16_t>(U16(cap + kSubsystemVendorId));
}

uint32_t PayloadBytes(uint8_t encoding) { return 128u << encoding; }

uint16_t ComposePhysicalSlot(uint8_t bay, uint8_t slot) {
  // Bay 5 slot 3 gives 0x03 | 0x20 | 0x80 | 0x100 = 0x1A3. Higher bits are dropped, so bay 8 packs
  // like bay 0.
  return static_cast<uint16_t>((slot & 0x1F) | (bay & 3) << 5 | 0x80 | ((bay >> 2) & 1) << 8);
}

std::string BaySlotOf(uint16_t physicalSlot) {
  // Reverses ComposePhysicalSlot: 0x1A3 gives 1 | 4 = bay 5, and its low five bits slot 3. Bit 7
  // is ignored, not checked.
  unsigned bay = ((physicalSlot >> 5) & 3) | ((physicalSlot >> 8) & 1) << 2;
  return "bay " + std::to_string(bay) + " slot " + std::to_string(physicalSlot & 0x1F);
}

}  // namespace sim
