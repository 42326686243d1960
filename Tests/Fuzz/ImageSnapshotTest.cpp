// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The harnesses' one loaded image, put back before each input, must behave
// as a freshly loaded one: its writable bytes match a fresh load's, and runs
// on it give the traces that runs on fresh loads give.
#include <gtest/gtest.h>

#include <cstring>


#include "FuzzDriver.h"
#include "HostRun.h"
#include "ImageSnapshot.h"
#include "TraceJson.h"

namespace {

// A copy of the image in a memory file of its own, so dlopen maps it anew;
// it stays open, as the snapshots that load it live as long as the process.
std::string FreshCopy() {
  int copy = host::CopyImageToMemory(host::DefaultImagePath());
  EXPECT_GE(copy, 0) << "cannot copy " << host::DefaultImagePath();
  return "/proc/self/fd/" + std::to_string(copy);
}

host::Scenario Board(int variant) {
  host::Scenario board = fuzz::BaseBoard();
  if (variant == 1) {
    board.dsf = host::Dsf{{0x36}};
  } else if (variant == 2) {
    board.dpiPci2.reset();
  }
  return board;
}

TEST(ImageSnapshot, RestoredImageHoldsWhatAFreshLoadHolds) {
  // The harnesses' image: run a board on it, so its globals are no longer fresh.
  static const fuzz::ImageSnapshot used(FreshCopy());
  host::Scenario board = Board(0);
  host::HostPlatform platform(board);
  host::HostPlatform* previous = platform.Activate();
  ASSERT_EQ(used.Entry()(platform.Database().NewImageHandle(), platform.SystemTable()), EFI_SUCCESS);
  platform.RunCall({"SetPcieSsdBayAndSlotNumbersToBrovik", true});
  host::HostPlatform::Restore(previous);
  std::vector<std::vector<uint8_t>> dirty = used.Current();
  bool changed = false;
  for (size_t r = 0; r < dirty.size(); ++r) {
    changed = changed || dirty[r] != used.Regions()[r].bytes;
  }
  ASSERT_TRUE(changed) << "the run left the image's writable bytes as they were";

  used.Restore();
  static const fuzz::ImageSnapshot fresh(FreshCopy());
  std::vector<std::vector<uint8_t>> restored = used.Current();
  ASSERT_EQ(restored.size(), fresh.Regions().size());
  // Words that hold addresses inside the image differ by the distance between the two loads.
  uint64_t delta = fresh.Base() - used.Base();
  for (size_t r = 0; r < restored.size(); ++r) {
    const std::vector<uint8_t>& a = restored[r];
    const std::vector<uint8_t>& b = fresh.Regions()[r].bytes;
    ASSERT_EQ(a.size(), b.size());
    ASSERT_EQ(fresh.Regions()[r].start - fresh.Base(), used.Regions()[r].start - used.Base());
    for (size_t at = 0; at + 8 <= a.size(); at += 8) {
      uint64_t wa;
      uint64_t wb;
      std::memcpy(&wa, a.data() + at, 8);
      std::memcpy(&wb, b.data() + at, 8);
      EXPECT_TRUE(wa == wb || wb - wa == delta) << "region " << r << " offset 0x" << std::hex << at << ": 0x" << wa
                                                << " restored, 0x" << wb << " fresh";
    }
  }
}

TEST(ImageSnapshot, RunsOnTheRestoredImageTraceLikeFreshLoads) {
  for (int variant : {0, 1, 2}) {
    for (const std::vector<std::string>& order : fuzz::kOrders) {
      host::Scenario board = Board(variant);
      board.steps = {{"load", true}};
      for (const std::string& service : order) {
        board.steps.push_back({service, true});
      }
      nlohmann::json expected = host::TraceToJson(board, host::RunScenario(board));
      for (int run = 0; run < 2; ++run) {
        nlohmann::json got = host::TraceToJson(board, fuzz::RunChecked(board, {}, order));
        EXPECT_EQ(got, expected) << "board variant " << variant << ", run " << run;
      }
    }
  }
}

}  // namespace
