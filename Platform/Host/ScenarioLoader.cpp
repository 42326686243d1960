// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Scenario files (version 1): JSON with comments, read key by key into a
// host::Scenario with everything the platform needs resolved.
#include "ScenarioLoader.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "HostRun.h"
#include "ScenarioCpld.h"
#include "ScenarioJson.h"
#include "ScenarioPci.h"

namespace host {

namespace {

using scenario::Object;
using scenario::Value;

// Turns scenario JSON into a Scenario in one pass: the text is parsed, Load walks the sections,
// and each section reader returns a filled struct or throws LoadError with the key path of the bad
// value. The pci section goes first, because port names in dpiPci2, dpiNvme and faults are looked
// up among the functions it loads. LoadScenarioText fills a local Scenario and moves it to the
// caller only on success, turning parser exceptions and LoadError into false and an error text.
// The name tables here serve both to check input and to word the messages.
constexpr const char* kServices[] = {"SetPcieSsdBayAndSlotNumbersToBrovik", "GetPcieSsdSlotInfoList",
                                     "PrepareNVMeBusToBaySlotMap", "GetNVMeBaySlotMap", "ConfigureMaxPayloadSize"};
// Accepted only where a reader passes withLoads, that is in the top-level steps; a listener may
// call services but cannot load the driver.
constexpr const char* kLoadSteps[] = {"load", "loadAgain"};
constexpr const char* kDefaultSteps[] = {"load", "SetPcieSsdBayAndSlotNumbersToBrovik", "GetPcieSsdSlotInfoList",
                                         "ConfigureMaxPayloadSize"};
constexpr const char* kLegacyEvent = "gNvmeLegacyBaySlotDataAvailableGuid";
constexpr const char* kEvents[] = {kLegacyEvent, "gNvmeTessaroBaySlotDataCompletedGuid"};
constexpr uint64_t kErrorBit = 0x8000000000000000ULL;
// Upper bound of the search in ReadStatus: a status whose code without the error bit is above this
// cannot be named in a scenario.
constexpr uint64_t kLastStatusCode = 40;

// Joins the names for an "expected ..." message: kLoadSteps gives "one of load, loadAgain". The
// array length is deduced, so a name added to a table shows up in the messages by itself.
template <size_t N>
std::string OneOf(const char* const (&names)[N]) {
  std::string text = "one of";
  for (size_t i = 0; i < N; i++) {
    text += std::string(i ? ", " : " ") + names[i];
  }
  return text;
}

// Compares by text, not by pointer, since each element is compared with a std::string.
template <size_t N>
bool Contains(const char* const (&names)[N], const std::string& name) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Reads a service name and, with withLoads, a load step too. Expected does not return, so a name
// that comes back is one from the tables.
std::string ReadName(const Value& value, bool withLoads) {
  std::string name = value.String();
  if (!Contains(kServices, name) && !(withLoads && Contains(kLoadSteps, name))) {
    value.Expected(withLoads ? OneOf(kServices) + ", load, loadAgain" : OneOf(kServices));
  }
  return name;
}

// A step or a listener call: a name, or { "call": name, "free": false }.
Call ReadCall(const Value& value, bool withLoads) {
  // The short form, a bare name, means the same as the object form without "free": the flag is
  // true in both. A value that is neither a string nor an object ends in ReadName, where String
  // deals with it.
  if (!value.IsObject()) {
    return {ReadName(value, withLoads), true};
  }
  Object keys(value, {"call", "free"});
  return {ReadName(keys.Require("call"), withLoads), keys.Bool("free", true)};
}

std::vector<Call> ReadCalls(const Value& value, bool withLoads) {
  std::vector<Call> calls;
  for (const Value& item : value.Items()) {
    calls.push_back(ReadCall(item, withLoads));
  }
  return calls;
}

// The status a UEFI name stands for, as the platform names statuses.
uint64_t ReadStatus(const Value& value) {
  std::string name = value.String();
  for (uint64_t code = 0; code <= kLastStatusCode; code++) {
    // Each code is tried as an error first and then plain, because errors and warnings share low
    // numbers. "EFI_DEVICE_ERROR" is code 7 with the top bit set, so the result is
    // 0x8000000000000007; "EFI_SUCCESS" is found as plain 0.
    for (uint64_t status : {code | kErrorBit, code}) {
      if (StatusName(status) == name) {
        return status;
      }
    }
  }
  value.Expected("a UEFI status name such as \"EFI_DEVICE_ERROR\"");
}

// Converts UTF-8 to UTF-16 code units, without a terminator; a caller that stores a string adds
// its own. value serves only to give a failure its key path.
std::u16string Utf16(const Value& value, const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the sequence length, and 0 marks a byte that cannot start
    // one. 0xC3 >> 5 is 6, so C3 A9 is a two-byte sequence.
    int length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
    // The second test keeps the loop below from reading past the end when the text stops inside a
    // sequence; the first also keeps i moving, as a length of 0 would never advance it.
    if (length == 0 || i + length > text.size()) {
      value.Fail("not valid UTF-8");
    }
    // The mask strips the length bits from the lead byte, then each following byte adds six bits.
    // For C3 A9: 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 is 0xE9.
    uint32_t code = length == 1 ? byte : byte & (0x7F >> length);
    for (int k = 1; k < length; k++) {
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    // Code points above 0xFFFF need a surrogate pair. U+1F600 less 0x10000 is 0xF600; its upper
    // bits 0x3D give 0xD83D and its lower ten bits 0x200 give 0xDE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 | (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 | (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    i += length;
  }
  return out;
}

// Fills hostBridges and functions, with device paths derived last. Each array item adds exactly
// one element, so index j in the scenario is also index j in the file, which the duplicate
// messages rely on.
void LoadPci(const Value& value, Scenario& scenario) {
  Object pci(value, {"hostBridges", "functions"});
  if (auto bridges = pci.Find("hostBridges")) {
    for (const Value& item : bridges->Items()) {
      Object keys(item, {"name", "segment", "bus", "hid", "uid"});
      HostBridge bridge;
      // An unnamed bridge is named after its position, counted from 0: the second one in the array
      // becomes "hostBridge1".
      bridge.name = keys.Find("name") ? keys.Require("name").String() : "hostBridge" + std::to_string(scenario.hostBridges.size());
      bridge.segment = keys.Unsigned<uint16_t>("segment", 0);
      bridge.bus = keys.Unsigned<uint8_t>("bus", 0);
      // The fallback is the bridge's own initial hid, so leaving the key out keeps the default of
      // the struct.
      bridge.hid = keys.Unsigned<uint32_t>("hid", bridge.hid);
      bridge.uid = keys.Unsigned<uint32_t>("uid", 0);
      for (size_t j = 0; j < scenario.hostBridges.size(); j++) {
        if (scenario.hostBridges[j].segment == bridge.segment && scenario.hostBridges[j].bus == bridge.bus) {
          item.Fail("same segment and bus as " + scenario::IndexPath(bridges->Path(), j));
        }
      }
      scenario.hostBridges.push_back(bridge);
    }
  } else {
    // The default bridge stands in only when the key is absent. An empty hostBridges array is
    // taken as written and leaves the list empty.
    scenario.hostBridges.push_back(HostBridge{"hostBridge0"});
  }
  auto functions = pci.Find("functions");
  if (!functions) {
    return;
  }
  std::vector<Value> items = functions->Items();
  for (size_t i = 0; i < items.size(); i++) {
    // Compared with all functions loaded so far before it is added, so the later of two duplicates
    // is the one reported. Unique names matter because ports are looked up by name and the first
    // match wins.
    PciFunction function = scenario::LoadFunction(items[i]);
    for (size_t j = 0; j < scenario.functions.size(); j++) {
      const PciFunction& other = scenario.functions[j];
      std::string otherPath = scenario::IndexPath(functions->Path(), j);
      if (other.name == function.name) {
        // The Value is built by hand so that the message points at the "name" key itself, such as
        // pci.functions[3].name, rather than at the whole function.
        Value(items[i].Json().at("name"), scenario::ChildPath(items[i].Path(), "name")).Fail("\"" + function.name + "\" is also the name of " + otherPath);
      }
      if (other.segment == function.segment && other.bus == function.bus && other.device == function.device &&
          other.function == function.function) {
        Value(items[i].Json().at("location"), scenario::ChildPath(items[i].Path(), "location")).Fail("the same location as " + otherPath);
      }
    }
    scenario.functions.push_back(std::move(function));
  }
  // Runs after the loop because it works on the complete list of functions: a bridge may stand
  // later in the file than the functions behind it.
  scenario::DeriveDevicePaths(scenario.hostBridges, scenario.functions, *functions);
}

// Returns null when no function has the name. The pointer leads into scenario.functions, so it
// must not be kept across a change to that vector.
const PciFunction* FindFunction(const Scenario& scenario, const std::string& name) {
  auto found = std::find_if(scenario.functions.begin(), scenario.functions.end(),
                            [&](const PciFunction& f) { return f.name == name; });
  return found == scenario.functions.end() ? nullptr : &*found;
}

// For places where a name must resolve: fails at the value's key path instead of returning null.
// LoadPci must have run before, or every name is unknown.
const PciFunction& RequireFunction(const Scenario& scenario, const Value& value) {
  const PciFunction* function = FindFunction(scenario, value.String());
  if (!function) {
    value.Fail("no function is named \"" + value.String() + "\"");
  }
  return *function;
}

// Builds one direct port entry. Exactly one of three keys supplies the device path: a function's
// derived path, raw hex bytes, or text. A "hid" then changes the first node of whichever path
// resulted.
DirectPortEntry LoadDirectEntry(const Value& item, const Scenario& scenario) {
  Object keys(item, {"locationType", "port", "devicePath", "devicePathHex", "hid", "bay", "slot"});
  DirectPortEntry entry;
  entry.locationType = keys.Require("locationType").Unsigned<uint32_t>();
  entry.bay = keys.Require("bay").Unsigned<uint8_t>();
  entry.slot = keys.Require("slot").Unsigned<uint8_t>();
  std::vector<Value> paths;
  // All the given path keys are collected before judging, so that none and more than one can be
  // told apart. With several, the second in this list's order is reported, whatever their order in
  // the file.
  for (const char* key : {"port", "devicePath", "devicePathHex"}) {
    if (auto value = keys.Find(key)) {
      paths.push_back(*value);
    }
  }
  if (paths.empty()) {
    item.Fail("needs one of port, devicePath, devicePathHex");
  }
  if (paths.size() > 1) {
    paths[1].Fail("only one of port, devicePath, devicePathHex may be given");
  }
  const Value& path = paths[0];
  // From here just one key is present, so Has tells which form the single collected value is in.
  if (keys.Has("port")) {
    entry.devicePath = RequireFunction(scenario, path).devicePath;
  } else if (keys.Has("devicePathHex")) {
    entry.devicePath = path.HexBytes();
    if (entry.devicePath->empty()) {
      path.Expected("the bytes of a device path");
    }
  } else if (!path.IsNull()) {
    entry.devicePath = scenario::ParseDevicePathText(path);
  }
  if (auto hid = keys.Find("hid")) {
    // Must come before the override, which dereferences the optional path.
    if (!entry.devicePath) {
      hid->Fail("a NULL path has no node to change");
    }
    // entry.devicePath is this entry's own copy, so the change does not reach the function named
    // by "port" or other entries that use it.
    scenario::OverrideFirstHid(*entry.devicePath, hid->Unsigned<uint32_t>(), *hid);
  }
  return entry;
}

SwitchPortEntry LoadSwitchEntry(const Value& item, const Scenario& scenario) {
  Object keys(item, {"locationId", "index", "rootPort", "bay", "slot"});
  SwitchPortEntry entry;
  entry.locationId = keys.Unsigned<uint32_t>("locationId", 0);
  entry.index = keys.Unsigned<uint8_t>("index", 0);
  entry.bay = keys.Require("bay").Unsigned<uint8_t>();
  entry.slot = keys.Require("slot").Unsigned<uint8_t>();
  Value rootPort = keys.Require("rootPort");
  scenario::Location location;
  // The location form is tried first, so text that parses as a location is never looked up as a
  // name. A location is taken as given and need not belong to a function in the scenario.
  if (auto parsed = scenario::ParseLocation(rootPort.String())) {
    location = *parsed;
  } else if (const PciFunction* function = FindFunction(scenario, rootPort.String())) {
    location = {function->segment, function->bus, function->device, function->function};
  } else {
    rootPort.Expected("a location \"SSSS:BB:DD.F\" or the name of a function");
  }
  // The table keeps the segment in 8 bits.
  entry.rootPortSegment = static_cast<uint8_t>(location.segment);
  entry.rootPortBus = location.bus;
  entry.rootPortDevice = location.device;
  entry.rootPortFunction = location.function;
  return entry;
}

DpiPci2 LoadDpiPci2(const Value& value, const Scenario& scenario) {
  Object keys(value, {"direct", "switch"});
  DpiPci2 dpi;
  if (auto direct = keys.Find("direct")) {
    // Creates the table before reading its items, so that "direct": [] gives an empty table while
    // a missing key gives none at all. The switch table below keeps the same distinction.
    dpi.direct.emplace();
    for (const Value& item : direct->Items()) {
      dpi.direct->push_back(LoadDirectEntry(item, scenario));
    }
  }
  if (auto switchTable = keys.Find("switch")) {
    dpi.switchEntries.emplace();
    for (const Value& item : switchTable->Items()) {
      dpi.switchEntries->push_back(LoadSwitchEntry(item, scenario));
    }
  }
  return dpi;
}

// Reads the connectors and their entries and counts the entries over all connectors, as the limit
// and the default of driveCount depend on that total.
BusSequence LoadBusSequence(const Value& value, const Scenario& scenario) {
  Object keys(value, {"driveCount", "connectors"});
  BusSequence sequence;
  size_t entries = 0;
  if (auto connectors = keys.Find("connectors")) {
    for (const Value& item : connectors->Items()) {
      Object connectorKeys(item, {"connectorNum", "connectorType", "entries"});
      BusSequenceConnector connector;
      // Defaults to the connector's position in the array, counted from 0.
      connector.connectorNum = connectorKeys.Unsigned<uint8_t>("connectorNum", static_cast<uint8_t>(sequence.connectors.size()));
      connector.connectorType = connectorKeys.Unsigned<uint8_t>("connectorType", 0);
      if (auto list = connectorKeys.Find("entries")) {
        for (const Value& entryValue : list->Items()) {
          Object entryKeys(entryValue, {"bus", "port", "valid", "dspSlotNum"});
          BusSequenceEntry entry;
          entry.bus = entryKeys.Require("bus").Unsigned<uint8_t>();
          // A port that is null or left out leaves entry.port at its initial value. A given name
          // must exist, so a misspelt port fails here.
          if (auto port = entryKeys.Find("port"); port && !port->IsNull()) {
            entry.port = RequireFunction(scenario, *port).name;
          }
          entry.valid = entryKeys.Unsigned<uint8_t>("valid", 1);
          entry.dspSlotNum = entryKeys.Unsigned<uint8_t>("dspSlotNum", 0);
          connector.entries.push_back(entry);
        }
      }
      entries += connector.entries.size();
      sequence.connectors.push_back(std::move(connector));
    }
  }
  // Checked before the total is narrowed to the 8-bit driveCount below: 256 entries would
  // otherwise become 0.
  if (entries > 0xFF) {
    value.Fail("expected at most 255 entries, got " + std::to_string(entries));
  }
  auto driveCount = keys.Find("driveCount");
  // Without the key the count is the number of entries. A given count may be lower but not higher:
  // with three entries, 0..3 is accepted and 4 is refused.
  sequence.driveCount = static_cast<uint8_t>(driveCount ? driveCount->Number(0, entries) : entries);
  return sequence;
}

DpiNvme LoadDpiNvme(const Value& value, const Scenario& scenario) {
  Object keys(value, {"portInfo", "busSequence", "swizzle"});
  DpiNvme dpi;
  // A null portInfo or busSequence is treated like a missing key, leaving the optional member as
  // it was.
  if (auto portInfo = keys.Find("portInfo"); portInfo && !portInfo->IsNull()) {
    dpi.portInfo = portInfo->Unsigned<uint8_t>();
  }
  if (auto sequence = keys.Find("busSequence"); sequence && !sequence->IsNull()) {
    dpi.busSequence = LoadBusSequence(*sequence, scenario);
  }
  if (auto swizzle = keys.Find("swizzle")) {
    // The object form is a swizzle that fails with the named status; the string form picks one of
    // the working modes. Without the key the struct's default mode stays.
    if (swizzle->IsObject()) {
      Object fail(*swizzle, {"fail"});
      dpi.swizzle = Swizzle::Fail;
      dpi.swizzleFailStatus = ReadStatus(fail.Require("fail"));
    } else {
      static const std::map<std::string, Swizzle> kSwizzles = {
          {"identity", Swizzle::Identity}, {"reverse", Swizzle::Reverse}, {"invalidateFirst", Swizzle::InvalidateFirst}};
      // A value that is not a string is sent straight to the not-found case, so that the message
      // lists the choices instead of just asking for a string.
      auto found = swizzle->IsString() ? kSwizzles.find(swizzle->String()) : kSwizzles.end();
      if (found == kSwizzles.end()) {
        swizzle->Expected("one of identity, reverse, invalidateFirst, or { \"fail\": \"EFI_DEVICE_ERROR\" }");
      }
      dpi.swizzle = found->second;
    }
  }
  return dpi;
}

Dsf LoadDsf(const Value& value) {
  Object keys(value, {"features"});
  Dsf dsf;
  if (auto features = keys.Find("features")) {
    for (const Value& item : features->Items()) {
      dsf.features.insert(item.Unsigned<uint32_t>());
    }
  }
  return dsf;
}

// Reads each setting as the bytes it stores. The hex form is stored exactly as written; the string
// form is stored as UTF-16 with a terminator.
std::map<std::u16string, Bytes> LoadSettings(const Value& value) {
  std::map<std::u16string, Bytes> settings;
  for (const auto& [name, member] : scenario::Members(value)) {
    Bytes stored;
    if (member.IsObject()) {
      stored = Object(member, {"hex"}).Require("hex").HexBytes();
    } else if (member.IsString()) {
      // The added zero unit is the terminator, and each unit is split low byte first. "Ab" is
      // stored as 41 00 62 00 00 00.
      for (char16_t unit : Utf16(member, member.String()) + u'\0') {
        stored.push_back(static_cast<uint8_t>(unit));
        stored.push_back(static_cast<uint8_t>(unit >> 8));
      }
    } else {
      member.Expected("a string or { \"hex\": \"...\" }");
    }
    settings[Utf16(member, name)] = stored;
  }
  return settings;
}

Bmc LoadBmc(const Value& value) {
  Object keys(value, {"storageMapping", "failExchanges", "silent"});
  Bmc bmc;
  if (auto mapping = keys.Find("storageMapping")) {
    for (const auto& [key, member] : scenario::Members(*mapping)) {
      auto bus = static_cast<uint8_t>(scenario::KeyNumber(key, member, 0xFF));
      Object place(member, {"bay", "slot"});
      // The bus is compared as a number, since keys with different text can mean the same bus:
      // "0x41" and "65" are both 65, and the later one must not silently replace the first.
      if (bmc.storageMapping.count(bus)) {
        member.Fail("bus " + std::to_string(bus) + " is given twice");
      }
      bmc.storageMapping[bus] = {place.Require("bay").Unsigned<uint8_t>(), place.Require("slot").Unsigned<uint8_t>()};
    }
  }
  if (auto fail = keys.Find("failExchanges")) {
    for (const Value& item : fail->Items()) {
      // Exchanges are numbered from 1, so 0 is refused, and the upper limit makes the cast to 32
      // bits lossless.
      bmc.failExchanges.insert(static_cast<uint32_t>(item.Number(1, 0xFFFFFFFF)));
    }
  }
  bmc.silent = keys.Bool("silent", false);
  return bmc;
}

std::string ReadEvent(const Value& value) {
  std::string name = value.String();
  if (!Contains(kEvents, name)) {
    value.Expected(OneOf(kEvents));
  }
  return name;
}

// Which keys of a faults.failCalls entry each call takes besides "call",
// "nth" and (for calls that return a status) "status".
struct CallFaultKeys {
  PlatformCall call;
  bool status;
  std::vector<std::string_view> keys;
};

// LoadCallFault indexes this table with the enum value and does not look at the call member, so
// the rows must follow the order of PlatformCall, one for each call. A row missing or out of place
// would apply another call's keys.
const CallFaultKeys kCallFaultKeys[] = {
    {PlatformCall::AllocatePool, true, {}},
    {PlatformCall::HandleProtocol, true, {"guid", "port"}},
    {PlatformCall::LocateHandleBuffer, true, {"guid"}},
    {PlatformCall::LocateProtocol, true, {"guid", "nullInterface"}},
    {PlatformCall::LocateDevicePath, true, {"guid"}},
    {PlatformCall::InstallMultipleProtocolInterfaces, true, {"guid"}},
    {PlatformCall::InstallProtocolInterface, true, {"guid"}},
    {PlatformCall::UninstallProtocolInterface, true, {"guid"}},
    {PlatformCall::PciRead, true, {"port", "offset"}},
    {PlatformCall::PciWrite, true, {"port", "offset"}},
    {PlatformCall::GetLocation, true, {"port"}},
    {PlatformCall::EcamRead, false, {"port", "offset"}},
    {PlatformCall::GetDirectPortEntry, true, {"index", "countOnly", "count"}},
    {PlatformCall::GetSwitchPortEntry, true, {"index", "countOnly", "count"}},
    {PlatformCall::GetDpiPortInfo, true, {"nullRecord"}},
    {PlatformCall::GetNvmeBusSequence, true, {}},
    {PlatformCall::SwizzleNvmeEntries, true, {}},
    {PlatformCall::IsFeatureSet, false, {}},
    {PlatformCall::GetSettingValue, true, {}},
    {PlatformCall::SendIpmiCommand, true, {}},
    {PlatformCall::IoRead8, false, {"ioPort", "cpldAddress"}},
};

std::string CallNames() {
  std::string text = "one of";
  for (size_t i = 0; i < kPlatformCallKinds; i++) {
    text += std::string(i ? ", " : " ") + PlatformCallName(static_cast<PlatformCall>(i));
  }
  return text;
}

// Reads one injected fault in three stages: the call name, the keys that call may take, then the
// values together with the combinations that contradict each other.
CallFault LoadCallFault(const Value& item, const Scenario& scenario) {
  // This list is the union of the keys of all calls and catches plain misspellings. "port" passes
  // here for an AllocatePool fault, and is refused by the check against the call's own row below.
  Object keys(item, {"call", "nth", "status", "port", "offset", "guid", "index", "countOnly", "count", "nullRecord",
                     "nullInterface", "ioPort", "cpldAddress"});
  Value name = keys.Require("call");
  std::optional<PlatformCall> call = name.IsString() ? PlatformCallByName(name.String()) : std::nullopt;
  if (!call.has_value()) {
    name.Expected(CallNames());
  }
  const CallFaultKeys& allowed = kCallFaultKeys[static_cast<size_t>(*call)];
  for (const auto& [key, member] : scenario::Members(item)) {
    bool known = key == "call" || key == "nth" || (key == "status" && allowed.status) ||
                 std::find(allowed.keys.begin(), allowed.keys.end(), key) != allowed.keys.end();
    if (!known) {
      // Suggestions are drawn only from keys this call takes, so the message cannot propose one
      // that would be refused in turn.
      std::vector<std::string_view> keys = allowed.keys;
      keys.insert(keys.end(), {"call", "nth"});
      if (allowed.status) {
        keys.push_back("status");
      }
      member.Fail("a " + name.String() + " fault has no such key" + scenario::DidYouMean(key, keys));
    }
  }

  CallFault fault;
  fault.call = *call;
  if (auto nth = keys.Find("nth")) {
    // Calls are counted from 1, so "nth": 0 is refused. Without the key the struct's default
    // stands.
    fault.nth = nth->Number(1, UINT64_MAX);
  }
  // Must be read before count, nullRecord and nullInterface, whose checks below look at whether a
  // status was given.
  if (auto status = keys.Find("status")) {
    fault.status = ReadStatus(*status);
  }
  if (auto port = keys.Find("port")) {
    fault.port = RequireFunction(scenario, *port).name;
  }
  if (auto offset = keys.Find("offset")) {
    fault.offset = static_cast<uint32_t>(offset->Number(0, kConfigSpaceSize - 1));
  }
  if (auto guid = keys.Find("guid")) {
    if (!guid->IsString() || !IsKnownGuidName(guid->String())) {
      guid->Expected("the name of a GUID the platform knows, such as \"gDsfProtocolGuid\"");
    }
    fault.guid = guid->String();
  }
  if (auto index = keys.Find("index")) {
    fault.index = index->Unsigned<uint16_t>();
  }
  fault.countOnly = keys.Bool("countOnly", false);
  // index is read above for this check. The flag can be true only if the key is present, so the
  // Require that supplies the key path always finds it.
  if (fault.countOnly && fault.index.has_value()) {
    keys.Require("countOnly").Fail("a call that asks only for the count has no index");
  }
  if (auto count = keys.Find("count")) {
    fault.count = count->Unsigned<uint16_t>();
    if (fault.status.has_value()) {
      count->Fail("a call answered with another count does not fail, so it takes no status");
    }
  }
  fault.nullRecord = keys.Bool("nullRecord", false);
  if (fault.nullRecord && fault.status.has_value()) {
    keys.Require("nullRecord").Fail("a call that succeeds without a record takes no status");
  }
  fault.nullInterface = keys.Bool("nullInterface", false);
  if (fault.nullInterface && fault.status.has_value()) {
    keys.Require("nullInterface").Fail("a call that succeeds without an interface takes no status");
  }
  if (auto ioPort = keys.Find("ioPort")) {
    fault.ioPort = ioPort->Unsigned<uint16_t>();
  }
  if (auto cpldAddress = keys.Find("cpldAddress")) {
    fault.cpldAddress = cpldAddress->Unsigned<uint16_t>();
  }
  return fault;
}

// Collects the injected failures. Only failCalls needs the scenario, to resolve port names;
// allocation numbers count from 1, and event names must be in kEvents.
Faults LoadFaults(const Value& value, const Scenario& scenario) {
  Object keys(value, {"failAllocation", "failInstall", "failEventSignal", "failCalls"});
  Faults faults;
  if (auto allocations = keys.Find("failAllocation")) {
    for (const Value& item : allocations->Items()) {
      faults.failAllocation.insert(item.Number(1, UINT64_MAX));
    }
  }
  faults.failInstall = keys.Bool("failInstall", false);
  if (auto signals = keys.Find("failEventSignal")) {
    for (const Value& item : signals->Items()) {
      faults.failEventSignal.insert(ReadEvent(item));
    }
  }
  if (auto calls = keys.Find("failCalls")) {
    for (const Value& item : calls->Items()) {
      faults.failCalls.push_back(LoadCallFault(item, scenario));
    }
  }
  return faults;
}

std::vector<Listener> LoadListeners(const Value& value) {
  std::vector<Listener> listeners;
  for (const Value& item : value.Items()) {
    Object keys(item, {"event", "calls"});
    Listener listener;
    listener.event = ReadEvent(keys.Require("event"));
    Value calls = keys.Require("calls");
    listener.calls = ReadCalls(calls, false);
    for (size_t i = 0; i < listener.calls.size(); i++) {
      // Compares with kServices[0], so the service that signals the legacy event has to stay first
      // in that table. The position i is the same in the parsed calls and in the array, which lets
      // the message point at the exact item.
      if (listener.event == kLegacyEvent && listener.calls[i].call == kServices[0]) {
        calls.Items()[i].Fail(std::string("a listener of ") + kLegacyEvent + " that calls " + kServices[0] +
                              " would wake itself without end");
      }
    }
    listeners.push_back(std::move(listener));
  }
  return listeners;
}

// Reads the root object section by section. Only "pci" is required, and a missing section leaves
// that part of the Scenario at its default. New sections that name functions must be read after
// LoadPci.
void Load(const Value& root, Scenario& scenario) {
  Object keys(root, {"description", "pci", "dpiPci2", "dpiNvme", "dsf", "settings", "cpld", "bmc", "faults",
                     "listeners", "steps"});
  if (auto description = keys.Find("description")) {
    scenario.description = description->String();
  }
  LoadPci(keys.Require("pci"), scenario);
  if (auto value = keys.Find("dpiPci2")) {
    scenario.dpiPci2 = LoadDpiPci2(*value, scenario);
  }
  if (auto value = keys.Find("dpiNvme")) {
    scenario.dpiNvme = LoadDpiNvme(*value, scenario);
  }
  if (auto value = keys.Find("dsf")) {
    scenario.dsf = LoadDsf(*value);
  }
  if (auto value = keys.Find("settings")) {
    scenario.settings = LoadSettings(*value);
  }
  if (auto value = keys.Find("cpld")) {
    scenario.cpld = scenario::LoadCpld(*value);
  }
  if (auto value = keys.Find("bmc")) {
    scenario.bmc = LoadBmc(*value);
  }
  if (auto value = keys.Find("faults")) {
    scenario.faults = LoadFaults(*value, scenario);
  }
  if (auto value = keys.Find("listeners")) {
    scenario.listeners = LoadListeners(*value);
  }
  if (auto value = keys.Find("steps")) {
    scenario.steps = ReadCalls(*value, true);
  } else {
    // Used only when "steps" is absent; "steps": [] gives a run without steps. The default steps
    // have free set to true, like a step written as a bare name.
    for (const char* step : kDefaultSteps) {
      scenario.steps.push_back({step, true});
    }
  }
}

}  // namespace

bool LoadScenarioText(std::string_view text, Scenario& scenario, std::string& error) {
  nlohmann::json root;
  try {
    // The last two arguments make the parser throw on a syntax error and skip comments, which
    // plain JSON does not allow.
    root = nlohmann::json::parse(text.begin(), text.end(), nullptr, true, true);
  } catch (const nlohmann::json::exception& e) {
    // A syntax error or a number too large for a double. Drop the library's
    // "[json.exception.parse_error.101] " prefix.
    std::string message = e.what();
    size_t start = message.find("] ");
    // Skips the two characters of "] " as well; a message without that mark is passed on whole.
    error = start == std::string::npos ? message : message.substr(start + 2);
    return false;
  }
  // Loading goes into a local, so that a failure halfway leaves the caller's scenario untouched.
  Scenario loaded;
  try {
    // The Values made from root hold pointers into it, so root has to live until Load is done. The
    // empty path makes the root's children start their key paths without a prefix.
    Load(Value(root, ""), loaded);
  } catch (const scenario::LoadError& e) {
    error = e.what();
    return false;
  }
  scenario = std::move(loaded);
  return true;
}

// Reads the whole file and hands it on as text. Only the open failure names the file; other errors
// start with a key path or the parser's message. An empty file is reported as a syntax error.
bool LoadScenarioFile(const std::string& path, Scenario& scenario, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path + ": cannot open the file";
    return false;
  }
  std::stringstream text;
  text << file.rdbuf();
  return LoadScenarioText(text.str(), scenario, error);
}

}  // namespace host
