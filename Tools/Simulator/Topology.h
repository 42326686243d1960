// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The PCI tree of a scenario: who sits below which bridge, found from bus
// numbers, and the tree drawn the way `lspci -tv` draws it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "HostScenario.h"

namespace sim {

class Topology {
 public:
  // platformVendorId: the PcdPlatformPciVendorId of the driver build the
  // board is seen by.
  explicit Topology(const host::Scenario& scenario, uint16_t platformVendorId = OSKAN_PLATFORM_PCI_VENDOR_ID);

  const host::Scenario& Scenario() const { return scenario_; }
  uint16_t PlatformVendorId() const { return platformVendorId_; }
  const host::PciFunction& Function(size_t index) const { return scenario_.functions[index]; }

  std::optional<size_t> Find(const std::string& name) const;
  std::optional<size_t> At(uint16_t segment, uint8_t bus, uint8_t device, uint8_t function) const;
  // The bridge whose secondary bus the function sits on.
  std::optional<size_t> Parent(size_t index) const;
  // Functions on the bridge's secondary bus, by device and function number.
  std::vector<size_t> Children(size_t index) const;
  // The top bridge on the way from the host bridge (the function itself when
  // it has no parent).
  size_t Top(size_t index) const;
  // (segment, bus) of every bus no bridge leads to, in ascending order.
  std::vector<std::pair<uint16_t, uint8_t>> RootBuses() const;
  std::vector<size_t> OnBus(uint16_t segment, uint8_t bus) const;
  bool IsBridge(size_t index) const;

 private:
  const host::Scenario& scenario_;
  uint16_t platformVendorId_;
  std::vector<std::optional<size_t>> parents_;
};

// "SSSS:BB:DD.F", as lspci writes a function's address.
std::string Location(const host::PciFunction& function);

// One line of the drawn tree and the functions drawn on it.
struct TreeLine {
  std::string text;
  std::vector<size_t> functions;
  std::vector<size_t> columns;  // where each function's "DD.F" starts
};

// The tree in the shape of `lspci -tv`: leaf(i) gives the text after a
// function that has nothing below it.
std::vector<TreeLine> DrawTree(const Topology& topology, const std::function<std::string(size_t)>& leaf);

// The continuation of the tree's vertical lines to put in front of a line
// inserted before `next` (bars where a branch goes on, blanks elsewhere).
std::string TreeBars(const std::string& next);

}  // namespace sim
