// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The OEM storage-mapping messages (NetFn 0x30, command 0xD5) decoded: Set
// Drive Slot Bus Map (0x54), Set Drive Map Query (0x35) and Get System
// Storage Mapping (0x37).
#include <cstdio>
#include <functional>

#include "Decode.h"

namespace sim {

namespace {

constexpr uint8_t kNetFnOemStorage = 0x30;
constexpr uint8_t kCommandStorageMapping = 0xD5;
constexpr uint8_t kSubSlotBusMap = 0x54;
constexpr uint8_t kSubDriveMapQuery = 0x35;
constexpr uint8_t kSubGetStorageMapping = 0x37;
// This offset and those down to kElements index the request data, which does not include the NetFn
// and command, since callers pass those separately.
constexpr size_t kSubCommand = 1;
constexpr size_t kPayload = 6;          // after the 6-byte header
constexpr size_t kSelector = 8;         // bay (0x54) or connector byte (0x35)
// Element k takes bytes 9 + 2k and 10 + 2k, so the 24 elements of a slot bus map end at byte 56
// and the 12 of a query at byte 32.
constexpr size_t kElements = 9;         // first two-byte element
constexpr size_t kSlotBusElements = 24;
constexpr size_t kQueryElements = 12;
// These two index the response, not the request.
constexpr size_t kAnsweredBay = 7;
constexpr size_t kAnsweredSlot = 8;

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof(text), "0x%02X", value);
  return text;
}

// Reads a byte past the end as 0, so a truncated message still decodes: its lacking elements look
// empty instead of being read out of bounds.
uint8_t At(const host::Bytes& bytes, size_t offset) { return offset < bytes.size() ? bytes[offset] : 0; }

// The filled two-byte elements of a message, each as describe(first, second)
// writes it, and how many there are; an element of two zero bytes is empty.
struct Elements {
  std::string text;
  size_t filled = 0;
};

// Looks at all count positions and does not stop at an empty one, so gaps are allowed but do not
// show in the text. One nonzero byte is enough to fill an element: 00 80 counts. The two bytes go
// to describe in message order, and their meaning differs between the sub-commands.
Elements FilledElements(const host::Bytes& request, size_t count,
                        const std::function<std::string(uint8_t, uint8_t)>& describe) {
  Elements out;
  for (size_t k = 0; k < count; k++) {
    uint8_t first = At(request, kElements + 2 * k);
    uint8_t second = At(request, kElements + 2 * k + 1);
    if (first != 0 || second != 0) {
      out.filled++;
      out.text += (out.text.empty() ? "" : ", ") + describe(first, second);
    }
  }
  if (out.text.empty()) {
    out.text = "no elements";
  }
  return out;
}

std::string Drives(size_t count) { return std::to_string(count) + (count == 1 ? " drive" : " drives"); }

// The second byte of an element holds the slot in its low seven bits and the valid flag in the top
// bit: 0x83 reads as slot 3, valid. The drive count includes filled elements that are not valid.
std::vector<std::string> SlotBusMap(const host::Bytes& request) {
  Elements e = FilledElements(request, kSlotBusElements, [](uint8_t bus, uint8_t slotValid) {
    return "(bus " + Hex(bus) + ", slot " + std::to_string(slotValid & 0x7F) +
           ((slotValid & 0x80) != 0 ? ", valid)" : ", not valid)");
  });
  // The payload size is little-endian, low byte at offset 6. The shift binds tighter than the or,
  // so bytes 33 00 give 51.
  return {"0x54 Set Drive Slot Bus Map: bay " + std::to_string(At(request, kSelector)) + ", " + Drives(e.filled) +
              ", payload size " + std::to_string(At(request, kPayload) | At(request, kPayload + 1) << 8),
          "  " + e.text};
}

// Here the elements have the valid byte first and the bus second, the reverse of SlotBusMap. The
// connector byte splits into a number in the low seven bits and a type in the top bit: 0x81 is
// connector 1, type 1.
std::vector<std::string> DriveMapQuery(const host::Bytes& request) {
  uint8_t connector = At(request, kSelector);
  Elements e = FilledElements(request, kQueryElements, [](uint8_t valid, uint8_t bus) {
    return "(valid " + std::to_string(valid) + ", bus " + Hex(bus) + ")";
  });
  return {"0x35 Set Drive Map Query: connector " + std::to_string(connector & 0x7F) + ", type " +
              std::to_string(connector >> 7) + ", " + Drives(e.filled),
          "  " + e.text};
}

// Leaves the length checks to AnswerOf, so "no answer" also covers a response too short to hold
// both the bay and the slot.
std::vector<std::string> GetStorageMapping(const host::Bytes& request, const host::Bytes& response) {
  std::optional<StorageMappingAnswer> answer = AnswerOf(kNetFnOemStorage, kCommandStorageMapping, request, response);
  return {"0x37 Get System Storage Mapping: asked bus " + Hex(At(request, kPayload)) + ", " +
          (answer ? "answered bay " + std::to_string(answer->bay) + ", slot " + std::to_string(answer->slot) +
                        " (response bytes 7, 8)"
                  : std::string("no answer"))};
}

}  // namespace

// Expects two hex digits per byte with one separator character between, and steps by three without
// looking at the separator: "1A 2B" gives two bytes. A lone digit at the end is dropped, and a
// pair that does not start as a number makes std::stoul throw.
host::Bytes ParseHexText(const std::string& text) {
  host::Bytes bytes;
  for (size_t i = 0; i + 2 <= text.size(); i += 3) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// The size tests stand before the indexing they guard: a request longer than 6 bytes also has its
// sub-command byte, and a response longer than 8 has both answered bytes. Keep that order when
// adding conditions.
std::optional<StorageMappingAnswer> AnswerOf(uint8_t netFn, uint8_t command, const host::Bytes& request,
                                             const host::Bytes& response) {
  if (netFn != kNetFnOemStorage || command != kCommandStorageMapping || request.size() <= kPayload ||
      request[kSubCommand] != kSubGetStorageMapping || response.size() <= kAnsweredSlot) {
    return std::nullopt;
  }
  return StorageMappingAnswer{request[kPayload], response[kAnsweredBay], response[kAnsweredSlot]};
}

// Returns the lines to print, never an empty list. The two Set messages give a second, indented
// line with their elements, while the Get message gives one. Another NetFn, command or
// sub-command, or a request too short to have one, ends at the fallback text.
std::vector<std::string> DecodeIpmi(uint8_t netFn, uint8_t command, const host::Bytes& request,
                                    const host::Bytes& response) {
  if (netFn == kNetFnOemStorage && command == kCommandStorageMapping && request.size() > kSubCommand) {
    switch (request[kSubCommand]) {
      case kSubSlotBusMap:
        return SlotBusMap(request);
      case kSubDriveMapQuery:
        return DriveMapQuery(request);
      case kSubGetStorageMapping:
        return GetStorageMapping(request, response);
      default:
        break;
    }
  }
  return {"not a storage-mapping sub-command"};
}

}  // namespace sim
