// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Device paths: derived from the topology for every function, and given by
// the direct-connect table as a port, as text or as bytes.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ScenarioLoader.h"

namespace {

using host::Bytes;

// UEFI device-path nodes, built from the UEFI specification's node layouts.
Bytes Acpi(uint32_t hid, uint32_t uid) {
  // The 12 is the length of the whole node: 4 header bytes plus the two 4-byte numbers appended
  // below. It has to change with them, because a reader steps from one node to the next by this
  // length.
  Bytes node = {0x02, 0x01, 12, 0};
  for (uint32_t value : {hid, uid}) {
    for (int i = 0; i < 4; i++) {
      // Low byte first, as UEFI stores numbers: HID 0x0A0341D0 goes out as D0 41 03 0A.
      node.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
  }
  return node;
}

Bytes Pci(uint8_t device, uint8_t function) {
  // The node stores the function before the device, the reverse of the parameter order: Pci(3, 2)
  // ends in the bytes 02 03.
  return {0x01, 0x01, 6, 0, function, device};
}

Bytes Path(std::initializer_list<Bytes> nodes) {
  Bytes path;
  for (const Bytes& node : nodes) {
    path.insert(path.end(), node.begin(), node.end());
  }
  // The end node belongs to the whole path and is added once, after the last node. Acpi plus one
  // Pci therefore gives 12 + 6 + 4 = 22 bytes.
  path.insert(path.end(), {0x7F, 0xFF, 0x04, 0x00});
  return path;
}

// A compressed EISA ID: the low half, 0x41D0, encodes the letters PNP and the high half is the
// product number. The text form "PNP0A03" in the direct table has to come out as this same value.
constexpr uint32_t kPnp0A03 = 0x0A0341D0;
constexpr uint32_t kPnp0A08 = 0x0A0841D0;

// Two host bridges on segment 0 (buses 0 and 0x80) and one on segment 1; a
// switch below a root port of the second; a drive on a bus no bridge reaches.
const char* kTopology = R"json({ "pci": {
    "hostBridges": [ { "name": "hb0" }, { "name": "hb1", "bus": "0x80", "uid": 1, "hid": "0x0A0841D0" },
                     { "name": "hb2", "segment": 1, "bus": 0, "uid": 2 } ],
    "functions": [
      { "name": "nvme3", "location": "0000:84:00.0", "type": "nvme" },
      { "name": "rp0", "location": "0000:00:01.0", "type": "rootPort", "secondaryBus": 1 },
      { "name": "nvme0", "location": "0000:01:00.0", "type": "nvme" },
      { "name": "rp8", "location": "0000:80:03.2", "type": "rootPort", "secondaryBus": "0x81", "subordinateBus": "0x85" },
      { "name": "usp", "location": "0000:81:00.0", "type": "upstreamPort", "secondaryBus": "0x82", "subordinateBus": "0x85" },
      { "name": "dsp1", "location": "0000:82:01.0", "type": "downstreamPort", "secondaryBus": "0x83" },
      { "name": "dsp2", "location": "0000:82:02.0", "type": "downstreamPort", "secondaryBus": "0x84" },
      { "name": "nvme1", "location": "0000:83:00.0", "type": "nvme" },
      { "name": "lost", "location": "0000:90:00.1", "type": "nvme" },
      { "name": "rpS1", "location": "0001:00:01.0", "type": "rootPort", "secondaryBus": 1 },
      { "name": "nvmeS1", "location": "0001:01:00.0", "type": "nvme" } ] },
  "dpiPci2": { "direct": [
      { "locationType": 18, "port": "rp8", "bay": 1, "slot": 2 },
      { "locationType": 18, "port": "rp0", "hid": "0x0A0841D0", "bay": 1, "slot": 3 },
      { "locationType": 19, "devicePath": "PciRoot(0x0)/Pci(0x1,0x0)", "bay": 0, "slot": 0 },
      { "locationType": 21, "devicePath": "PcieRoot(0x1)/Pci(0x1F,0x7)", "bay": 0, "slot": 0 },
      { "locationType": 22, "devicePath": "Acpi(PNP0A03,0x2)/Pci(0x3,0x2)/Pci(0x0,0x0)", "bay": 0, "slot": 0 },
      { "locationType": 22, "devicePath": "Acpi(0x0A0841D0,5)", "hid": 7, "bay": 0, "slot": 0 },
      { "locationType": 18, "devicePathHex": "01 01 06 00 00 01 7f ff 04 00", "bay": 0, "slot": 0 },
      { "locationType": 18, "devicePath": null, "bay": 255, "slot": 255 } ] } })json";

host::Scenario LoadTopology() {
  host::Scenario scenario;
  std::string error;
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does not
  // compile in a function that returns a scenario.
  EXPECT_TRUE(host::LoadScenarioText(kTopology, scenario, error)) << error;
  return scenario;
}

TEST(DevicePath, FollowsTheBridgesFromTheHostBridge) {
  host::Scenario scenario = LoadTopology();
  // Each path is found by climbing from the function's bus to the bridge that has it as secondary
  // bus. For nvme1, bus 0x83 leads to dsp1, bus 0x82 to usp, bus 0x81 to rp8, and bus 0x80 is the
  // root bus of hb1. nvme3 stands in the file before its bridges, so the result must not depend on
  // the order of the functions.
  const std::map<std::string, Bytes> expected = {
      {"rp0", Path({Acpi(kPnp0A03, 0), Pci(1, 0)})},
      {"nvme0", Path({Acpi(kPnp0A03, 0), Pci(1, 0), Pci(0, 0)})},
      {"rp8", Path({Acpi(kPnp0A08, 1), Pci(3, 2)})},
      {"usp", Path({Acpi(kPnp0A08, 1), Pci(3, 2), Pci(0, 0)})},
      {"dsp1", Path({Acpi(kPnp0A08, 1), Pci(3, 2), Pci(0, 0), Pci(1, 0)})},
      {"dsp2", Path({Acpi(kPnp0A08, 1), Pci(3, 2), Pci(0, 0), Pci(2, 0)})},
      {"nvme1", Path({Acpi(kPnp0A08, 1), Pci(3, 2), Pci(0, 0), Pci(1, 0), Pci(0, 0)})},
      {"nvme3", Path({Acpi(kPnp0A08, 1), Pci(3, 2), Pci(0, 0), Pci(2, 0), Pci(0, 0)})},
      // No bridge leads to bus 0x90: the function hangs below its host bridge.
      {"lost", Path({Acpi(kPnp0A08, 1), Pci(0, 1)})},
      {"rpS1", Path({Acpi(kPnp0A03, 2), Pci(1, 0)})},
      {"nvmeS1", Path({Acpi(kPnp0A03, 2), Pci(1, 0), Pci(0, 0)})},
  };
  ASSERT_EQ(scenario.functions.size(), expected.size());
  for (const host::PciFunction& f : scenario.functions) {
    // at() throws for a function the map does not know, so a function added to the topology needs
    // its entry here too.
    EXPECT_EQ(f.devicePath, expected.at(f.name)) << f.name;
  }
}

TEST(DevicePath, DirectTableTakesPortsTextAndBytes) {
  host::Scenario scenario = LoadTopology();
  ASSERT_TRUE(scenario.dpiPci2 && scenario.dpiPci2->direct);
  const std::vector<host::DirectPortEntry>& direct = *scenario.dpiPci2->direct;
  // In table order: two ports, three text paths with named or numeric HIDs, a text path whose HID
  // is replaced by 7, raw bytes taken as given, and a null path that stays an entry without a
  // value.
  const std::vector<std::optional<Bytes>> expected = {
      Path({Acpi(kPnp0A08, 1), Pci(3, 2)}),
      Path({Acpi(kPnp0A08, 0), Pci(1, 0)}),  // rp0 with its first HID replaced
      Path({Acpi(kPnp0A03, 0), Pci(1, 0)}),
      Path({Acpi(kPnp0A08, 1), Pci(0x1F, 7)}),
      Path({Acpi(kPnp0A03, 2), Pci(3, 2), Pci(0, 0)}),
      Path({Acpi(7, 5)}),
      Bytes{0x01, 0x01, 0x06, 0x00, 0x00, 0x01, 0x7F, 0xFF, 0x04, 0x00},
      std::nullopt,
  };
  // Fatal, because the loop below indexes expected by the position in direct.
  ASSERT_EQ(direct.size(), expected.size());
  for (size_t i = 0; i < direct.size(); i++) {
    EXPECT_EQ(direct[i].devicePath, expected[i]) << "direct[" << i << "]";
  }
  EXPECT_EQ(direct[0].locationType, 18u);
  EXPECT_EQ(direct[0].bay, 1);
  EXPECT_EQ(direct[0].slot, 2);
  EXPECT_EQ(direct[7].bay, 255);
  // The function's own path is not changed by the table's HID.
  EXPECT_EQ(scenario.functions[1].devicePath, Path({Acpi(kPnp0A03, 0), Pci(1, 0)}));
}

// A function given its path's bytes carries them as they are, well formed or
// not; the paths derived for the others, its children among them, do not change.
TEST(DevicePath, AFunctionCanCarryTheBytesItIsGiven) {
  host::Scenario scenario;
  std::string error;
  ASSERT_TRUE(host::LoadScenarioText(R"json({ "pci": { "functions": [
      { "name": "rp0", "location": "0000:00:01.0", "type": "rootPort", "secondaryBus": 1, "devicePathHex": "01 01 04 00 7f ff" },
      { "name": "nvme0", "location": "0000:01:00.0", "type": "nvme" } ] },
    "dpiPci2": { "direct": [ { "locationType": 18, "port": "rp0", "bay": 0, "slot": 0 } ] } })json",
                                     scenario, error))
      << error;
  ASSERT_EQ(scenario.functions.size(), 2u);
  EXPECT_EQ(scenario.functions[0].devicePath, (Bytes{0x01, 0x01, 0x04, 0x00, 0x7F, 0xFF}));
  EXPECT_EQ(scenario.functions[1].devicePath, Path({Acpi(kPnp0A03, 0), Pci(1, 0), Pci(0, 0)}));
  ASSERT_TRUE(scenario.dpiPci2 && scenario.dpiPci2->direct);
  EXPECT_EQ((*scenario.dpiPci2->direct)[0].devicePath, scenario.functions[0].devicePath);
}

}  // namespace
