// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// PciSegmentLib, PciExpressLib and IoLib's memory-mapped accessors as the
// image sees them: all three reach the same configuration space, the last
// through the window at OSKAN_PCI_EXPRESS_BASE_ADDRESS (segment 0).
#include <cstdio>

#include "HostPlatform.h"

namespace host {
namespace {

// Routes the library-style configuration accessors to the platform. PciSegment calls use their
// address as given, PciExpress calls first drop everything above the 256 MiB of segment 0, and
// Mmio calls must fall inside the window and have its base subtracted. All of them then meet in
// SegmentRead or SegmentWrite, which decode the address and call ConfigRead or ConfigWrite. A
// HostPlatform must be current before any accessor is used.
constexpr uint64_t kEcamBase = OSKAN_PCI_EXPRESS_BASE_ADDRESS;
constexpr uint64_t kEcamSize = 256ULL << 20;  // 256 buses of 1 MiB
// Keeps the low 28 bits: 0x100219044 becomes 0x219044, which decodes to the same function and
// offset in segment 0.
constexpr uint64_t kSegmentZeroMask = kEcamSize - 1;

// A failed access reads all ones, as the root complex answers one.
uint32_t SegmentRead(uint64_t address, uint8_t width) {
  HostPlatform& platform = HostPlatform::Current();
  ConfigAddress decoded = DecodeSegmentAddress(address);
  if (platform.Intercept(PlatformCall::EcamRead, {.address = &decoded, .offset = decoded.offset}) != nullptr) {
    // An injected failure skips ConfigRead, which would have counted the access, so it is counted
    // here.
    ++platform.GetTrace().counters.configReads;
    return AllOnes(width);
  }
  return platform.ConfigRead(decoded, width);
}

// Writes have no fault check here, unlike reads. The false marks the trace record as not made
// through PCI I/O.
uint32_t SegmentWrite(uint64_t address, uint8_t width, uint32_t value) {
  return HostPlatform::Current().ConfigWrite(DecodeSegmentAddress(address), width, value, false);
}

bool InEcamWindow(uint64_t address, uint8_t width) {
  // The whole access must fit: the last 4-byte access starts at kEcamBase + 0x0FFFFFFC, and a
  // 2-byte one at the window's last byte is refused.
  return address >= kEcamBase && address + width <= kEcamBase + kEcamSize;
}

void OutsideWindow(const char* access, uint64_t address) {
  // The longest text is 63 characters, with "write" and 16 hex digits, so it fits with its NUL.
  char text[80];
  std::snprintf(text, sizeof(text), "MMIO %s outside the configuration window: 0x%llx", access,
                static_cast<unsigned long long>(address));
  HostPlatform::Current().Error(text);
}

uint32_t MmioRead(uint64_t address, uint8_t width) {
  if (!InEcamWindow(address, width)) {
    OutsideWindow("read", address);
    return AllOnes(width);
  }
  // The difference is below 2^28, so the segment bits are 0 and the access decodes to segment 0.
  return SegmentRead(address - kEcamBase, width);
}

uint32_t MmioWrite(uint64_t address, uint8_t width, uint32_t value) {
  if (!InEcamWindow(address, width)) {
    OutsideWindow("write", address);
    // The access is reported as an error and changes no register, yet the caller gets its value
    // back as from a normal write.
    return value;
  }
  return SegmentWrite(address - kEcamBase, width, value);
}

}  // namespace
}  // namespace host

using host::MmioRead;
using host::MmioWrite;
using host::SegmentRead;
using host::SegmentWrite;
using host::kSegmentZeroMask;

UINT8 PciSegmentRead8(IN UINT64 Address) { return static_cast<UINT8>(SegmentRead(Address, 1)); }
UINT16 PciSegmentRead16(IN UINT64 Address) { return static_cast<UINT16>(SegmentRead(Address, 2)); }
UINT32 PciSegmentRead32(IN UINT64 Address) { return SegmentRead(Address, 4); }
UINT8 PciSegmentWrite8(IN UINT64 Address, IN UINT8 Value) { return static_cast<UINT8>(SegmentWrite(Address, 1, Value)); }
UINT16 PciSegmentWrite16(IN UINT64 Address, IN UINT16 Value) {
  return static_cast<UINT16>(SegmentWrite(Address, 2, Value));
}
UINT32 PciSegmentWrite32(IN UINT64 Address, IN UINT32 Value) { return SegmentWrite(Address, 4, Value); }

// Address is an offset from the window's base, and bits above the window are dropped without an
// error.
UINT8 PciExpressRead8(IN UINTN Address) { return static_cast<UINT8>(SegmentRead(Address & kSegmentZeroMask, 1)); }
UINT16 PciExpressRead16(IN UINTN Address) { return static_cast<UINT16>(SegmentRead(Address & kSegmentZeroMask, 2)); }
UINT32 PciExpressRead32(IN UINTN Address) { return SegmentRead(Address & kSegmentZeroMask, 4); }
UINT8 PciExpressWrite8(IN UINTN Address, IN UINT8 Value) {
  return static_cast<UINT8>(SegmentWrite(Address & kSegmentZeroMask, 1, Value));
}
UINT16 PciExpressWrite16(IN UINTN Address, IN UINT16 Value) {
  return static_cast<UINT16>(SegmentWrite(Address & kSegmentZeroMask, 2, Value));
}
UINT32 PciExpressWrite32(IN UINTN Address, IN UINT32 Value) {
  return SegmentWrite(Address & kSegmentZeroMask, 4, Value);
}

// Address is absolute here, base included; outside the window the read gives all ones and records
// an error.
UINT8 MmioRead8(IN UINTN Address) { return static_cast<UINT8>(MmioRead(Address, 1)); }
UINT16 MmioRead16(IN UINTN Address) { return static_cast<UINT16>(MmioRead(Address, 2)); }
UINT32 MmioRead32(IN UINTN Address) { return MmioRead(Address, 4); }
UINT8 MmioWrite8(IN UINTN Address, IN UINT8 Value) { return static_cast<UINT8>(MmioWrite(Address, 1, Value)); }
UINT16 MmioWrite16(IN UINTN Address, IN UINT16 Value) { return static_cast<UINT16>(MmioWrite(Address, 2, Value)); }
UINT32 MmioWrite32(IN UINTN Address, IN UINT32 Value) { return MmioWrite(Address, 4, Value); }
