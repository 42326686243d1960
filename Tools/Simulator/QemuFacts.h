// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// What the QEMU board is, in one place: the q35 machine as QEMU 7.2 emulates
// it and as OVMF leaves it after PCI enumeration, and the QEMU build of the
// firmware. The translation of a scenario into a QEMU board, the refusals,
// --adapt and the comparison all read these facts; a QEMU run checks them
// against the configuration space the firmware saw.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "HostScenario.h"

namespace sim::qemu {

// The QEMU build's PcdPlatformPciVendorId, as Tools/Edk2/QemuBoard.dsc.inc
// sets it: QEMU's switch ports carry subsystem vendor 0. The simulator runs a
// board for comparison on a second driver image built with this value.
constexpr uint16_t kPlatformPciVendorId = OSKAN_QEMU_PLATFORM_PCI_VENDOR_ID;

// OVMF's ECAM window on q35 is OVMF's own PcdPciExpressBaseAddress, which
// QemuBoard.dsc.inc leaves alone; the driver reaches ECAM only through
// PciSegmentLib and PciExpressLib, so neither run's trace shows the base.

// The q35 machine's own functions on bus 0: the host bridge at device 0 and
// the ICH9 LPC, SATA and SMBus functions at device 0x1f. No scenario
// function may sit there, and their PCI I/O handles are not the scenario's.
constexpr uint8_t kHostBridgeDevice = 0x00;
constexpr uint8_t kChipsetDevice = 0x1F;

// Every OVMF root bridge is a PNP0A03 device whose UID is its root bus, and
// q35 has one segment.
constexpr uint32_t kRootBridgeHid = 0x0A0341D0;
constexpr uint16_t kSegment = 0;

// The backplane CPLD's ports: nothing answers there in QEMU, every read is 0xFF.
constexpr uint16_t kCpldFirstPort = 0x900;
constexpr uint16_t kCpldLastPort = 0x904;

// Two registers the driver writes are read-only in QEMU's ports: Slot
// Capabilities (a Physical Slot Number write shows in QEMU's trace, not in a
// read-back) and the Max_Payload_Size field of Device Control (QEMU's ports
// support 128-byte payloads only, and their Device Control takes writes to
// the error-reporting enables alone).
constexpr bool kSlotCapabilitiesReadOnly = true;
constexpr bool kMaxPayloadReadOnly = true;

// The QEMU devices a scenario function can become.
enum class Model { RootPort, UpstreamPort, DownstreamPort, Nvme };

struct Capability {
  uint8_t offset;
  uint8_t id;
};

struct DeviceModel {
  Model model;
  const char* qemuType;  // the -device name
  const char* what;      // for messages: "root port"
  uint16_t vendorId;
  uint16_t deviceId;
  std::array<uint8_t, 3> classCode;  // programming interface, sub-class, base class
  uint8_t headerType;
  std::vector<Capability> capabilities;  // in list order, from register 0x34
  uint8_t pcieCapability;                // offset of the PCI Express capability
  uint16_t pcieCapabilities;             // its capabilities register
  uint8_t ssvidCapability;               // 0: none
  uint16_t ssvid;
  uint16_t ssid;
  uint32_t linkCapabilities;       // as QEMU fills it (a root port's speed and width can be set)
  uint32_t slotCapabilities;       // bits that every slot of the model has
  uint32_t slotHotPlugBits;        // what hot-plug adds
  uint16_t deviceControl;          // as OVMF leaves it
};

const DeviceModel& ModelOf(Model model);

// A pcie-root-port's x-speed value for a Max Link Speed code, and whether
// x-width takes a width; other codes and widths it cannot present.
std::optional<std::string> RootPortSpeed(uint8_t code);
bool RootPortWidth(uint8_t width);

// What a function's configuration space holds in QEMU: the model's
// registers, the bus numbers OVMF gives a bridge, and the slot and link
// facts a QEMU device property sets.
struct Registers {
  uint8_t primaryBus = 0;
  uint8_t secondaryBus = 0;
  uint8_t subordinateBus = 0;
  bool hotPlug = false;
  uint16_t physicalSlot = 0;
  uint8_t linkSpeed = 0;  // root ports only
  uint8_t linkWidth = 0;  // root ports only
};

std::array<uint8_t, host::kConfigSpaceSize> ConfigSpace(const DeviceModel& model, const Registers& registers);

// The same bytes as the rows of an lspci -xxx dump, the rows that are all
// zero left out (a scenario's configDump).
std::string DumpText(const std::array<uint8_t, host::kConfigSpaceSize>& config);

}  // namespace sim::qemu
