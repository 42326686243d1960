// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The platform's port tables: a direct-connect and a switch table, each with
// a count of up to 287 entries cycling through up to 16 records given in the
// input, and device paths that are a live port's, NULL, a port's with
// another host-bridge HID, or nodes made up from the bytes (some with a
// length field below the node header's size, always followed by an end node).
#include "Families.h"

namespace fuzz {
namespace {

enum PathKind : uint8_t { kPortPath, kNullPath, kMadePath, kOtherHid };

constexpr size_t kMaxRecords = 16;
constexpr size_t kMaxNodes = 8;
constexpr uint8_t kNoPortInfo = 0xFF;
constexpr uint8_t kDirectPresent = 0x01;
constexpr uint8_t kSwitchPresent = 0x02;
constexpr uint8_t kBogusLength = 0x80;  // node flag: its length field is 0..3
constexpr uint8_t kLongCount = 0xF0;
constexpr uint8_t kShortCountMask = 0x1F;
constexpr uint16_t kLongCountBase = kShortCountMask + 1;

const Bytes kEndNode = {0x7F, 0xFF, 0x04, 0x00};

Bytes MadePath(Input& input) {
  Bytes path;
  size_t nodes = input.U8() % (kMaxNodes + 1);
  for (size_t n = 0; n < nodes; ++n) {
    uint8_t type = input.U8();
    uint8_t subType = input.U8();
    uint8_t flags = input.U8();
    Bytes payload = input.Take(flags & 0x1F);
    uint16_t length = static_cast<uint16_t>(4 + payload.size());
    if ((flags & kBogusLength) != 0) {
      length = flags & 0x03;
    }
    path.insert(path.end(), {type, subType, static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8)});
    path.insert(path.end(), payload.begin(), payload.end());
  }
  path.insert(path.end(), kEndNode.begin(), kEndNode.end());
  return path;
}

host::DirectPortEntry DirectRecord(Input& input, const host::Scenario& scenario) {
  host::DirectPortEntry entry;
  entry.locationType = input.U32();
  entry.bay = input.U8();
  entry.slot = input.U8();
  uint8_t kind = input.U8() % 4;
  const host::PciFunction& function = scenario.functions[input.U8() % scenario.functions.size()];
  switch (kind) {
    case kPortPath:
      entry.devicePath = function.devicePath;
      break;
    case kNullPath:
      entry.devicePath.reset();
      break;
    case kMadePath:
      entry.devicePath = MadePath(input);
      break;
    default: {
      // The first node is the host bridge's ACPI node: its HID follows the header.
      Bytes path = function.devicePath;
      uint32_t hid = input.U32();
      for (int k = 0; k < 4 && 4 + k < static_cast<int>(path.size()); ++k) {
        path[4 + k] = static_cast<uint8_t>(hid >> (8 * k));
      }
      entry.devicePath = path;
      break;
    }
  }
  return entry;
}

host::SwitchPortEntry SwitchRecord(Input& input) {
  host::SwitchPortEntry entry;
  entry.locationId = input.U32();
  entry.index = input.U8();
  entry.rootPortSegment = input.U8();
  entry.rootPortBus = input.U8();
  entry.rootPortDevice = input.U8();
  entry.rootPortFunction = input.U8();
  entry.bay = input.U8();
  entry.slot = input.U8();
  return entry;
}

// Tables are mostly short: a count byte below 0xF0 is a count of 0 to 31
// (its low five bits); one from 0xF0 on is followed by a byte b for a count
// of 32 + b, up to 287, past the map's 50 drive ports and the 8-bit boundary
// at 255. Every entry costs the walks a device-path text and searches over
// the handles, some 10 us under the sanitizers: a table of 0xFFFF entries
// took seconds, and inputs of a few hundred entries, once in the corpus, kept
// the harness well under a thousand inputs a second. The walks' end at a
// count of 0xFFFF is MapDirectWalkTest's.
uint16_t Count(Input& input) {
  uint8_t first = input.U8();
  return first >= kLongCount ? static_cast<uint16_t>(kLongCountBase + input.U8()) : first & kShortCountMask;
}

template <typename Record, typename Read>
std::vector<Record> Table(Input& input, Read read) {
  uint16_t count = Count(input);
  size_t given = 1 + input.U8() % kMaxRecords;
  std::vector<Record> records;
  for (size_t i = 0; i < given; ++i) {
    records.push_back(read());
  }
  std::vector<Record> table;
  table.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    table.push_back(records[i % given]);
  }
  return table;
}

void Build(Input& input, host::Scenario& scenario) {
  uint8_t portInfo = input.U8();
  if (portInfo == kNoPortInfo) {
    scenario.dpiNvme->portInfo.reset();
  } else {
    scenario.dpiNvme->portInfo = portInfo;
  }
  uint8_t present = input.U8();
  host::DpiPci2 tables;
  if ((present & kDirectPresent) != 0) {
    tables.direct = Table<host::DirectPortEntry>(input, [&] { return DirectRecord(input, scenario); });
  }
  if ((present & kSwitchPresent) != 0) {
    tables.switchEntries = Table<host::SwitchPortEntry>(input, [&] { return SwitchRecord(input); });
  }
  scenario.dpiPci2 = tables;
}

// Seeds are boards' tables, far shorter than the longest count.
Output& PutCount(Output& out, size_t count) {
  return count < kLongCountBase ? out.U8(static_cast<uint8_t>(count))
                                : out.U8(kLongCount).U8(static_cast<uint8_t>(count - kLongCountBase));
}

// A board's tables as they stand: every entry given once, paths by port.
std::vector<Bytes> Seeds(const std::vector<host::Scenario>& boards) {
  std::vector<Bytes> seeds;
  for (const host::Scenario& board : boards) {
    if (!board.dpiPci2.has_value()) {
      continue;
    }
    Output out;
    uint8_t portInfo = board.dpiNvme.has_value() && board.dpiNvme->portInfo.has_value() ? *board.dpiNvme->portInfo
                                                                                         : kNoPortInfo;
    out.U8(portInfo);
    const auto& direct = board.dpiPci2->direct;
    const auto& switches = board.dpiPci2->switchEntries;
    out.U8((direct.has_value() && !direct->empty() ? kDirectPresent : 0) |
           (switches.has_value() && !switches->empty() ? kSwitchPresent : 0));
    if (direct.has_value() && !direct->empty()) {
      PutCount(out, direct->size()).U8(static_cast<uint8_t>(direct->size() - 1));
      for (const host::DirectPortEntry& entry : *direct) {
        uint8_t port = 0;
        for (size_t i = 0; i < board.functions.size(); ++i) {
          if (entry.devicePath.has_value() && board.functions[i].devicePath == *entry.devicePath) {
            port = static_cast<uint8_t>(i);
          }
        }
        out.U32(entry.locationType).U8(entry.bay).U8(entry.slot);
        out.U8(entry.devicePath.has_value() ? kPortPath : kNullPath).U8(port);
      }
    }
    if (switches.has_value() && !switches->empty()) {
      PutCount(out, switches->size()).U8(static_cast<uint8_t>(switches->size() - 1));
      for (const host::SwitchPortEntry& entry : *switches) {
        out.U32(entry.locationId).U8(entry.index).U8(entry.rootPortSegment).U8(entry.rootPortBus);
        out.U8(entry.rootPortDevice).U8(entry.rootPortFunction).U8(entry.bay).U8(entry.slot);
      }
    }
    seeds.push_back(out.Get());
  }
  return seeds;
}

}  // namespace

const Family& DpiPci2Family() {
  static const Family family{"dpi-pci2", Build, {}, Seeds};
  return family;
}

}  // namespace fuzz
