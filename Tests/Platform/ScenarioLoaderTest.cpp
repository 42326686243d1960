// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The scenario loader: what it refuses, with which key path, and what it
// resolves for the platform (tables, names, defaults).
#include <gtest/gtest.h>

#include <string>

#include "ScenarioLoader.h"

namespace {

// Feeds JSON text to the scenario loader and checks both of its outcomes. For refusals, small
// builders wrap a faulty fragment in an otherwise good document, Refusal returns the loader's
// message, and the table compares that message in full, key path included. For accepted texts,
// Load returns the scenario and the tests at the end inspect its resolved fields: defaults, names
// turned into locations, and the difference between absent, null and empty tables. Load only
// records a failure and still returns, so the tests assert that a table or optional is there
// before most of their detailed checks.
host::Scenario Load(const std::string& text) {
  host::Scenario scenario;
  std::string error;
  EXPECT_TRUE(host::LoadScenarioText(text, scenario, error)) << error;
  return scenario;
}

// Succeeds only when the loader rejects the text. If the text is accepted, the failure prints it,
// since a builder has usually wrapped the case's own fragment and the table alone would not show
// the whole input.
std::string Refusal(const std::string& text) {
  host::Scenario scenario;
  std::string error;
  EXPECT_FALSE(host::LoadScenarioText(text, scenario, error)) << text;
  return error;
}

// Three good functions, then whatever the case puts in a fourth.
std::string WithFourthFunction(const std::string& keys) {
  // The case lands at index 3, which is why its messages speak of pci.functions[3]. The three
  // functions before it give it something to collide with: the name rp1 belongs to index 2 and the
  // location 0000:01:00.0 to index 1. The case must bring its own name and location.
  return R"({ "pci": { "functions": [
      { "name": "rp0", "location": "0000:00:01.0", "type": "rootPort", "secondaryBus": 1 },
      { "name": "nvme0", "location": "0000:01:00.0", "type": "nvme" },
      { "name": "rp1", "location": "0000:00:02.0", "type": "rootPort", "secondaryBus": 2 },
      { )" + keys + R"( } ] } })";
}

// The name and location come first and the case's keys after them. The bad location cases rely on
// this: they give location a second time, and the expected messages show that the later value is
// the one the loader examines.
std::string WithFunction(const std::string& keys) {
  return R"({ "pci": { "functions": [ { "name": "f", "location": "0000:00:01.0", )" + keys + R"( } ] } })";
}

// A board with one port and one drive, and the rest of the file after it.
std::string WithBoard(const std::string& rest) {
  // The pci object is already closed when the rest is appended, so the rest has to begin with a
  // comma, or be empty. Cases can refer to rp0, a hot-plug root port at 0000:00:01.0 leading to
  // bus 1, and to the drive nvme0 on that bus.
  return R"({ "pci": { "functions": [
      { "name": "rp0", "location": "0000:00:01.0", "type": "rootPort", "secondaryBus": 1, "hotPlug": true },
      { "name": "nvme0", "location": "0000:01:00.0", "type": "nvme" } ] } )" + rest + "}";
}

// The text is a whole document, ready for the loader, and the message is the complete expected
// error, not a fragment of it. Rewording a message in the loader therefore means changing the
// table as well.
struct RefusalCase {
  const char* what;
  std::string text;
  std::string message;
  // Keeps failure output to the short label; GoogleTest would otherwise print the parameter, with
  // its long JSON text, in its own fallback form.
  friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.what; }
};

class LoaderRefusal : public ::testing::TestWithParam<RefusalCase> {};

// An equality check pins the key path, the accepted range and the echo of the offending value
// together, so a refusal for some other reason does not pass as the right one.
TEST_P(LoaderRefusal, NamesTheKeyPath) {
  EXPECT_EQ(Refusal(GetParam().text), GetParam().message);
}

// Messages echo the value as the JSON had it: the number 300 appears bare, while the string
// "0x1FFFF" keeps its quotes. Ranges can depend on other keys: with secondaryBus 5 the subordinate
// bus must be 5..255, and a driveCount of 2 is refused when the connectors hold one entry. Run
// lengths count too: three bytes at 0xFFE would need 0x1000, one past the end. Keys 0x41 and 65
// are the same bus, hence a duplicate. Texts that contain a parenthesis followed by a quote use
// the x delimiter, because a plain raw string would end there.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoaderRefusal,
    ::testing::Values(
        RefusalCase{"bus out of range",
                    WithFourthFunction(R"("name": "rp2", "location": "0000:00:03.0", "type": "rootPort", "secondaryBus": 300)"),
                    "pci.functions[3].secondaryBus: expected 0..255, got 300"},
        RefusalCase{"no pci", "{}", "pci: required"},
        RefusalCase{"number beyond a double", R"({ "pci": {}, "x": -7000E00001000000100 })",
                    "number overflow parsing '-7000E00001000000100'"},
        RefusalCase{"unknown top-level key", R"({ "pci": {}, "colour": 1 })", "colour: unknown key"},
        RefusalCase{"unknown function key", WithFunction(R"("type": "nvme", "colour": 1)"),
                    "pci.functions[0].colour: unknown key"},
        RefusalCase{"not an object", R"([1])", "(top level): expected an object, got [1]"},
        RefusalCase{"wrong type", WithFunction(R"("type": "rootPort", "secondaryBus": 1, "hotPlug": "yes")"),
                    R"(pci.functions[0].hotPlug: expected true or false, got "yes")"},
        RefusalCase{"hex string out of range", WithFunction(R"("type": "nvme", "vendorId": "0x1FFFF")"),
                    R"(pci.functions[0].vendorId: expected 0..65535, got "0x1FFFF")"},
        RefusalCase{"decimal string", WithFunction(R"("type": "nvme", "vendorId": "12")"),
                    R"(pci.functions[0].vendorId: expected a number or a "0x" hex string, got "12")"},
        RefusalCase{"negative number", WithFunction(R"("type": "nvme", "deviceId": -1)"),
                    "pci.functions[0].deviceId: expected 0..65535, got -1"},
        RefusalCase{"fraction", WithFunction(R"("type": "rootPort", "secondaryBus": 1, "maxPayload": 1.5)"),
                    "pci.functions[0].maxPayload: expected 0..7, got 1.5"},
        RefusalCase{"unknown type", WithFunction(R"("type": "switch")"),
                    R"(pci.functions[0].type: expected one of rootPort, upstreamPort, downstreamPort, endpoint, nvme, pciBridge, cardbus, got "switch")"},
        RefusalCase{"missing type", WithFunction(R"("vendorId": 1)"), "pci.functions[0].type: required"},
        RefusalCase{"bridge without bus", WithFunction(R"("type": "downstreamPort")"),
                    "pci.functions[0].secondaryBus: required"},
        RefusalCase{"bus numbers on an endpoint", WithFunction(R"("type": "nvme", "secondaryBus": 3)"),
                    "pci.functions[0].secondaryBus: only bridges have bus numbers"},
        RefusalCase{"subordinate below secondary", WithFunction(R"("type": "rootPort", "secondaryBus": 5, "subordinateBus": 4)"),
                    "pci.functions[0].subordinateBus: expected 5..255, got 4"},
        RefusalCase{"physical slot too wide", WithFunction(R"("type": "rootPort", "secondaryBus": 1, "physicalSlot": 8192)"),
                    "pci.functions[0].physicalSlot: expected 0..8191, got 8192"},
        RefusalCase{"slot without PCI Express", WithFunction(R"("type": "pciBridge", "secondaryBus": 1, "hotPlug": true)"),
                    "pci.functions[0].hotPlug: needs the PCI Express capability (pcie is false)"},
        RefusalCase{"ssid alone", WithFunction(R"("type": "rootPort", "secondaryBus": 1, "ssid": 1)"),
                    "pci.functions[0].ssid: needs ssvid"},
        RefusalCase{"ssvid word", WithFunction(R"("type": "rootPort", "secondaryBus": 1, "ssvid": "plat")"),
                    R"(pci.functions[0].ssvid: expected a vendor ID or "platform", got "plat")"},
        RefusalCase{"bad location", WithFunction(R"("type": "nvme", "location": "00:01.0")"),
                    R"(pci.functions[0].location: expected a location "SSSS:BB:DD.F" (hex, device up to 1f, function up to 7), got "00:01.0")"},
        RefusalCase{"device above 0x1f", WithFunction(R"("type": "nvme", "location": "0000:00:20.0")"),
                    R"(pci.functions[0].location: expected a location "SSSS:BB:DD.F" (hex, device up to 1f, function up to 7), got "0000:00:20.0")"},
        RefusalCase{"duplicate name", WithFourthFunction(R"("name": "rp1", "location": "0000:00:03.0", "type": "nvme")"),
                    R"(pci.functions[3].name: "rp1" is also the name of pci.functions[2])"},
        RefusalCase{"duplicate location", WithFourthFunction(R"("name": "x", "location": "0000:01:00.0", "type": "nvme")"),
                    "pci.functions[3].location: the same location as pci.functions[1]"},
        RefusalCase{"config past the end", WithFunction(R"("type": "nvme", "config": { "0xFFE": "00 00 00" })"),
                    "pci.functions[0].config.0xFFE: runs past the last byte, 0xFFF"},
        RefusalCase{"config odd digits", WithFunction(R"("type": "nvme", "config": { "0x40": "1 2" })"),
                    R"(pci.functions[0].config.0x40: expected hex bytes of two digits each, got "1 2")"},
        RefusalCase{"no host bridge below", R"({ "pci": { "hostBridges": [ { "bus": 16 } ],
                        "functions": [ { "name": "f", "location": "0000:08:00.0", "type": "nvme" } ] } })",
                    "pci.functions[0]: no host bridge of its segment has a root bus at or below its bus"},
        RefusalCase{"unknown port", WithBoard(R"(, "dpiPci2": { "direct": [ { "locationType": 18, "port": "rp9", "bay": 0, "slot": 0 } ] })"),
                    R"(dpiPci2.direct[0].port: no function is named "rp9")"},
        RefusalCase{"two paths", WithBoard(R"(, "dpiPci2": { "direct": [ { "locationType": 18, "port": "rp0", "devicePath": null, "bay": 0, "slot": 0 } ] })"),
                    "dpiPci2.direct[0].devicePath: only one of port, devicePath, devicePathHex may be given"},
        RefusalCase{"no path", WithBoard(R"(, "dpiPci2": { "direct": [ { "locationType": 18, "bay": 0, "slot": 0 } ] })"),
                    "dpiPci2.direct[0]: needs one of port, devicePath, devicePathHex"},
        RefusalCase{"bay required", WithBoard(R"(, "dpiPci2": { "direct": [ { "locationType": 18, "port": "rp0", "slot": 0 } ] })"),
                    "dpiPci2.direct[0].bay: required"},
        RefusalCase{"bad path node", WithBoard(R"x(, "dpiPci2": { "direct": [ { "locationType": 18, "devicePath": "PciRoot(0x0)/Usb(1,0)", "bay": 0, "slot": 0 } ] })x"),
                    R"x(dpiPci2.direct[0].devicePath: node "Usb(1,0)": expected PciRoot(UID), PcieRoot(UID), Acpi(HID,UID) or Pci(Dev,Fn))x"},
        RefusalCase{"path device too big", WithBoard(R"x(, "dpiPci2": { "direct": [ { "locationType": 18, "devicePath": "PciRoot(0x0)/Pci(0x20,0x0)", "bay": 0, "slot": 0 } ] })x"),
                    R"x(dpiPci2.direct[0].devicePath: node "Pci(0x20,0x0)": expected Pci(Dev,Fn) with Dev up to 0x1F and Fn up to 7)x"},
        RefusalCase{"hid on a NULL path", WithBoard(R"(, "dpiPci2": { "direct": [ { "locationType": 18, "devicePath": null, "hid": 1, "bay": 0, "slot": 0 } ] })"),
                    "dpiPci2.direct[0].hid: a NULL path has no node to change"},
        RefusalCase{"unknown root port", WithBoard(R"(, "dpiPci2": { "switch": [ { "rootPort": "rp7", "bay": 0, "slot": 0 } ] })"),
                    R"(dpiPci2.switch[0].rootPort: expected a location "SSSS:BB:DD.F" or the name of a function, got "rp7")"},
        RefusalCase{"drive count above entries", WithBoard(R"(, "dpiNvme": { "busSequence": { "driveCount": 2, "connectors": [ { "entries": [ { "bus": 1 } ] } ] } })"),
                    "dpiNvme.busSequence.driveCount: expected 0..1, got 2"},
        RefusalCase{"entry without bus", WithBoard(R"(, "dpiNvme": { "busSequence": { "connectors": [ { "entries": [ { "port": "rp0" } ] } ] } })"),
                    "dpiNvme.busSequence.connectors[0].entries[0].bus: required"},
        RefusalCase{"unknown entry key", WithBoard(R"(, "dpiNvme": { "busSequence": { "connectors": [ { "entries": [ { "bus": 1, "colour": 2 } ] } ] } })"),
                    "dpiNvme.busSequence.connectors[0].entries[0].colour: unknown key"},
        RefusalCase{"unknown swizzle", WithBoard(R"(, "dpiNvme": { "swizzle": "shuffle" })"),
                    R"(dpiNvme.swizzle: expected one of identity, reverse, invalidateFirst, or { "fail": "EFI_DEVICE_ERROR" }, got "shuffle")"},
        RefusalCase{"unknown status", WithBoard(R"(, "dpiNvme": { "swizzle": { "fail": "EFI_BROKEN" } })"),
                    R"(dpiNvme.swizzle.fail: expected a UEFI status name such as "EFI_DEVICE_ERROR", got "EFI_BROKEN")"},
        RefusalCase{"setting of a number", WithBoard(R"(, "settings": { "ESISSDSettingCust1": 1 })"),
                    R"(settings.ESISSDSettingCust1: expected a string or { "hex": "..." }, got 1)"},
        RefusalCase{"backplane ID of 11 bits", WithBoard(R"(, "cpld": { "backplanes": [ { "bpId": 1024, "bays": [0] } ] })"),
                    "cpld.backplanes[0].bpId: expected 0..1023, got 1024"},
        RefusalCase{"backplane without bays", WithBoard(R"(, "cpld": { "backplanes": [ { "bpId": 1 } ] })"),
                    "cpld.backplanes[0].bays: required"},
        RefusalCase{"cpld bytes past the end", WithBoard(R"(, "cpld": { "bytes": { "0xFFFF": "00 00" } })"),
                    "cpld.bytes.0xFFFF: runs past the last byte, 0xFFFF"},
        RefusalCase{"bmc key not a bus", WithBoard(R"(, "bmc": { "storageMapping": { "bus5": { "bay": 1, "slot": 2 } } })"),
                    R"(bmc.storageMapping.bus5: expected a key that is a number ("0x41" or "65"))"},
        RefusalCase{"bmc bus given twice", WithBoard(R"(, "bmc": { "storageMapping": { "0x41": { "bay": 1, "slot": 2 }, "65": { "bay": 1, "slot": 2 } } })"),
                    "bmc.storageMapping.65: bus 65 is given twice"},
        RefusalCase{"exchange 0", WithBoard(R"(, "bmc": { "failExchanges": [0] })"),
                    "bmc.failExchanges[0]: expected 1..4294967295, got 0"},
        RefusalCase{"allocation 0", WithBoard(R"(, "faults": { "failAllocation": [0] })"),
                    "faults.failAllocation[0]: expected 1..18446744073709551615, got 0"},
        RefusalCase{"unknown event", WithBoard(R"(, "faults": { "failEventSignal": ["gOtherGuid"] })"),
                    R"(faults.failEventSignal[0]: expected one of gNvmeLegacyBaySlotDataAvailableGuid, gNvmeTessaroBaySlotDataCompletedGuid, got "gOtherGuid")"},
        RefusalCase{"unknown call", WithBoard(R"(, "faults": { "failCalls": [ { "call": "Pci.Modify" } ] })"),
                    "faults.failCalls[0].call: expected one of AllocatePool, HandleProtocol, LocateHandleBuffer, "
                    "LocateProtocol, LocateDevicePath, InstallMultipleProtocolInterfaces, InstallProtocolInterface, "
                    "UninstallProtocolInterface, Pci.Read, Pci.Write, GetLocation, EcamRead, GetDirectPortEntry, "
                    "GetSwitchPortEntry, GetDpiPortInfo, GetNvmeBusSequence, SwizzleNvmeEntries, IsFeatureSet, "
                    "GetSettingValue, SendIpmiCommand, IoRead8, got \"Pci.Modify\""},
        RefusalCase{"call without a name", WithBoard(R"(, "faults": { "failCalls": [ { "nth": 1 } ] })"),
                    "faults.failCalls[0].call: required"},
        RefusalCase{"filter the call does not take", WithBoard(R"(, "faults": { "failCalls": [ { "call": "Pci.Read", "guid": "gDsfProtocolGuid" } ] })"),
                    "faults.failCalls[0].guid: a Pci.Read fault has no such key"},
        RefusalCase{"status of a call without one", WithBoard(R"(, "faults": { "failCalls": [ { "call": "IoRead8", "status": "EFI_DEVICE_ERROR" } ] })"),
                    "faults.failCalls[0].status: a IoRead8 fault has no such key"},
        RefusalCase{"unknown GUID name", WithBoard(R"(, "faults": { "failCalls": [ { "call": "LocateProtocol", "guid": "gNoSuchGuid" } ] })"),
                    R"(faults.failCalls[0].guid: expected the name of a GUID the platform knows, such as "gDsfProtocolGuid", got "gNoSuchGuid")"},
        RefusalCase{"fault on an unknown port", WithBoard(R"(, "faults": { "failCalls": [ { "call": "GetLocation", "port": "rp9" } ] })"),
                    R"(faults.failCalls[0].port: no function is named "rp9")"},
        RefusalCase{"call 0", WithBoard(R"(, "faults": { "failCalls": [ { "call": "AllocatePool", "nth": 0 } ] })"),
                    "faults.failCalls[0].nth: expected 1..18446744073709551615, got 0"},
        RefusalCase{"offset past the space", WithBoard(R"(, "faults": { "failCalls": [ { "call": "EcamRead", "offset": "0x1000" } ] })"),
                    R"(faults.failCalls[0].offset: expected 0..4095, got "0x1000")"},
        RefusalCase{"count call with an index", WithBoard(R"(, "faults": { "failCalls": [ { "call": "GetDirectPortEntry", "index": 1, "countOnly": true } ] })"),
                    "faults.failCalls[0].countOnly: a call that asks only for the count has no index"},
        RefusalCase{"another count and a status", WithBoard(R"(, "faults": { "failCalls": [ { "call": "GetSwitchPortEntry", "status": "EFI_NOT_FOUND", "count": 2 } ] })"),
                    "faults.failCalls[0].count: a call answered with another count does not fail, so it takes no status"},
        RefusalCase{"no record and a status", WithBoard(R"(, "faults": { "failCalls": [ { "call": "GetDpiPortInfo", "status": "EFI_NOT_FOUND", "nullRecord": true } ] })"),
                    "faults.failCalls[0].nullRecord: a call that succeeds without a record takes no status"},
        RefusalCase{"no interface and a status", WithBoard(R"(, "faults": { "failCalls": [ { "call": "LocateProtocol", "status": "EFI_NOT_FOUND", "nullInterface": true } ] })"),
                    "faults.failCalls[0].nullInterface: a call that succeeds without an interface takes no status"},
        RefusalCase{"recursive listener", WithBoard(R"(, "listeners": [ { "event": "gNvmeLegacyBaySlotDataAvailableGuid",
                        "calls": ["GetNVMeBaySlotMap", { "call": "SetPcieSsdBayAndSlotNumbersToBrovik" }] } ])"),
                    "listeners[0].calls[1]: a listener of gNvmeLegacyBaySlotDataAvailableGuid that calls "
                    "SetPcieSsdBayAndSlotNumbersToBrovik would wake itself without end"},
        RefusalCase{"load in a listener", WithBoard(R"(, "listeners": [ { "event": "gNvmeTessaroBaySlotDataCompletedGuid", "calls": ["load"] } ])"),
                    R"(listeners[0].calls[0]: expected one of SetPcieSsdBayAndSlotNumbersToBrovik, GetPcieSsdSlotInfoList, PrepareNVMeBusToBaySlotMap, GetNVMeBaySlotMap, ConfigureMaxPayloadSize, got "load")"},
        RefusalCase{"unknown step", WithBoard(R"(, "steps": ["load", "Boot"])"),
                    R"(steps[1]: expected one of SetPcieSsdBayAndSlotNumbersToBrovik, GetPcieSsdSlotInfoList, PrepareNVMeBusToBaySlotMap, GetNVMeBaySlotMap, ConfigureMaxPayloadSize, load, loadAgain, got "Boot")"},
        RefusalCase{"step free not a boolean", WithBoard(R"(, "steps": [{ "call": "GetPcieSsdSlotInfoList", "free": 0 }])"),
                    "steps[0].free: expected true or false, got 0"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) {
      std::string name;
      for (const char* c = info.param.what; *c; c++) {
        // Test names may hold only letters, digits and underscores, and must be unique within the
        // suite. A new label that differs from an old one only in punctuation would clash with it,
        // since "call 0" and "call-0" both become call_0.
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      }
      return name;
    });

// The text closes the pci object on its second line and then has a bracket where a comma or a
// closing brace must come. That line is a space, a brace, a space and the bracket, so the error is
// at column 4.
TEST(Loader, ReportsWhereTheJsonBreaks) {
  std::string message = Refusal("{ \"pci\": {\n } ]");
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test. The rest of the message is the JSON library's own wording and is left unpinned.
  EXPECT_EQ(message.rfind("parse error at line 2, column 4", 0), 0u) << message;
}

TEST(Loader, TakesCommentsHexStringsAndDefaults) {
  // Both comment styles are in the text on purpose: plain JSON has none, so the load succeeds only
  // while the loader has the parser skip them.
  host::Scenario scenario = Load(R"({
      // a board with one drive
      "pci": { /* no host bridges given */ "functions": [
        { "name": "rp0", "location": "0000:00:1c.7", "type": "rootPort", "secondaryBus": "0x3A" } ] } })");
  // Without a hostBridges key the loader supplies one bridge. It has to exist, because a function
  // needs a host bridge of its segment at or below its bus, and rp0 on bus 0 would be refused
  // otherwise.
  ASSERT_EQ(scenario.hostBridges.size(), 1u);
  EXPECT_EQ(scenario.hostBridges[0].segment, 0);
  EXPECT_EQ(scenario.hostBridges[0].bus, 0);
  // This is the compressed EISA form of PNP0A03, the ID of a PCI host bridge.
  EXPECT_EQ(scenario.hostBridges[0].hid, 0x0A0341D0u);
  ASSERT_EQ(scenario.functions.size(), 1u);
  // Location fields are hexadecimal without a prefix, so 1c is device 28 and not a malformed
  // decimal.
  EXPECT_EQ(scenario.functions[0].device, 0x1C);
  EXPECT_EQ(scenario.functions[0].function, 7);
  EXPECT_EQ(scenario.functions[0].config[0x19], 0x3A);
  // Offset 0x19 holds the secondary bus and 0x1A the subordinate bus. With only secondaryBus
  // given, the subordinate takes the same number, so the port covers exactly one bus.
  EXPECT_EQ(scenario.functions[0].config[0x1A], 0x3A);
  // Sections that the text leaves out stay empty optionals, which lets the platform tell a missing
  // protocol from one that is present with an empty table.
  EXPECT_FALSE(scenario.dpiPci2 || scenario.dpiNvme || scenario.dsf || scenario.settings || scenario.bmc);
  // The CPLD image has its full size even when nothing describes it, with 0xFF in every register.
  EXPECT_EQ(std::count(scenario.cpld.begin(), scenario.cpld.end(), 0xFF), static_cast<long>(host::kCpldRegisterCount));
  std::vector<std::string> steps;
  for (const host::Call& step : scenario.steps) {
    // A step given as a bare name, or filled in by default, has free set; it is cleared only by
    // the object form with "free": false.
    EXPECT_TRUE(step.free);
    steps.push_back(step.call);
  }
  // This is the sequence that runs when a file has no steps key. The order is compared too, with
  // the driver load ahead of the calls.
  EXPECT_EQ(steps, (std::vector<std::string>{"load", "SetPcieSsdBayAndSlotNumbersToBrovik", "GetPcieSsdSlotInfoList",
                                             "ConfigureMaxPayloadSize"}));
}

TEST(Loader, ResolvesThePlatformProtocols) {
  // One document exercises all the optional sections at once. The first switch entry gives its
  // root port as a location where this board has no function, which is accepted; the second uses a
  // name, which must belong to a described function. Numbers appear both as JSON numbers and as
  // hex strings to show that the two forms are interchangeable.
  host::Scenario scenario = Load(WithBoard(R"(,
      "dpiPci2": { "switch": [ { "locationId": 7, "index": 3, "rootPort": "0123:45:1f.6", "bay": 2, "slot": 9 },
                               { "rootPort": "rp0", "bay": "0xFF", "slot": 255 } ] },
      "dpiNvme": { "portInfo": null, "swizzle": { "fail": "EFI_DEVICE_ERROR" },
                   "busSequence": { "connectors": [
                     { "entries": [ { "bus": 1, "port": "rp0" }, { "bus": 2, "valid": 0, "dspSlotNum": 5 } ] },
                     { "connectorNum": 9, "connectorType": 2, "entries": [ { "bus": 3, "port": null } ] } ] } },
      "dsf": { "features": [54, "0x10"] },
      "settings": { "ESISSDSettingCust1": "Enabled", "Raw": { "hex": "45006E00" } },
      "bmc": { "storageMapping": { "0x41": { "bay": 2, "slot": 0 }, "66": { "bay": 3, "slot": 1 } }, "failExchanges": [3] },
      "faults": { "failAllocation": [7, 2], "failInstall": true, "failEventSignal": ["gNvmeLegacyBaySlotDataAvailableGuid"] },
      "listeners": [ { "event": "gNvmeTessaroBaySlotDataCompletedGuid", "calls": ["GetNVMeBaySlotMap", { "call": "GetPcieSsdSlotInfoList", "free": false }] } ],
      "steps": ["load", { "call": "GetPcieSsdSlotInfoList", "free": false }, "loadAgain"])"));
  ASSERT_TRUE(scenario.dpiPci2);
  // The switch table was given and the direct table was not, so the section exists with one of its
  // two tables empty. Each table is optional by itself.
  EXPECT_FALSE(scenario.dpiPci2->direct);
  ASSERT_TRUE(scenario.dpiPci2->switchEntries);
  const auto& table = *scenario.dpiPci2->switchEntries;
  // An assertion rather than an expectation, since the checks below index both entries and must
  // not run on a shorter table.
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].locationId, 7u);
  EXPECT_EQ(table[0].index, 3);
  // The location's segment is 0x0123, and only its low byte fits the entry: 0x0123 & 0xFF = 0x23.
  EXPECT_EQ(table[0].rootPortSegment, 0x23);  // 8 bits of the segment
  EXPECT_EQ(table[0].rootPortBus, 0x45);
  EXPECT_EQ(table[0].rootPortDevice, 0x1F);
  EXPECT_EQ(table[0].rootPortFunction, 6);
  EXPECT_EQ(table[0].bay, 2);
  EXPECT_EQ(table[0].slot, 9);
  // An entry without a locationId gets 0.
  EXPECT_EQ(table[1].locationId, 0u);
  EXPECT_EQ(table[1].rootPortDevice, 1);  // rp0 is 0000:00:01.0
  // The text gives this bay as the string "0xFF" and the slot as the number 255, the same value in
  // two notations. It is the top of the one-byte range and is kept as it is.
  EXPECT_EQ(table[1].bay, 0xFF);

  ASSERT_TRUE(scenario.dpiNvme);
  // The text says null here, which leaves the field empty; the last test shows a number being
  // kept.
  EXPECT_FALSE(scenario.dpiNvme->portInfo);
  EXPECT_EQ(scenario.dpiNvme->swizzle, host::Swizzle::Fail);
  // In a 64-bit EFI_STATUS the top bit marks an error, and EFI_DEVICE_ERROR is code 7, which
  // together make this value. The name in the file is resolved at load time, so a misspelt one is
  // refused there.
  EXPECT_EQ(scenario.dpiNvme->swizzleFailStatus, 0x8000000000000007ULL);
  ASSERT_TRUE(scenario.dpiNvme->busSequence);
  const host::BusSequence& sequence = *scenario.dpiNvme->busSequence;
  // With no driveCount key the loader counts the entries of all connectors: two in the first and
  // one in the second. The entry marked valid 0 is counted as well.
  EXPECT_EQ(sequence.driveCount, 3);
  ASSERT_EQ(sequence.connectors.size(), 2u);
  EXPECT_EQ(sequence.connectors[0].connectorNum, 0);
  // A connector number given in the file is kept, so it need not match the connector's position in
  // the list: this one is at index 1 and carries 9.
  EXPECT_EQ(sequence.connectors[1].connectorNum, 9);
  EXPECT_EQ(sequence.connectors[1].connectorType, 2);
  ASSERT_EQ(sequence.connectors[0].entries.size(), 2u);
  EXPECT_EQ(sequence.connectors[0].entries[0].port, "rp0");
  // The first entry has no valid key and is taken as valid; an entry is made invalid by writing 0,
  // as the second one does.
  EXPECT_EQ(sequence.connectors[0].entries[0].valid, 1);
  // Leaving port out gives an empty optional and not an empty name. The entry keeps its bus, so a
  // drive can be listed without a port above it.
  EXPECT_FALSE(sequence.connectors[0].entries[1].port);
  EXPECT_EQ(sequence.connectors[0].entries[1].valid, 0);
  EXPECT_EQ(sequence.connectors[0].entries[1].dspSlotNum, 5);

  ASSERT_TRUE(scenario.dsf);
  // Feature numbers are gathered in a set, so their order in the file is lost: 54 and "0x10"
  // compare equal to {16, 54}.
  EXPECT_EQ(scenario.dsf->features, (std::set<uint32_t>{0x10, 54}));
  ASSERT_TRUE(scenario.settings);
  // A string setting is stored as UTF-16 little-endian with a terminating zero, the form of a UEFI
  // string. "Enabled" has 7 characters, so it takes 7 * 2 + 2 = 16 bytes. The setting's name is a
  // UTF-16 key too, hence the u prefix.
  EXPECT_EQ(scenario.settings->at(u"ESISSDSettingCust1"),
            (host::Bytes{'E', 0, 'n', 0, 'a', 0, 'b', 0, 'l', 0, 'e', 0, 'd', 0, 0, 0}));
  // The hex form is stored byte for byte, without a terminator: 8 digits give 4 bytes. That makes
  // it the way to describe a value that is not a proper string.
  EXPECT_EQ(scenario.settings->at(u"Raw"), (host::Bytes{0x45, 0x00, 0x6E, 0x00}));
  ASSERT_TRUE(scenario.bmc);
  // JSON object keys are always strings, so a bus may be written in hex or in decimal: "0x41" is
  // bus 65 and "66" is bus 66. Each pair is bay first, slot second, matching the device's table.
  EXPECT_EQ(scenario.bmc->storageMapping, (std::map<uint8_t, std::pair<uint8_t, uint8_t>>{{0x41, {2, 0}}, {66, {3, 1}}}));
  EXPECT_EQ(scenario.bmc->failExchanges, (std::set<uint32_t>{3}));
  // The file lists 7 before 2. As a set of call numbers starting from 1, the order carries no
  // meaning and a repeated number would have no further effect.
  EXPECT_EQ(scenario.faults.failAllocation, (std::set<uint64_t>{2, 7}));
  EXPECT_TRUE(scenario.faults.failInstall);
  EXPECT_EQ(scenario.faults.failEventSignal, (std::set<std::string>{"gNvmeLegacyBaySlotDataAvailableGuid"}));
  ASSERT_EQ(scenario.listeners.size(), 1u);
  // Guards the two index accesses below; calls keep the order of the file, which the next two
  // checks rely on.
  ASSERT_EQ(scenario.listeners[0].calls.size(), 2u);
  EXPECT_TRUE(scenario.listeners[0].calls[0].free);
  // Listener calls accept the same two forms as steps: a bare name leaves free set, and the object
  // form can clear it.
  EXPECT_FALSE(scenario.listeners[0].calls[1].free);
  ASSERT_EQ(scenario.steps.size(), 3u);
  EXPECT_EQ(scenario.steps[1].call, "GetPcieSsdSlotInfoList");
  EXPECT_FALSE(scenario.steps[1].free);
  // A steps key replaces the default sequence as a whole. These three are all that is there, with
  // nothing added before or after them.
  EXPECT_EQ(scenario.steps[2].call, "loadAgain");
}

// Tells apart three ways of having no table data: a key that is missing, one set to null, and one
// holding an empty list. The first two leave the optional empty, while the last gives a table that
// exists and has no entries.
TEST(Loader, ProtocolTablesThatAreAbsentOrNull) {
  host::Scenario scenario = Load(WithBoard(R"(, "dpiPci2": { "direct": [] }, "dpiNvme": { "portInfo": 2, "busSequence": null }, "steps": [])"));
  ASSERT_TRUE(scenario.dpiPci2);
  // Both halves matter: the optional must hold a value, and the list in it must be empty. Checking
  // the first also keeps the second from reading an optional without a value.
  EXPECT_TRUE(scenario.dpiPci2->direct && scenario.dpiPci2->direct->empty());
  EXPECT_FALSE(scenario.dpiPci2->switchEntries);
  EXPECT_EQ(scenario.dpiNvme->portInfo, 2);
  EXPECT_FALSE(scenario.dpiNvme->busSequence);
  // With no swizzle key the entries keep their order.
  EXPECT_EQ(scenario.dpiNvme->swizzle, host::Swizzle::Identity);
  // An empty steps list is respected and does not fall back to the four default steps, so a
  // scenario can be described without running anything.
  EXPECT_TRUE(scenario.steps.empty());
}

}  // namespace
