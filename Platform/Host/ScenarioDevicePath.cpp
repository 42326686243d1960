// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Device paths of scenario functions, derived from the topology, and the text
// form of paths that the DPI PCI-2 table may give.
#include <algorithm>
#include <cctype>

#include "ScenarioPci.h"

#include "HostUefi.h"

namespace host::scenario {

namespace {

// EISA_PNP_ID packs the product number above the letters PNP, so 0x0A03 becomes 0x0A0341D0, the
// same value HidValue gives for "PNP0A03".
constexpr uint32_t kPciExpressRootHid = EISA_PNP_ID(0x0A08);
constexpr uint32_t kPciRootHid = EISA_PNP_ID(0x0A03);
// The HID follows the node's type, subtype and two length bytes, so this is 4. OverrideFirstHid
// patches the path at this offset.
constexpr size_t kAcpiHidOffset = OFFSET_OF(ACPI_HID_DEVICE_PATH, HID);

// Writes the low byte first whatever the host's byte order, as device path nodes require:
// 0x0A0341D0 becomes D0 41 03 0A.
void Append32(Bytes& path, uint32_t value) {
  for (int i = 0; i < 4; i++) {
    path.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
}

// The four header bytes are type, subtype and a 16-bit length, low byte first. With HID and UID
// the node comes to 12 bytes, so the high length byte is 0.
void AppendAcpi(Bytes& path, uint32_t hid, uint32_t uid) {
  path.insert(path.end(), {ACPI_DEVICE_PATH, ACPI_DP, sizeof(ACPI_HID_DEVICE_PATH), 0});
  Append32(path, hid);
  Append32(path, uid);
}

// A PCI node stores the function before the device, the reverse of the parameter order here and of
// the text form Pci(Dev,Fn).
void AppendPci(Bytes& path, uint8_t device, uint8_t function) {
  path.insert(path.end(), {HARDWARE_DEVICE_PATH, HW_PCI_DP, sizeof(PCI_DEVICE_PATH), 0, function, device});
}

// The end node stops anyone walking the path, so it goes in once, after the last real node.
void AppendEnd(Bytes& path) {
  path.insert(path.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, END_DEVICE_PATH_LENGTH, 0});
}

// A number of a path node: "0x1F" or "31".
std::optional<uint64_t> NodeNumber(std::string text) {
  // Blanks go wherever they stand, not just at the ends, so "0x1 F" reads as 0x1F.
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
             text.end());
  int base = 10;
  // A bare "0x" is too short for this branch. It stays decimal and is refused below because of its
  // "x".
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text = text.substr(2);
    base = 16;
  }
  // Sixteen characters bound both bases: 16 hex digits just fill 64 bits and 16 decimal digits
  // stay well below that, so stoull cannot throw out of range. Testing each character also keeps
  // out signs, which stoull would accept.
  if (text.empty() || text.size() > 16 ||
      !std::all_of(text.begin(), text.end(), [base](char c) {
        return base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c));
      })) {
    return std::nullopt;
  }
  return std::stoull(text, nullptr, base);
}

// An ACPI HID: a compressed EISA ID such as "PNP0A03", or a number.
std::optional<uint32_t> HidValue(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
             text.end());
  // The letters must be upper case. Text that misses this pattern is tried as a number, so
  // "pnp0A03" ends up refused.
  if (text.size() == 7 && std::all_of(text.begin(), text.begin() + 3, [](char c) { return c >= 'A' && c <= 'Z'; }) &&
      std::all_of(text.begin() + 3, text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
    // Each letter takes five bits, with A as 1. For "PNP" that is 16, 14 and 16: 0x4000 | 0x1C0 |
    // 0x10 = 0x41D0, to which EISA_ID adds the number in the upper half.
    uint32_t name = static_cast<uint32_t>(((text[0] - 'A' + 1) << 10) | ((text[1] - 'A' + 1) << 5) | (text[2] - 'A' + 1));
    return EISA_ID(name, static_cast<uint32_t>(std::stoul(text.substr(3), nullptr, 16)));
  }
  auto number = NodeNumber(text);
  if (!number || *number > 0xFFFFFFFF) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(*number);
}

// Empty pieces are kept so that the callers' count checks see them: "1,2," gives three arguments.
// Empty text gives one empty argument, which NodeNumber then refuses.
std::vector<std::string> Arguments(const std::string& text) {
  std::vector<std::string> arguments;
  size_t start = 0;
  for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1) {
    arguments.push_back(text.substr(start, comma - start));
  }
  arguments.push_back(text.substr(start));
  return arguments;
}

// The bridge on bus `bus` of the segment whose bus range holds `target`.
const PciFunction* BridgeToward(const std::vector<PciFunction>& functions, uint16_t segment, uint8_t bus,
                                uint8_t target) {
  for (const PciFunction& f : functions) {
    uint8_t secondary = f.config[PCI_BRIDGE_SECONDARY_BUS_REGISTER_OFFSET];
    uint8_t subordinate = f.config[PCI_BRIDGE_SUBORDINATE_BUS_REGISTER_OFFSET];
    // The secondary bus must lie above the current one. That skips bridges still numbered 0 and
    // makes every step of the walk in DeriveDevicePaths move to a higher bus, so the walk ends.
    if (IsBridge(f.type) && f.segment == segment && f.bus == bus && secondary > bus && secondary <= target &&
        target <= subordinate) {
      return &f;
    }
  }
  return nullptr;
}

}  // namespace

void DeriveDevicePaths(const std::vector<HostBridge>& hostBridges, std::vector<PciFunction>& functions,
                       const Value& functionsValue) {
  std::vector<Bytes> paths;
  for (size_t i = 0; i < functions.size(); i++) {
    const PciFunction& function = functions[i];
    const HostBridge* root = nullptr;
    for (const HostBridge& bridge : hostBridges) {
      if (bridge.segment == function.segment && bridge.bus <= function.bus && (!root || bridge.bus > root->bus)) {
        root = &bridge;
      }
    }
    if (!root) {
      Value(functionsValue.Json()[i], IndexPath(functionsValue.Path(), i))
          .Fail("no host bridge of its segment has a root bus at or below its bus");
    }
    Bytes path;
    AppendAcpi(path, root->hid, root->uid);
    // Down from the root bus through the bridges whose range holds the bus;
    // a bus no bridge leads to hangs directly below the host bridge.
    uint8_t bus = root->bus;
    while (bus != function.bus) {
      const PciFunction* bridge = BridgeToward(functions, function.segment, bus, function.bus);
      if (!bridge) {
        break;
      }
      AppendPci(path, bridge->device, bridge->function);
      bus = bridge->config[PCI_BRIDGE_SECONDARY_BUS_REGISTER_OFFSET];
    }
    AppendPci(path, function.device, function.function);
    AppendEnd(path);
    paths.push_back(std::move(path));
  }
  for (size_t i = 0; i < functions.size(); i++) {
    functions[i].devicePath = functions[i].givenDevicePath.value_or(std::move(paths[i]));
  }
}

Bytes ParseDevicePathText(const Value& value) {
  std::string text = value.String();
  Bytes path;
  size_t start = 0;
  // The comparison includes the end of the text, so empty text and a trailing "/" both yield an
  // empty node, which is refused below.
  while (start <= text.size()) {
    size_t slash = text.find('/', start);
    std::string node = text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    size_t open = node.find('(');
    // With "(" found and ")" as the last character, the node is at least open + 2 long, so the
    // length taken for the arguments cannot wrap below zero.
    if (open == std::string::npos || node.empty() || node.back() != ')') {
      value.Fail("cannot read node \"" + node + "\"; expected PciRoot(UID), PcieRoot(UID), Acpi(HID,UID) or Pci(Dev,Fn)");
    }
    std::string name = node.substr(0, open);
    std::vector<std::string> arguments = Arguments(node.substr(open + 1, node.size() - open - 2));
    // Fail throws, so each branch may use its numbers after calling this without testing them
    // again.
    auto bad = [&](const std::string& expected) { value.Fail("node \"" + node + "\": expected " + expected); };
    if (name == "PciRoot" || name == "PcieRoot") {
      auto uid = arguments.size() == 1 ? NodeNumber(arguments[0]) : std::nullopt;
      if (!uid || *uid > 0xFFFFFFFF) {
        bad(name + "(UID)");
      }
      AppendAcpi(path, name == "PciRoot" ? kPciRootHid : kPciExpressRootHid, static_cast<uint32_t>(*uid));
    } else if (name == "Acpi") {
      auto hid = arguments.size() == 2 ? HidValue(arguments[0]) : std::nullopt;
      auto uid = arguments.size() == 2 ? NodeNumber(arguments[1]) : std::nullopt;
      if (!hid || !uid || *uid > 0xFFFFFFFF) {
        bad("Acpi(HID,UID) with a HID such as PNP0A03 or 0x0A0341D0");
      }
      AppendAcpi(path, *hid, static_cast<uint32_t>(*uid));
    } else if (name == "Pci") {
      auto device = arguments.size() == 2 ? NodeNumber(arguments[0]) : std::nullopt;
      auto function = arguments.size() == 2 ? NodeNumber(arguments[1]) : std::nullopt;
      if (!device || !function || *device > PCI_MAX_DEVICE || *function > PCI_MAX_FUNC) {
        bad("Pci(Dev,Fn) with Dev up to 0x1F and Fn up to 7");
      }
      AppendPci(path, static_cast<uint8_t>(*device), static_cast<uint8_t>(*function));
    } else {
      bad("PciRoot(UID), PcieRoot(UID), Acpi(HID,UID) or Pci(Dev,Fn)");
    }
    if (slash == std::string::npos) {
      break;
    }
    start = slash + 1;
  }
  AppendEnd(path);
  return path;
}

// Changes the four HID bytes in place and leaves the UID and later nodes alone. A path from raw
// hex may start with anything or be too short, so the first node is checked before the write.
void OverrideFirstHid(Bytes& path, uint32_t hid, const Value& hidValue) {
  if (path.size() < sizeof(ACPI_HID_DEVICE_PATH) || path[0] != ACPI_DEVICE_PATH || path[1] != ACPI_DP) {
    hidValue.Fail("the path's first node is not an ACPI node");
  }
  for (size_t i = 0; i < 4; i++) {
    path[kAcpiHidOffset + i] = static_cast<uint8_t>(hid >> (8 * i));
  }
}

}  // namespace host::scenario
