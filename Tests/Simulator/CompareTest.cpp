// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Comparing two runs of a board part by part: nothing differs between a run
// and itself; each change to the firmware's side shows in its part; a write
// that a register QEMU keeps read-only ignored is QEMU's own and not counted.
#include <gtest/gtest.h>

#include <algorithm>

#include "Compare.h"
#include "HostUefi.h"
#include "SimulatorBoard.h"
#include "TraceJson.h"

namespace {

using nlohmann::json;

size_t DifferencesIn(const std::vector<sim::ComparedPart>& parts, const std::string& name, bool own = false) {
  auto part = std::find_if(parts.begin(), parts.end(), [&](const sim::ComparedPart& p) { return p.name == name; });
  EXPECT_NE(part, parts.end()) << name;
  return std::count_if(part->differences.begin(), part->differences.end(),
                       [own](const sim::Difference& d) { return d.qemusOwn == own; });
}

TEST(Compare, ARunAgainstItselfDiffersNowhere) {
  sim::Session run = simtest::Run(simtest::SmallBoard());
  std::vector<sim::ComparedPart> parts = sim::CompareRuns(run, run, {});
  EXPECT_EQ(sim::Counted(parts), 0u);
  for (const sim::ComparedPart& part : parts) {
    EXPECT_TRUE(part.differences.empty()) << part.name;
  }
}

TEST(Compare, EachChangeShowsInItsPart) {
  sim::Session simulator = simtest::Run(simtest::SmallBoard());
  ASSERT_FALSE(simulator.trace.configWrites.empty());
  ASSERT_FALSE(simulator.trace.ipmi.empty());
  ASSERT_GT(simulator.trace.log.size(), 3u);

  sim::Session firmware = simulator;
  firmware.trace.log[3].text += "!";
  firmware.trace.ipmi[0].status = EFI_DEVICE_ERROR;
  // The Physical Slot Number write to rp0 did not take: as in QEMU.
  auto slotWrite = std::find_if(firmware.trace.configWrites.begin(), firmware.trace.configWrites.end(),
                                [](const host::ConfigWrite& w) { return w.port == "rp0" && w.width == 4; });
  ASSERT_NE(slotWrite, firmware.trace.configWrites.end());
  slotWrite->after = slotWrite->before;
  // A register write that the firmware made with another value.
  auto payloadWrite = std::find_if(firmware.trace.configWrites.begin(), firmware.trace.configWrites.end(),
                                   [](const host::ConfigWrite& w) { return w.width == 1; });
  ASSERT_NE(payloadWrite, firmware.trace.configWrites.end());
  payloadWrite->value ^= 0x40;
  firmware.json = host::TraceToJson(firmware.scenario, firmware.trace);

  std::vector<sim::ComparedPart> parts = sim::CompareRuns(simulator, firmware, {"a function is missing"});
  EXPECT_EQ(DifferencesIn(parts, "log lines"), 2u);  // the line as one run has it, and as the other
  EXPECT_EQ(DifferencesIn(parts, "IPMI exchanges"), 1u);
  EXPECT_EQ(DifferencesIn(parts, "config writes"), 1u);
  EXPECT_EQ(DifferencesIn(parts, "config writes", true), 1u);
  EXPECT_EQ(DifferencesIn(parts, "board"), 1u);
  EXPECT_EQ(DifferencesIn(parts, "map"), 0u);
  EXPECT_EQ(sim::Counted(parts), 5u);
}

}  // namespace
