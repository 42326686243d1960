// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// In-code scenario pieces for the platform's own tests: functions with a
// recognisable configuration space and a PciRoot/Pci device path.
#pragma once

#include <cstdint>
#include <string>

#include "HostScenario.h"

namespace test {

// Config byte at offset of a function built by MakeFunction: differs between
// functions and between offsets, so a mis-decoded address reads a wrong byte.
inline uint8_t PatternByte(uint8_t seed, uint32_t offset) {
  return static_cast<uint8_t>(seed * 37 + offset * 13 + (offset >> 8));
}

// A function whose config bytes follow PatternByte(seed, ...) and ignore
// every write, with the device path PciRoot(uid)/Pci(device, function).
inline host::PciFunction MakeFunction(const std::string& name, uint16_t segment, uint8_t bus, uint8_t device,
                                      uint8_t function, uint8_t seed) {
  host::PciFunction f;
  f.name = name;
  f.segment = segment;
  f.bus = bus;
  f.device = device;
  f.function = function;
  for (uint32_t i = 0; i < host::kConfigSpaceSize; ++i) {
    f.config[i] = PatternByte(seed, i);
  }
  const uint8_t uid = static_cast<uint8_t>(segment);
  f.devicePath = {0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41, 0x03, 0x0A, uid, 0x00, 0x00, 0x00,  // PciRoot(uid)
                  0x01, 0x01, 0x06, 0x00, function, device,                             // Pci(device, function)
                  0x7F, 0xFF, 0x04, 0x00};                                              // end
  return f;
}

}  // namespace test

#include "HostPlatform.h"

namespace test {

// A platform that is the active one for as long as the object lives, for
// tables of cases that want a fresh board per case.
class ActivePlatform {
 public:
  explicit ActivePlatform(const host::Scenario& scenario) : platform_(scenario), previous_(platform_.Activate()) {}
  ~ActivePlatform() { host::HostPlatform::Restore(previous_); }
  ActivePlatform(const ActivePlatform&) = delete;
  ActivePlatform& operator=(const ActivePlatform&) = delete;

  host::HostPlatform* operator->() { return &platform_; }
  host::HostPlatform& operator*() { return platform_; }

 private:
  host::HostPlatform platform_;
  host::HostPlatform* previous_;
};

}  // namespace test
