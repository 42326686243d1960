// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The simulator tests' small board and the run of a scenario as the
// simulator's views see it.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ScenarioLoader.h"
#include "Session.h"

namespace simtest {

using nlohmann::json;

// A hot-plug root port rp0 (80:01.0, bus 0x81, on a second host bridge) with
// nvme0 behind it, wired directly to bay 1 slot 2; and below root port rpS
// (00:02.0) a platform
// switch (usp, lock register 0x12) whose one hot-plug downstream port dsp0
// (03:00.0, bus 4) is empty and takes switch entry bay 5 slot 3.
inline json SmallBoard() {
  return json::parse(R"({
    "description": "small board",
    "pci": {
     "hostBridges": [ { "name": "hb0", "bus": 0 }, { "name": "hb1", "bus": "0x80", "uid": 1 } ],
     "functions": [
      { "name": "rp0", "location": "0000:80:01.0", "type": "rootPort", "secondaryBus": "0x81", "hotPlug": true,
        "physicalSlot": 5, "maxPayload": 0, "maxLinkSpeed": 4, "maxLinkWidth": 4 },
      { "name": "nvme0", "location": "0000:81:00.0", "type": "nvme", "vendorId": "0x144D", "deviceId": "0xA824" },
      { "name": "rpS", "location": "0000:00:02.0", "type": "rootPort", "secondaryBus": 2, "subordinateBus": 4,
        "maxPayload": 1 },
      { "name": "usp", "location": "0000:02:00.0", "type": "upstreamPort", "vendorId": "0x10B5",
        "secondaryBus": 3, "subordinateBus": 4, "ssvid": "platform", "lockRegister": "0x12", "maxPayload": 1 },
      { "name": "dsp0", "location": "0000:03:00.0", "type": "downstreamPort", "vendorId": "0x10B5",
        "secondaryBus": 4, "hotPlug": true, "ssvid": "platform", "maxPayload": 1, "maxLinkSpeed": 3 }
    ] },
    "dpiPci2": {
      "direct": [ { "locationType": "0x12", "port": "rp0", "bay": 1, "slot": 2 } ],
      "switch": [ { "rootPort": "rpS", "bay": 5, "slot": 3 } ]
    },
    "dpiNvme": { "portInfo": 0 },
    "bmc": { "storageMapping": { "0x81": { "bay": 2, "slot": 5 }, "0x04": { "bay": 2, "slot": 6 } } }
  })");
}

// A file of the source tree, such as "Scenarios/realdata/nvme-endpoint-4k.txt".
inline std::string ReadSourceFile(const std::string& path) {
  std::ifstream in(std::string(OSKAN_SOURCE_DIR) + "/" + path);
  EXPECT_TRUE(in) << path;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Loads and runs a scenario; a scenario the loader refuses fails the test.
inline sim::Session Run(const json& scenario) {
  host::Scenario loaded;
  std::string error;
  EXPECT_TRUE(host::LoadScenarioText(scenario.dump(), loaded, error)) << error;
  return sim::RunSession(std::move(loaded));
}

}  // namespace simtest
