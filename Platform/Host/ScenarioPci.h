// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The PCI part of a scenario: functions with their configuration space and
// write masks (described key by key or taken from a config dump), locations,
// and device paths.
#pragma once

#include <string_view>
#include <vector>

#include "HostScenario.h"
#include "ScenarioJson.h"

namespace host::scenario {

struct Location {
  uint16_t segment = 0;
  uint8_t bus = 0;
  uint8_t device = 0;
  uint8_t function = 0;
};

// "SSSS:BB:DD.F" in hex, as lspci writes it with a domain.
std::optional<Location> ParseLocation(std::string_view text);

// One entry of pci.functions: name, location, type, configuration space and
// write masks. The device path is left to DeriveDevicePaths.
PciFunction LoadFunction(const Value& item);

bool IsBridge(FunctionType type);

// Fills every function's device path from the host bridges and the bridges'
// bus ranges. functions is the value of pci.functions, for messages.
void DeriveDevicePaths(const std::vector<HostBridge>& hostBridges, std::vector<PciFunction>& functions,
                       const Value& functionsValue);

// "PciRoot(0x0)/Pci(0x1,0x0)" (also PcieRoot, Acpi(HID,UID)), end node included.
Bytes ParseDevicePathText(const Value& text);

// Sets the HID of a path's first node, which must be an ACPI node.
void OverrideFirstHid(Bytes& path, uint32_t hid, const Value& hidValue);

}  // namespace host::scenario
