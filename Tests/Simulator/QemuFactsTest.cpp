// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// QEMU's devices as the facts model them, held against what the test driver
// printed of QEMU 7.2's devices after OVMF's enumeration: every register the
// driver reads, capability by capability.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "ConfigDump.h"
#include "ConfigView.h"
#include "QemuFacts.h"
#include "SimulatorBoard.h"

namespace {

using sim::qemu::Model;

struct Observed {
  const char* header;  // the fixture's "# ..." line
  Model model;
  sim::qemu::Registers registers;
};

// The fixture's devices: where OVMF put them and what their properties set.
const Observed kObserved[] = {
    {"# pcie-root-port at 00:03.0, hotplug=on, slot=3", Model::RootPort, {0, 1, 1, true, 3, 4, 32}},
    {"# pcie-root-port at 00:07.0, hotplug=off, slot=7", Model::RootPort, {0, 0x0B, 0x0B, false, 7, 4, 32}},
    {"# x3130-upstream at 03:00.0", Model::UpstreamPort, {3, 4, 9, false, 0, 0, 0}},
    {"# xio3130-downstream at 04:00.0, hotplug=on, slot=1", Model::DownstreamPort, {4, 5, 5, true, 1, 0, 0}},
    {"# nvme at 01:00.0", Model::Nvme, {}},
};

sim::ConfigBytes Dump(const std::string& fixture, const std::string& header) {
  size_t start = fixture.find(header);
  EXPECT_NE(start, std::string::npos) << header;
  size_t end = fixture.find("\n#", start + 1);
  sim::ConfigBytes config{};
  std::optional<std::string> error = host::ParseConfigDump(fixture.substr(start, end - start), config);
  EXPECT_FALSE(error) << *error;
  return config;
}

// The capability list as (offset, ID) pairs, in list order.
std::vector<std::pair<size_t, uint8_t>> Chain(const sim::ConfigView& view) {
  std::vector<std::pair<size_t, uint8_t>> chain;
  for (size_t pointer = view.U8(0x34); pointer != 0 && chain.size() < 48; pointer = view.U8(pointer + 1)) {
    chain.push_back({pointer, view.U8(pointer)});
  }
  return chain;
}

TEST(QemuFacts, ModelsAreWhatQemuShowed) {
  std::string fixture = simtest::ReadSourceFile("Tests/Simulator/qemu/devices-qemu-7.2.txt");
  for (const Observed& o : kObserved) {
    SCOPED_TRACE(o.header);
    sim::ConfigBytes qemu = Dump(fixture, o.header);
    sim::ConfigBytes model = sim::qemu::ConfigSpace(sim::qemu::ModelOf(o.model), o.registers);
    sim::ConfigView got(qemu);
    sim::ConfigView want(model);
    EXPECT_EQ(want.U32(0x00), got.U32(0x00)) << "vendor and device ID";
    EXPECT_EQ(want.U32(0x08) >> 8, got.U32(0x08) >> 8) << "class code";
    EXPECT_EQ(want.HeaderType(), got.HeaderType());
    EXPECT_EQ(Chain(want), Chain(got));
    size_t pcie = got.Capability(sim::kCapabilityPciExpress);
    ASSERT_NE(pcie, 0u);
    EXPECT_EQ(want.U16(pcie + sim::kPcieCapabilities), got.U16(pcie + sim::kPcieCapabilities));
    EXPECT_EQ(want.U16(pcie + sim::kPcieDeviceControl), got.U16(pcie + sim::kPcieDeviceControl));
    EXPECT_EQ(want.U32(pcie + sim::kPcieLinkCapabilities), got.U32(pcie + sim::kPcieLinkCapabilities));
    EXPECT_EQ(want.U32(pcie + sim::kPcieSlotCapabilities), got.U32(pcie + sim::kPcieSlotCapabilities));
    size_t ssvid = got.Capability(sim::kCapabilitySubsystemVendor);
    if (ssvid != 0) {
      EXPECT_EQ(want.U32(ssvid + sim::kSubsystemVendorId), got.U32(ssvid + sim::kSubsystemVendorId));
    }
    if ((got.HeaderType() & 0x7F) == 0x01) {
      EXPECT_EQ(want.U32(0x18) & 0xFFFFFF, got.U32(0x18) & 0xFFFFFF) << "bus numbers";
    }
  }
}

// A config dump of the model reads back as the same registers.
TEST(QemuFacts, DumpTextReadsBack) {
  sim::ConfigBytes model =
      sim::qemu::ConfigSpace(sim::qemu::ModelOf(Model::DownstreamPort), {4, 5, 7, true, 12, 0, 0});
  sim::ConfigBytes read{};
  ASSERT_FALSE(host::ParseConfigDump(sim::qemu::DumpText(model), read));
  EXPECT_EQ(read, model);
}

}  // namespace
