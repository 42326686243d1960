// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// A CPLD image for backplane tests: directory entries, payload headers and
// OEM blocks placed byte by byte, written out as a scenario's `cpld.bytes`.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace backplane {

// One OEM descriptor: type, length, and for a bay descriptor the bay.
struct Descriptor {
  uint8_t type;
  uint8_t length;
  uint8_t data;
};

// A descriptor naming one bay.
inline Descriptor Bay(uint8_t bay) { return {2, 3, bay}; }

class CpldImage {
 public:
  // Directory entry `index` (0..63) holds `value`.
  void Entry(int index, uint16_t value) {
    Put(0x1A10 + 2 * index, static_cast<uint8_t>(value));
    Put(0x1A11 + 2 * index, static_cast<uint8_t>(value >> 8));
  }

  // A payload at `address` of type `type` and 10-bit `bpId`; `unusedHighBits`
  // lands in bits 7:2 of the BP ID's high byte. Its OEM block follows the
  // 8-byte header (block position 1) and holds `descriptors`.
  void Payload(uint16_t address, uint16_t bpId, const std::vector<Descriptor>& descriptors,
               uint8_t type = 0x2A, uint8_t unusedHighBits = 0) {
    Header(address, bpId, type, unusedHighBits);
    size_t len = 2;
    for (const Descriptor& d : descriptors) len += d.length;
    std::vector<uint8_t> block = {static_cast<uint8_t>(len), static_cast<uint8_t>(descriptors.size())};
    for (const Descriptor& d : descriptors) {
      std::vector<uint8_t> bytes(d.length, 0);
      if (d.length > 0) bytes[0] = d.type;
      if (d.length > 1) bytes[1] = d.length;
      if (d.length > 2) bytes[2] = d.data;
      block.insert(block.end(), bytes.begin(), bytes.end());
    }
    Block(address, block);
  }

  // A payload header whose OEM block is given byte by byte.
  void RawPayload(uint16_t address, uint16_t bpId, const std::vector<uint8_t>& block) {
    Header(address, bpId, 0x2A, 0);
    Block(address, block);
  }

  void Put(uint32_t address, uint8_t value) { bytes_[address] = value; }

  nlohmann::json Json() const {
    nlohmann::json bytes = nlohmann::json::object();
    for (const auto& [address, value] : bytes_) {
      char key[8];
      char text[4];
      std::snprintf(key, sizeof(key), "0x%04X", address);
      std::snprintf(text, sizeof(text), "%02x", value);
      bytes[key] = text;
    }
    return {{"pci", {{"functions", nlohmann::json::array()}}}, {"cpld", {{"bytes", bytes}}}};
  }

 private:
  static constexpr uint8_t kBlockUnits = 1;  // block at P + 8 * 1 + 1

  void Header(uint16_t address, uint16_t bpId, uint8_t type, uint8_t unusedHighBits) {
    Put(address + 2, type);
    Put(address + 3, kBlockUnits);
    Put(address + 5, static_cast<uint8_t>(((bpId >> 8) & 3) | (unusedHighBits & 0xFC)));
    Put(address + 6, static_cast<uint8_t>(bpId));
  }

  void Block(uint16_t address, const std::vector<uint8_t>& block) {
    const uint32_t start = address + 8 * kBlockUnits + 1;
    for (size_t i = 0; i < block.size(); ++i) Put(start + static_cast<uint32_t>(i), block[i]);
  }

  std::map<uint32_t, uint8_t> bytes_;
};

}  // namespace backplane
