// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// One scenario PCI function: its 4 KiB configuration space, described key by
// key or taken from an lspci hex dump, and the bytes that take writes.
#include <algorithm>
#include <cctype>

#include "ConfigDump.h"
#include "ScenarioPci.h"

#include "HostUefi.h"

namespace host::scenario {

namespace {

// Where a described function keeps its capabilities.
constexpr uint32_t kDescribedPcieCapability = 0x40;
// Far enough on that the first capability does not reach it: version 2 of the PCI Express
// capability is 0x3C bytes long, so one at 0x40 ends at 0x7C.
constexpr uint32_t kDescribedSsvidCapability = 0x80;
// The switch upstream-port lock register, outside every capability.
constexpr uint32_t kLockRegisterOffset = 0xF60;

// Defaults that a described function starts from; its keys are applied over them.
constexpr uint16_t kDefaultVendorId = 0x1AF4;
constexpr uint16_t kDefaultDeviceId = 0x0001;
constexpr uint16_t kDefaultDeviceControl = 0x2810;
constexpr uint32_t kDefaultLinkSpeed = 4;
constexpr uint32_t kDefaultLinkWidth = 4;
constexpr uint16_t kPcieCapabilityVersion = 2;
// Registers of the PCI Express capability, from its start, and the largest
// value of the fields the keys set.
constexpr uint32_t kPcieCapabilities = OFFSET_OF(PCI_CAPABILITY_PCIEXP, Capability);
constexpr uint32_t kPcieDeviceControl = OFFSET_OF(PCI_CAPABILITY_PCIEXP, DeviceControl);
constexpr uint32_t kPcieLinkCapabilities = OFFSET_OF(PCI_CAPABILITY_PCIEXP, LinkCapability);
constexpr uint32_t kPcieSlotCapabilities = OFFSET_OF(PCI_CAPABILITY_PCIEXP, SlotCapability);
// The limits are all ones in fields of 3, 4, 6 and 13 bits, so an accepted value fits its field
// uncut.
constexpr uint32_t kMaxPayloadCode = 7;
constexpr uint32_t kMaxLinkSpeedCode = 0xF;
constexpr uint32_t kMaxLinkWidth = 0x3F;
constexpr uint32_t kMaxPhysicalSlot = 0x1FFF;

// Class code 01:08:02: mass storage, non-volatile memory, NVM Express.
constexpr uint8_t kNvmeClass[] = {0x02, 0x08, 0x01};

// Ties a type's name in a scenario to the register values it stands for. Describe writes
// headerType and portType from here, while DumpType goes the other way, from registers to a type.
struct TypeInfo {
  const char* name;
  FunctionType type;
  uint8_t headerType;
  uint8_t portType;  // PCI Express device/port type
  bool pcie;         // whether it has the PCI Express capability by default
};

// Each FunctionType needs a row, since Info reads what its search finds without checking for the
// end.
constexpr TypeInfo kTypes[] = {
    {"rootPort", FunctionType::RootPort, HEADER_TYPE_PCI_TO_PCI_BRIDGE, PCIE_DEVICE_PORT_TYPE_ROOT_PORT, true},
    {"upstreamPort", FunctionType::UpstreamPort, HEADER_TYPE_PCI_TO_PCI_BRIDGE, PCIE_DEVICE_PORT_TYPE_UPSTREAM_PORT, true},
    {"downstreamPort", FunctionType::DownstreamPort, HEADER_TYPE_PCI_TO_PCI_BRIDGE, PCIE_DEVICE_PORT_TYPE_DOWNSTREAM_PORT, true},
    {"endpoint", FunctionType::Endpoint, HEADER_TYPE_DEVICE, PCIE_DEVICE_PORT_TYPE_PCIE_ENDPOINT, true},
    {"nvme", FunctionType::Nvme, HEADER_TYPE_DEVICE, PCIE_DEVICE_PORT_TYPE_PCIE_ENDPOINT, true},
    {"pciBridge", FunctionType::PciBridge, HEADER_TYPE_PCI_TO_PCI_BRIDGE, PCIE_DEVICE_PORT_TYPE_PCIE_TO_PCI_BRIDGE, false},
    {"cardbus", FunctionType::Cardbus, HEADER_TYPE_CARDBUS_BRIDGE, PCIE_DEVICE_PORT_TYPE_PCIE_ENDPOINT, false},
};

const TypeInfo& Info(FunctionType type) {
  return *std::find_if(std::begin(kTypes), std::end(kTypes), [type](const TypeInfo& t) { return t.type == type; });
}

// The names passed over on the way are collected for the message. Expected must not return, as no
// value is returned after it.
FunctionType ParseType(const Value& value) {
  std::string name = value.String();
  std::string names;
  for (const TypeInfo& t : kTypes) {
    if (name == t.name) {
      return t.type;
    }
    names += std::string(names.empty() ? "" : ", ") + t.name;
  }
  value.Expected("one of " + names);
}

bool IsEndpointType(FunctionType type) {
  return type == FunctionType::Endpoint || type == FunctionType::Nvme;
}

using Config = std::array<uint8_t, kConfigSpaceSize>;

// Stores the low width bytes of value, lowest first: 0x1234 with width 2 at 0x10 puts 0x34 at 0x10
// and 0x12 at 0x11. The offset is not checked, so callers must keep offset + width within the
// space.
void Put(Config& config, uint32_t offset, uint32_t value, int width) {
  for (int i = 0; i < width; i++) {
    config[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// Reads back what Put stores, with the bits above width bytes left 0.
uint32_t Get(const Config& config, uint32_t offset, int width) {
  uint32_t value = 0;
  for (int i = 0; i < width; i++) {
    value |= static_cast<uint32_t>(config[offset + i]) << (8 * i);
  }
  return value;
}

// The keys that live in the PCI Express capability.
constexpr std::string_view kPcieKeys[] = {"hotPlug",      "physicalSlot", "slotCapabilitiesWritable",
                                          "maxLinkSpeed", "maxLinkWidth", "maxPayload",
                                          "deviceControl", "deviceControlWritable"};

// A key that would have no effect is reported at its own value rather than silently ignored.
void RefuseKeys(const Object& keys, const std::vector<std::string_view>& names, const std::string& why) {
  for (std::string_view name : names) {
    if (auto value = keys.Find(name)) {
      value->Fail(why);
    }
  }
}

void RefusePcieKeys(const Object& keys, const std::string& why) {
  RefuseKeys(keys, {std::begin(kPcieKeys), std::end(kPcieKeys)}, why);
}

// Header fields that the keys give, over whatever the space holds.
void ApplyHeaderKeys(const Object& keys, FunctionType type, Config& config) {
  if (auto value = keys.Find("vendorId")) {
    Put(config, PCI_VENDOR_ID_OFFSET, value->Unsigned<uint16_t>(), 2);
  }
  if (auto value = keys.Find("deviceId")) {
    Put(config, PCI_DEVICE_ID_OFFSET, value->Unsigned<uint16_t>(), 2);
  }
  // This sets only the byte; the layout already chosen from the type, the place of the capability
  // pointer included, does not follow it.
  if (auto value = keys.Find("headerType")) {
    config[PCI_HEADER_TYPE_OFFSET] = value->Unsigned<uint8_t>();
  }
  if (!IsBridge(type)) {
    RefuseKeys(keys, {"secondaryBus", "subordinateBus"}, "only bridges have bus numbers");
    return;
  }
  if (auto value = keys.Find("secondaryBus")) {
    config[PCI_BRIDGE_SECONDARY_BUS_REGISTER_OFFSET] = value->Unsigned<uint8_t>();
    // Without a subordinate bus the range keeps what it held, and at least the
    // secondary bus (for a described bridge: just that bus).
    if (!keys.Has("subordinateBus")) {
      // A dumped bridge with subordinate bus 0x20 keeps it when the secondary becomes 0x10, but
      // gets 0x30 when the secondary becomes 0x30.
      config[PCI_BRIDGE_SUBORDINATE_BUS_REGISTER_OFFSET] =
          std::max(config[PCI_BRIDGE_SUBORDINATE_BUS_REGISTER_OFFSET], config[PCI_BRIDGE_SECONDARY_BUS_REGISTER_OFFSET]);
    }
  }
  // The secondary bus has been settled above, so it can serve as the lower limit: with secondary
  // bus 5, values 5 to 255 are taken.
  if (auto value = keys.Find("subordinateBus")) {
    uint8_t secondary = config[PCI_BRIDGE_SECONDARY_BUS_REGISTER_OFFSET];
    config[PCI_BRIDGE_SUBORDINATE_BUS_REGISTER_OFFSET] = static_cast<uint8_t>(value->Number(secondary, 255));
  }
}

// Fields of the PCI Express capability at offset that the keys give.
void ApplyPcieKeys(const Object& keys, uint32_t capability, Config& config) {
  uint32_t deviceControl = capability + kPcieDeviceControl;
  uint32_t linkCapabilities = capability + kPcieLinkCapabilities;
  uint32_t slotCapabilities = capability + kPcieSlotCapabilities;
  if (auto value = keys.Find("deviceControl")) {
    Put(config, deviceControl, value->Unsigned<uint16_t>(), 2);
  }
  // Applied after deviceControl, so it changes just the payload field of whatever value stands
  // there: 0x2810 with maxPayload 1 becomes 0x2830, as the field starts at bit 5.
  if (auto value = keys.Find("maxPayload")) {
    PCI_REG_PCIE_DEVICE_CONTROL control;
    control.Uint16 = static_cast<UINT16>(Get(config, deviceControl, 2));
    control.Bits.MaxPayloadSize = static_cast<UINT16>(value->Number(0, kMaxPayloadCode));
    Put(config, deviceControl, control.Uint16, 2);
  }
  // The register is read, changed and written back whole, so fields without a key keep their
  // values from the dump or the defaults. The slot register below is treated alike.
  PCI_REG_PCIE_LINK_CAPABILITY link;
  link.Uint32 = Get(config, linkCapabilities, 4);
  if (auto value = keys.Find("maxLinkSpeed")) {
    link.Bits.MaxLinkSpeed = static_cast<UINT32>(value->Number(0, kMaxLinkSpeedCode));
  }
  if (auto value = keys.Find("maxLinkWidth")) {
    link.Bits.MaxLinkWidth = static_cast<UINT32>(value->Number(0, kMaxLinkWidth));
  }
  Put(config, linkCapabilities, link.Uint32, 4);
  PCI_REG_PCIE_SLOT_CAPABILITY slot;
  slot.Uint32 = Get(config, slotCapabilities, 4);
  if (auto value = keys.Find("hotPlug")) {
    slot.Bits.HotPlugCapable = value->Bool() ? 1 : 0;
  }
  if (auto value = keys.Find("physicalSlot")) {
    slot.Bits.PhysicalSlotNumber = static_cast<UINT32>(value->Number(0, kMaxPhysicalSlot));
  }
  Put(config, slotCapabilities, slot.Uint32, 4);
}

// Strings other than platform that do not start with 0x, such as 1af4, are turned away here so
// that the message can name the word platform as a choice; the rest is left to Unsigned.
uint16_t SubsystemVendorId(const Value& value) {
  if (value.IsString() && value.String() == "platform") {
    return static_cast<uint16_t>(OSKAN_PLATFORM_PCI_VENDOR_ID);
  }
  if (value.IsString() && value.String().rfind("0x", 0) != 0 && value.String().rfind("0X", 0) != 0) {
    value.Expected("a vendor ID or \"platform\"");
  }
  return value.Unsigned<uint16_t>();
}

void ApplySsvidKeys(const Object& keys, uint32_t capability, Config& config) {
  if (auto value = keys.Find("ssvid")) {
    Put(config, capability + PCI_SSID_CAPABILITY_SUBSYSTEM_VENDOR_ID_OFFSET, SubsystemVendorId(*value), 2);
  }
  if (auto value = keys.Find("ssid")) {
    Put(config, capability + PCI_SSID_CAPABILITY_SUBSYSTEM_ID_OFFSET, value->Unsigned<uint16_t>(), 2);
  }
}

// What the later steps need to know of a function, whether described or dumped. Without the
// capability pcie is empty, and then no capability register takes writes.
struct Layout {
  FunctionType type;
  std::optional<uint32_t> pcie;  // offset of the PCI Express capability
};

// The layout of a function given by keys alone.
Layout Describe(const Object& keys, Config& config) {
  FunctionType type = ParseType(keys.Require("type"));
  const TypeInfo& info = Info(type);
  Put(config, PCI_VENDOR_ID_OFFSET, kDefaultVendorId, 2);
  Put(config, PCI_DEVICE_ID_OFFSET, kDefaultDeviceId, 2);
  config[PCI_HEADER_TYPE_OFFSET] = info.headerType;
  if (type == FunctionType::Nvme) {
    std::copy(std::begin(kNvmeClass), std::end(kNvmeClass), config.begin() + PCI_CLASSCODE_OFFSET);
  }
  if (IsBridge(type)) {
    // Checked here only for presence; ApplyHeaderKeys writes the value later.
    keys.Require("secondaryBus");
  }
  bool pcie = keys.Bool("pcie", info.pcie);
  bool ssvid = keys.Has("ssvid");
  // The subsystem ID has no place without the capability, which only ssvid brings in.
  if (keys.Has("ssid") && !ssvid) {
    keys.Require("ssid").Fail("needs ssvid");
  }
  // The pointer register follows the layout of the type, not a headerType key.
  uint32_t pointer = type == FunctionType::Cardbus ? EFI_PCI_CARDBUS_BRIDGE_CAPABILITY_PTR : PCI_CAPBILITY_POINTER_OFFSET;
  // The capabilities form a chain from this pointer. With both, it is 0x40, whose own next pointer
  // is 0x80; with ssvid alone it is 0x80, and with neither 0, which means no capabilities.
  uint32_t first = pcie ? kDescribedPcieCapability : ssvid ? kDescribedSsvidCapability : 0;
  config[pointer] = static_cast<uint8_t>(first);
  if (pcie) {
    uint32_t capability = kDescribedPcieCapability;
    config[capability] = EFI_PCI_CAPABILITY_ID_PCIEXP;
    config[capability + 1] = ssvid ? kDescribedSsvidCapability : 0;
    PCI_REG_PCIE_CAPABILITY capabilities{};
    capabilities.Bits.Version = kPcieCapabilityVersion;
    capabilities.Bits.DevicePortType = info.portType;
    Put(config, capability + kPcieCapabilities, capabilities.Uint16, 2);
    Put(config, capability + kPcieDeviceControl, kDefaultDeviceControl, 2);
    PCI_REG_PCIE_LINK_CAPABILITY link{};
    link.Bits.MaxLinkSpeed = kDefaultLinkSpeed;
    link.Bits.MaxLinkWidth = kDefaultLinkWidth;
    Put(config, capability + kPcieLinkCapabilities, link.Uint32, 4);
    // The keys come last, over the defaults just written.
    ApplyPcieKeys(keys, capability, config);
  } else {
    RefusePcieKeys(keys, "needs the PCI Express capability (pcie is false)");
  }
  if (ssvid) {
    config[kDescribedSsvidCapability] = EFI_PCI_CAPABILITY_ID_SSID;
    ApplySsvidKeys(keys, kDescribedSsvidCapability, config);
  }
  return {type, pcie ? std::optional<uint32_t>(kDescribedPcieCapability) : std::nullopt};
}

void ParseDump(const Value& value, Config& config) {
  if (auto error = ParseConfigDump(value.String(), config)) {
    value.Fail(*error);
  }
}

// The type the dump's own registers give.
FunctionType DumpType(const Config& config, std::optional<uint32_t> pcie) {
  if (pcie) {
    PCI_REG_PCIE_CAPABILITY capabilities;
    // The low byte is enough, as the port type sits in bits 4 to 7: 0x42 is version 2 and type 4,
    // a root port.
    capabilities.Uint16 = config[*pcie + kPcieCapabilities];
    switch (capabilities.Bits.DevicePortType) {
      case PCIE_DEVICE_PORT_TYPE_ROOT_PORT:
        return FunctionType::RootPort;
      case PCIE_DEVICE_PORT_TYPE_UPSTREAM_PORT:
        return FunctionType::UpstreamPort;
      case PCIE_DEVICE_PORT_TYPE_DOWNSTREAM_PORT:
        return FunctionType::DownstreamPort;
      case PCIE_DEVICE_PORT_TYPE_PCIE_TO_PCI_BRIDGE:
      case PCIE_DEVICE_PORT_TYPE_PCI_TO_PCIE_BRIDGE:
        return FunctionType::PciBridge;
      default:
        // Endpoints, and port types not listed above, are sorted by the class code below.
        break;
    }
  } else if ((config[PCI_HEADER_TYPE_OFFSET] & HEADER_LAYOUT_CODE) == HEADER_TYPE_PCI_TO_PCI_BRIDGE) {
    return FunctionType::PciBridge;
  } else if ((config[PCI_HEADER_TYPE_OFFSET] & HEADER_LAYOUT_CODE) == HEADER_TYPE_CARDBUS_BRIDGE) {
    return FunctionType::Cardbus;
  }
  // The class bytes lie in the space in the order of kNvmeClass, programming interface first, so a
  // plain compare does.
  return std::equal(std::begin(kNvmeClass), std::end(kNvmeClass), config.begin() + PCI_CLASSCODE_OFFSET)
             ? FunctionType::Nvme
             : FunctionType::Endpoint;
}

// A function whose space comes from a dump; the keys only change fields the
// dump already has.
Layout FromDump(const Object& keys, Config& config) {
  ParseDump(keys.Require("configDump"), config);
  // The offset comes from the dump's own capability chain, not from the fixed place that described
  // functions use.
  std::optional<uint32_t> pcie = FindStandardCapability(config, EFI_PCI_CAPABILITY_ID_PCIEXP);
  FunctionType type = DumpType(config, pcie);
  if (auto value = keys.Find("type")) {
    FunctionType given = ParseType(*value);
    // A type key can confirm the dump's type or swap endpoint and nvme, which have the same header
    // and port type. It cannot turn, say, a root port into a downstream port.
    if (given != type && !(IsEndpointType(given) && IsEndpointType(type))) {
      value->Fail(std::string("the dump is of type ") + Info(type).name + ", not " + Info(given).name);
    }
    type = given;
  }
  // A pcie key may only agree with the dump: it cannot add the capability or take it away.
  if (auto value = keys.Find("pcie"); value && value->Bool() != pcie.has_value()) {
    value->Fail(pcie ? "the dump has a PCI Express capability" : "the dump has no PCI Express capability");
  }
  if (!pcie) {
    RefusePcieKeys(keys, "the dump has no PCI Express capability");
  } else {
    ApplyPcieKeys(keys, *pcie, config);
  }
  if (auto ssvid = FindStandardCapability(config, EFI_PCI_CAPABILITY_ID_SSID)) {
    ApplySsvidKeys(keys, *ssvid, config);
  } else {
    RefuseKeys(keys, {"ssvid", "ssid"}, "the dump has no subsystem vendor ID capability");
  }
  return {type, pcie};
}

// Sets every mask bit of width bytes; Put drops the part of the constant that does not fit.
void MarkWritable(Config& mask, uint32_t offset, int width) {
  Put(mask, offset, 0xFFFFFFFF, width);
}

}  // namespace

// CardBus bridges count too, so they also need a secondaryBus when described.
bool IsBridge(FunctionType type) {
  return !IsEndpointType(type);
}

// Takes SSSS:BB:DD.F in hex, with its full 12 characters. 0000:3b:1f.7 gives segment 0, bus 59,
// device 31 and function 7; a device of 20 is 32 in decimal, above PCI_MAX_DEVICE, so it fails.
std::optional<Location> ParseLocation(std::string_view text) {
  auto hex = [&](size_t at, size_t digits, uint32_t max) -> std::optional<uint32_t> {
    uint32_t value = 0;
    for (size_t i = at; i < at + digits; i++) {
      // isxdigit needs the unsigned char cast: a negative char is outside the values it accepts.
      if (!std::isxdigit(static_cast<unsigned char>(text[i]))) {
        return std::nullopt;
      }
      value = value * 16 + static_cast<uint32_t>(std::stoul(std::string(1, text[i]), nullptr, 16));
    }
    return value <= max ? std::optional<uint32_t>(value) : std::nullopt;
  };
  // The length is checked first, since the characters are then read at fixed places.
  if (text.size() != 12 || text[4] != ':' || text[7] != ':' || text[10] != '.') {
    return std::nullopt;
  }
  auto segment = hex(0, 4, 0xFFFF);
  auto bus = hex(5, 2, 0xFF);
  auto device = hex(8, 2, PCI_MAX_DEVICE);
  auto function = hex(11, 1, PCI_MAX_FUNC);
  if (!segment || !bus || !device || !function) {
    return std::nullopt;
  }
  return Location{static_cast<uint16_t>(*segment), static_cast<uint8_t>(*bus), static_cast<uint8_t>(*device),
                  static_cast<uint8_t>(*function)};
}

// Builds the space in layers: the layout from a dump or from keys, then the header keys, the lock
// register and last the raw bytes of config, so a later layer wins where two meet. The write mask
// comes from the layout.
PciFunction LoadFunction(const Value& item) {
  Object keys(item, {"name", "location", "type", "vendorId", "deviceId", "headerType", "secondaryBus",
                     "subordinateBus", "hotPlug", "physicalSlot", "slotCapabilitiesWritable", "deviceControlWritable",
                     "maxLinkSpeed",
                     "maxLinkWidth", "maxPayload", "deviceControl", "ssvid", "ssid", "lockRegister", "pcie", "pciIo",
                     "config", "configDump", "devicePathHex"});
  PciFunction function;
  Value name = keys.Require("name");
  function.name = name.String();
  if (function.name.empty()) {
    name.Expected("a name");
  }
  Value locationValue = keys.Require("location");
  auto location = ParseLocation(locationValue.String());
  if (!location) {
    locationValue.Expected("a location \"SSSS:BB:DD.F\" (hex, device up to 1f, function up to 7)");
  }
  function.segment = location->segment;
  function.bus = location->bus;
  function.device = location->device;
  function.function = location->function;
  function.pciIo = keys.Bool("pciIo", true);
  if (auto value = keys.Find("devicePathHex")) {
    function.givenDevicePath = value->HexBytes();
    // An empty path is refused, as even the shortest one has an end node.
    if (function.givenDevicePath->empty()) {
      value->Expected("the bytes of a device path");
    }
  }

  Config& config = function.config;
  function.fromDump = keys.Has("configDump");
  Layout layout = function.fromDump ? FromDump(keys, config) : Describe(keys, config);
  function.type = layout.type;
  ApplyHeaderKeys(keys, function.type, config);
  // Set for a function of any type; without the key the space keeps what it has there.
  if (auto value = keys.Find("lockRegister")) {
    Put(config, kLockRegisterOffset, value->Unsigned<uint32_t>(), 4);
  }
  if (auto value = keys.Find("config")) {
    WriteBytesAt(*value, config.data(), config.size());
  }
  // The registers of the layout (not of raw bytes written over it) take writes.
  if (layout.pcie) {
    if (keys.Bool("deviceControlWritable", true)) {
      // With the capability at 0x40 this opens bytes 0x48 and 0x49, the whole 16-bit register.
      MarkWritable(function.writeMask, *layout.pcie + kPcieDeviceControl, 2);
    }
    if (keys.Bool("slotCapabilitiesWritable", true)) {
      MarkWritable(function.writeMask, *layout.pcie + kPcieSlotCapabilities, 4);
    }
  }
  // The lock register takes writes whatever the type, and even without a lockRegister key.
  MarkWritable(function.writeMask, kLockRegisterOffset, 4);
  return function;
}

}  // namespace host::scenario
