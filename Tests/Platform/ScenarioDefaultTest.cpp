// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The built-in default platform holds together: its tables name live
// hot-plug ports, and the BMC knows every drive bus at the bay and slot the
// platform's tables give it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "ScenarioLoader.h"
#include "ScenarioTest.h"

namespace {

const std::string kDefaultFile = std::string(OSKAN_SOURCE_DIR) + "/Scenarios/default.json";

host::Scenario LoadDefault() {
  host::Scenario scenario;
  std::string error;
  EXPECT_TRUE(host::LoadScenarioFile(kDefaultFile, scenario, error)) << error;
  return scenario;
}

uint32_t SlotCapabilities(const host::PciFunction& f) {
  uint32_t capability = f.config[0x34];
  uint32_t value = 0;
  for (int i = 0; i < 4; i++) {
    value |= static_cast<uint32_t>(f.config[capability + 0x14 + i]) << (8 * i);
  }
  return value;
}

bool HotPlug(const host::PciFunction& f) {
  return (SlotCapabilities(f) & 0x40) != 0;
}

// A hot-plug downstream port that holds a drive bay: not one whose secondary
// bus carries a further switch (that port links switches and takes no entry).
bool DriveBayPort(const host::Scenario& scenario, const host::PciFunction& f) {
  return f.type == host::FunctionType::DownstreamPort && HotPlug(f) &&
         std::none_of(scenario.functions.begin(), scenario.functions.end(), [&](const host::PciFunction& g) {
           return g.type == host::FunctionType::UpstreamPort && g.segment == f.segment && g.bus == f.config[0x19];
         });
}

TEST(DefaultScenario, TablesNameLiveHotPlugPorts) {
  host::Scenario scenario = LoadDefault();
  ASSERT_TRUE(scenario.dpiPci2 && scenario.dpiPci2->direct && scenario.dpiPci2->switchEntries && scenario.bmc);
  const auto& mapping = scenario.bmc->storageMapping;

  // Direct-connect entries: hot-plug root ports, found by their exact path.
  for (const host::DirectPortEntry& entry : *scenario.dpiPci2->direct) {
    auto port = std::find_if(scenario.functions.begin(), scenario.functions.end(),
                             [&](const host::PciFunction& f) { return entry.devicePath == f.devicePath; });
    ASSERT_NE(port, scenario.functions.end());
    EXPECT_EQ(port->type, host::FunctionType::RootPort) << port->name;
    EXPECT_TRUE(HotPlug(*port)) << port->name;
    EXPECT_EQ(mapping.at(port->config[0x19]), std::make_pair(entry.bay, entry.slot)) << port->name;
  }

  // Switch entries pair with the hot-plug drive-bay downstream ports in handle order.
  std::vector<const host::PciFunction*> downstream;
  for (const host::PciFunction& f : scenario.functions) {
    if (DriveBayPort(scenario, f)) {
      downstream.push_back(&f);
    }
  }
  const auto& switchTable = *scenario.dpiPci2->switchEntries;
  ASSERT_EQ(downstream.size(), switchTable.size());
  for (size_t i = 0; i < switchTable.size(); i++) {
    const host::SwitchPortEntry& entry = switchTable[i];
    auto root = std::find_if(scenario.functions.begin(), scenario.functions.end(), [&](const host::PciFunction& f) {
      return f.type == host::FunctionType::RootPort && f.segment == entry.rootPortSegment && f.bus == entry.rootPortBus &&
             f.device == entry.rootPortDevice && f.function == entry.rootPortFunction;
    });
    ASSERT_NE(root, scenario.functions.end());
    // The root port's own path begins the downstream port's path.
    const host::Bytes& rootPath = root->devicePath;
    EXPECT_TRUE(std::equal(rootPath.begin(), rootPath.end() - 4, downstream[i]->devicePath.begin()));
    EXPECT_EQ(mapping.at(downstream[i]->config[0x19]), std::make_pair(entry.bay, entry.slot));
  }

  // The platform's drive list carries each drive's bus with the port above it.
  ASSERT_TRUE(scenario.dpiNvme && scenario.dpiNvme->busSequence && scenario.dpiNvme->portInfo);
  for (const host::BusSequenceConnector& connector : scenario.dpiNvme->busSequence->connectors) {
    for (const host::BusSequenceEntry& entry : connector.entries) {
      auto port = std::find_if(scenario.functions.begin(), scenario.functions.end(),
                               [&](const host::PciFunction& f) { return entry.port && f.name == *entry.port; });
      ASSERT_NE(port, scenario.functions.end());
      EXPECT_EQ(port->config[0x19], entry.bus);
    }
  }
  EXPECT_FALSE(scenario.settings);
}

// What the driver makes of the board: every table entry becomes a drive port
// with the table's bay and slot, direct-connect ports first.
TEST(DefaultScenario, EveryTableEntryReachesTheMap) {
  host::Scenario scenario = LoadDefault();
  std::vector<std::tuple<uint8_t, std::string, uint8_t, uint8_t>> expected;
  for (const host::DirectPortEntry& entry : *scenario.dpiPci2->direct) {
    for (const host::PciFunction& f : scenario.functions) {
      if (entry.devicePath == f.devicePath) {
        expected.emplace_back(f.config[0x19], f.name, entry.bay, entry.slot);
      }
    }
  }
  size_t next = 0;
  for (const host::PciFunction& f : scenario.functions) {
    if (DriveBayPort(scenario, f)) {
      const host::SwitchPortEntry& entry = scenario.dpiPci2->switchEntries->at(next++);
      expected.emplace_back(f.config[0x19], f.name, entry.bay, entry.slot);
    }
  }

  std::ifstream file(kDefaultFile);
  std::stringstream text;
  text << file.rdbuf();
  nlohmann::json withMapStep = nlohmann::json::parse(text.str(), nullptr, true, true);
  withMapStep["steps"] = {"load", "GetNVMeBaySlotMap"};
  host::Trace trace = test::RunScenarioText(withMapStep.dump());
  ASSERT_EQ(trace.steps.size(), 2u);
  ASSERT_TRUE(trace.steps[1].map);
  std::vector<std::tuple<uint8_t, std::string, uint8_t, uint8_t>> mapped;
  for (const host::DrivePortRecord& r : trace.steps[1].map->drivePorts) {
    mapped.emplace_back(r.bus, r.port, r.bay, r.slot);
  }
  EXPECT_EQ(mapped, expected);
}

}  // namespace
