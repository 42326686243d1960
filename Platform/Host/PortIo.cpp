// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// x86 port I/O (IoLib's IoRead8 / IoWrite8) with the backplane CPLD behind
// its address-low, address-high and data ports. Every access is recorded in
// order (unless the trace keeps no detail), so a test can check the port
// sequence.
#include "HostPlatform.h"

namespace host {
namespace {

constexpr uint16_t kCpldAddressLowPort = 0x900;
constexpr uint16_t kCpldAddressHighPort = 0x901;
constexpr uint16_t kCpldDataPort = 0x904;
constexpr uint8_t kFloatingBus = 0xFF;  // a port nothing answers

}  // namespace

uint8_t HostPlatform::PortRead(uint16_t port) {
  ++trace_.counters.ioReads;
  uint8_t value = kFloatingBus;
  // A failed LPC cycle reads what the floating bus gives.
  if (Intercept(PlatformCall::IoRead8, {.ioPort = port, .cpldAddress = cpldAddress_}) != nullptr) {
    trace_.ioAccesses.push_back({port, value, false, step_});
    return value;
  }
  switch (port) {
    case kCpldAddressLowPort:
      value = static_cast<uint8_t>(cpldAddress_ & 0xFF);
      break;
    case kCpldAddressHighPort:
      value = static_cast<uint8_t>(cpldAddress_ >> 8);
      break;
    case kCpldDataPort:
      if (cpldAddress_ < scenario_.cpld.size()) {
        value = scenario_.cpld[cpldAddress_];
      }
      break;
    default:
      break;
  }
  if (keepDetail_) {
    trace_.ioAccesses.push_back({port, value, false, step_});
  }
  return value;
}

void HostPlatform::PortWrite(uint16_t port, uint8_t value) {
  ++trace_.counters.ioWrites;
  switch (port) {
    case kCpldAddressLowPort:
      cpldAddress_ = static_cast<uint16_t>((cpldAddress_ & 0xFF00) | value);
      break;
    case kCpldAddressHighPort:
      cpldAddress_ = static_cast<uint16_t>((cpldAddress_ & 0x00FF) | (value << 8));
      break;
    default:
      // The CPLD's registers are read-only from the host; other ports ignore writes.
      break;
  }
  if (keepDetail_) {
    trace_.ioAccesses.push_back({port, value, true, step_});
  }
}

}  // namespace host

UINT8 IoRead8(IN UINTN Port) { return host::HostPlatform::Current().PortRead(static_cast<uint16_t>(Port)); }

UINT8 IoWrite8(IN UINTN Port, IN UINT8 Value) {
  host::HostPlatform::Current().PortWrite(static_cast<uint16_t>(Port), Value);
  return Value;
}
