// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Backplane CPLD contents: one backplane payload per listed backplane, its
// directory entry, and raw bytes over them.
#include "ScenarioCpld.h"

#include <algorithm>

namespace host::scenario {

namespace {

constexpr uint32_t kDirectory = 0x1A10;          // 64 entries of 2 bytes, little-endian
constexpr uint32_t kDirectoryEntries = 64;
constexpr uint32_t kPayloadArea = 0x1C00;
// All 64 payloads together take 0x1000 bytes, from 0x1C00 up to 0x2C00.
constexpr uint32_t kPayloadStride = 0x40;        // payload i at the area + 0x40 * i
constexpr uint32_t kPayloadTypeOffset = 2;
constexpr uint8_t kBackplanePayloadType = 0x2A;
constexpr uint32_t kOemBlockPositionOffset = 3;  // in units of 8 bytes, block at P + 8 * n + 1
constexpr uint8_t kOemBlockPosition = 1;
constexpr uint32_t kBpIdHighOffset = 5;          // bits 1:0 are BP ID bits 9:8
constexpr uint32_t kBpIdLowOffset = 6;
constexpr uint32_t kMaxBpId = 0x3FF;
constexpr uint8_t kBayDescriptorType = 2;
constexpr uint8_t kBayDescriptorLength = 3;
constexpr uint32_t kOemBlockHeader = 2;          // Len and the descriptor count
// Bays that fit in one payload slot after the block's start.
constexpr uint32_t kMaxBays = (kPayloadStride - (8 * kOemBlockPosition + 1) - kOemBlockHeader) / kBayDescriptorLength;

}  // namespace

// Builds the whole register image: 0xFF everywhere, a zeroed directory, then the listed
// backplanes, then raw bytes. Bytes of a payload that are not set below stay 0xFF.
std::vector<uint8_t> LoadCpld(const Value& value) {
  Object keys(value, {"backplanes", "bytes"});
  std::vector<uint8_t> cpld(kCpldRegisterCount, 0xFF);
  std::fill_n(cpld.begin() + kDirectory, 2 * kDirectoryEntries, 0);
  if (auto backplanes = keys.Find("backplanes")) {
    std::vector<Value> items = backplanes->Items();
    if (items.size() > kDirectoryEntries) {
      backplanes->Fail("expected at most " + std::to_string(kDirectoryEntries) + " backplanes, got " +
                       std::to_string(items.size()));
    }
    for (size_t i = 0; i < items.size(); i++) {
      Object backplane(items[i], {"bpId", "bays"});
      uint32_t bpId = static_cast<uint32_t>(backplane.Require("bpId").Number(0, kMaxBpId));
      Value baysValue = backplane.Require("bays");
      std::vector<Value> bays = baysValue.Items();
      // The limit works out as (64 - 9 - 2) / 3 = 17 bays. An 18th would end 65 bytes into the
      // payload and spill into the next backplane's slot.
      if (bays.size() > kMaxBays) {
        baysValue.Fail("expected at most " + std::to_string(kMaxBays) + " bays, got " + std::to_string(bays.size()));
      }
      uint32_t offset = kPayloadStride * static_cast<uint32_t>(i);
      // The entry holds the offset from the payload area, not a full address. For i = 5 that is
      // 0x140, stored as 0x40, 0x01.
      cpld[kDirectory + 2 * i] = static_cast<uint8_t>(offset);
      cpld[kDirectory + 2 * i + 1] = static_cast<uint8_t>(offset >> 8);
      uint32_t payload = kPayloadArea + offset;
      cpld[payload + kPayloadTypeOffset] = kBackplanePayloadType;
      cpld[payload + kOemBlockPositionOffset] = kOemBlockPosition;
      // A bpId of 0x2A5 is split into 0x02 here and 0xA5 in the next register.
      cpld[payload + kBpIdHighOffset] = static_cast<uint8_t>(bpId >> 8);
      cpld[payload + kBpIdLowOffset] = static_cast<uint8_t>(bpId);
      // With a position of 1 the block starts 9 bytes into the payload, just past the ID
      // registers.
      uint32_t block = payload + 8 * kOemBlockPosition + 1;
      // The length counts the two header bytes as well, so two bays give 2 + 3 * 2 = 8.
      cpld[block] = static_cast<uint8_t>(kOemBlockHeader + kBayDescriptorLength * bays.size());
      cpld[block + 1] = static_cast<uint8_t>(bays.size());
      for (size_t b = 0; b < bays.size(); b++) {
        uint32_t descriptor = block + kOemBlockHeader + kBayDescriptorLength * static_cast<uint32_t>(b);
        cpld[descriptor] = kBayDescriptorType;
        cpld[descriptor + 1] = kBayDescriptorLength;
        cpld[descriptor + 2] = bays[b].Unsigned<uint8_t>();
      }
    }
  }
  // Applied last, so a scenario can override any register, including the directory and payloads
  // built above.
  if (auto bytes = keys.Find("bytes")) {
    WriteBytesAt(*bytes, cpld.data(), cpld.size());
  }
  return cpld;
}

}  // namespace host::scenario
