// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The switch lock asked for directly, with Unlock values that the publication
// flow never passes: only 1 unlocks, every other value locks, and the message
// tells what the register holds after the write.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "LibraryTest.h"

#include "../../Feature/OskanSetBayAndSlotDxe/OskanSetBayAndSlotDxe.h"

namespace {

// One platform switch (upstream port on bus 1, secondary bus 2) with one
// hot-plug downstream port at device 0; its lock register starts unlocked.
constexpr const char* kSwitchBoard = R"({
  "pci": { "functions": [
    { "name": "rp0", "location": "0000:00:01.0", "type": "rootPort", "secondaryBus": 1, "subordinateBus": 3 },
    { "name": "usp", "location": "0000:01:00.0", "type": "upstreamPort", "vendorId": "0x10B5", "ssvid": "platform",
      "lockRegister": "0x40000002", "secondaryBus": 2, "subordinateBus": 3 },
    { "name": "dsp0", "location": "0000:02:00.0", "type": "downstreamPort", "vendorId": "0x10B5", "ssvid": "platform",
      "hotPlug": true, "secondaryBus": 3 }
  ] }
})";

constexpr uint32_t kLockRegister = 0xF60;

struct UnlockCase {
  const char* name;
  UINT8 unlock;
  uint32_t after;
  const char* message;
};

// Case names stand for the cases in test names.
void PrintTo(const UnlockCase& c, std::ostream* os) { *os << c.name; }

class SwitchLockValueTest : public test::LibraryTest, public testing::WithParamInterface<UnlockCase> {};

TEST_P(SwitchLockValueTest, OnlyOneUnlocks) {
  const UnlockCase& c = GetParam();
  SetUpPlatform(kSwitchBoard);
  const size_t logStart = Trace().log.size();

  EXPECT_EQ(ConfigureSwitchUpstreamPortLock(static_cast<BOOLEAN>(c.unlock)), EFI_SUCCESS);

  std::vector<host::ConfigWrite> writes;
  for (const host::ConfigWrite& write : Trace().configWrites) {
    if (write.offset == kLockRegister) {
      writes.push_back(write);
    }
  }
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].port, "usp");
  EXPECT_EQ(writes[0].width, 4u);
  EXPECT_EQ(writes[0].before, 0x40000002u);
  EXPECT_EQ(writes[0].after, c.after);

  std::vector<std::string> lines;
  for (size_t i = logStart; i < Trace().log.size(); i++) {
    if (Trace().log[i].level == DEBUG_INFO) {
      lines.push_back(Trace().log[i].text);
    }
  }
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Found Oskan switch at Bus 0x1\n",
                       "This down stream port is hotplug capable at Bus 0x2 Dev 0x0 which is under 0x1\n",
                       c.message,
                   }));
}

INSTANTIATE_TEST_SUITE_P(
    Values, SwitchLockValueTest,
    testing::Values(UnlockCase{"OneWritesTheSetBitBack", 1, 0x40000002, "PLX at Bus 0x1 is set unlocked now\n"},
                    UnlockCase{"ZeroLocks", 0, 0x00000002, "PLX at Bus 0x1 is set locked now. \n"},
                    UnlockCase{"TwoLocks", 2, 0x00000002, "PLX at Bus 0x1 is set locked now. \n"},
                    UnlockCase{"AllOnesLocks", 0xFF, 0x00000002, "PLX at Bus 0x1 is set locked now. \n"}),
    [](const testing::TestParamInfo<UnlockCase>& info) { return std::string(info.param.name); });

}  // namespace
