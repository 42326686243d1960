// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// PCI configuration space: per-function bytes with write masks, segment
// address decoding, and the accesses the image makes through either path
// (PCI I/O or the memory-mapped window), counted and traced.
#include <algorithm>
#include <cstdio>

#include "HostPlatform.h"

namespace host {
namespace {

// Holds each simulated function's configuration bytes and answers reads and writes by location. An
// access arrives as a ConfigAddress, often unpacked by DecodeSegmentAddress; ConfigRead and
// ConfigWrite count it, look the location up with PciSpace::Find and pass the index found to
// PciSpace::Read or Write. Those two do no bounds checks, so the platform methods compare offset
// and width with the space's size first. A missing function answers all ones instead of an error.
uint64_t LocationKey(uint16_t segment, uint8_t bus, uint8_t device, uint8_t function) {
  // Device 3, function 1 on bus 2 of segment 0 gives 0x200 | 0x18 | 1 = 0x219. Keys are unique
  // only while device stays below 32 and function below 8; larger values would run into the
  // neighbouring fields.
  return (uint64_t{segment} << 16) | (uint64_t{bus} << 8) | (uint64_t{device} << 3) | function;
}

std::string LocationText(const ConfigAddress& address) {
  char text[16];
  std::snprintf(text, sizeof(text), "%04x:%02x:%02x.%x", address.segment, address.bus, address.device,
                address.function);
  return text;
}

}  // namespace

// 0x100219044 unpacks to segment 1, bus 2, device 3, function 1, offset 0x044. Bits 28 to 31 and
// those above 47 are ignored.
ConfigAddress DecodeSegmentAddress(uint64_t address) {
  ConfigAddress decoded;
  decoded.segment = static_cast<uint16_t>((address >> 32) & 0xFFFF);
  decoded.bus = static_cast<uint8_t>((address >> 20) & 0xFF);
  decoded.device = static_cast<uint8_t>((address >> 15) & 0x1F);
  decoded.function = static_cast<uint8_t>((address >> 12) & 0x07);
  decoded.offset = static_cast<uint16_t>(address & 0xFFF);
  return decoded;
}

PciSpace::PciSpace(const std::vector<PciFunction>& functions) : functions_(functions) {
  config_.reserve(functions_.size());
  byLocation_.reserve(functions_.size());
  for (size_t i = 0; i < functions_.size(); ++i) {
    const PciFunction& f = functions_[i];
    // Writes change this copy; index i must keep meaning the same function in config_ and
    // functions_.
    config_.push_back(f.config);
    byLocation_.emplace_back(LocationKey(f.segment, f.bus, f.device, f.function), i);
  }
  // By location, and of two functions at one location the first.
  std::sort(byLocation_.begin(), byLocation_.end());
  // The pairs sort by key and then by index, so the lowest index survives. A later duplicate keeps
  // its bytes, but Find does not return it.
  byLocation_.erase(std::unique(byLocation_.begin(), byLocation_.end(),
                                [](const auto& a, const auto& b) { return a.first == b.first; }),
                    byLocation_.end());
}

std::optional<size_t> PciSpace::Find(uint16_t segment, uint8_t bus, uint8_t device, uint8_t function) const {
  uint64_t key = LocationKey(segment, bus, device, function);
  // Index 0 makes the probe sort no later than a stored pair with the same key, so lower_bound
  // lands on the match if there is one.
  auto it = std::lower_bound(byLocation_.begin(), byLocation_.end(), std::make_pair(key, size_t{0}));
  if (it == byLocation_.end() || it->first != key) {
    return std::nullopt;
  }
  return it->second;
}

uint32_t PciSpace::Read(size_t index, uint32_t offset, uint8_t width) const {
  const auto& config = config_[index];
  uint32_t value = 0;
  for (uint8_t i = 0; i < width; ++i) {
    // Little-endian: bytes 34 12 read with width 2 give 0x1234.
    value |= uint32_t{config[offset + i]} << (8 * i);
  }
  return value;
}

uint32_t PciSpace::Write(size_t index, uint32_t offset, uint8_t width, uint32_t value) {
  auto& config = config_[index];
  const auto& mask = functions_[index].writeMask;
  for (uint8_t i = 0; i < width; ++i) {
    uint8_t byte = static_cast<uint8_t>(value >> (8 * i));
    // Mask bits that are 1 take the new value and the rest keep the old: old 0xF0, mask 0x0F and
    // new 0x3C leave 0xFC.
    config[offset + i] = static_cast<uint8_t>((config[offset + i] & ~mask[offset + i]) | (byte & mask[offset + i]));
  }
  return Read(index, offset, width);
}

uint32_t HostPlatform::ConfigRead(const ConfigAddress& address, uint8_t width) {
  ++trace_.counters.configReads;
  std::optional<size_t> index = pci_.Find(address.segment, address.bus, address.device, address.function);
  if (!index.has_value() || address.offset + width > kConfigSpaceSize) {
    return AllOnes(width);
  }
  return pci_.Read(*index, address.offset, width);
}

uint32_t HostPlatform::ConfigWrite(const ConfigAddress& address, uint8_t width, uint32_t value, bool viaPciIo) {
  ++trace_.counters.configWrites;
  value &= AllOnes(width);
  std::optional<size_t> index = pci_.Find(address.segment, address.bus, address.device, address.function);
  // The qualifier is needed because inside this method the plain name ConfigWrite means the
  // method, not the trace record.
  host::ConfigWrite record;
  record.offset = address.offset;
  record.width = width;
  record.value = value;
  record.viaPciIo = viaPciIo;
  record.step = step_;
  if (index.has_value() && address.offset + width <= kConfigSpaceSize) {
    record.port = pci_.Function(*index).name;
    // Must be read before the write on the next line; before and after then show which bits the
    // write mask let through.
    record.before = pci_.Read(*index, address.offset, width);
    record.after = pci_.Write(*index, address.offset, width, value);
  } else {
    // No function there: the write goes nowhere and the location reads all ones.
    record.port = LocationText(address);
    record.before = AllOnes(width);
    record.after = AllOnes(width);
  }
  trace_.configWrites.push_back(record);
  // Returns the value asked for, cut to the width, not what the register kept; that is in
  // record.after.
  return value;
}

}  // namespace host
