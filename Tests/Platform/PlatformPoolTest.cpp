// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The pool of the simulated platform: which calls take an allocation number
// and can be failed, and what counts as outstanding at the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LibraryTest.h"
#include "PlatformBoard.h"

namespace test {
namespace {

// Drives the pool calls of a simulated UEFI platform and checks the figures it keeps in its trace.
// Each test builds a small board with SetUpBoard, then gets buffers in two ways: directly through
// Allocate, or from platform calls that hand one over, wrapped by HandleBuffer and SettingValue.
// Both kinds go back through FreePool, and FinishTrace has to run before the pool figures are
// read. Direct requests are counted as allocations and can be made to fail, while the freed and
// outstanding figures cover both kinds.
class PlatformPoolTest : public LibraryTest {
 protected:
  // Two PCI functions (a handle buffer of 16 bytes) and one setting of 6 bytes.
  void SetUpBoard(std::set<uint64_t> failAllocation) {
    host::Scenario scenario;
    scenario.functions.push_back(MakeFunction("a", 0, 0, 1, 0, 1));
    scenario.functions.push_back(MakeFunction("b", 0, 0, 2, 0, 2));
    scenario.settings.emplace();
    (*scenario.settings)[u"ESISSDSettingCust1"] = {0x45, 0x00, 0x6E, 0x00, 0x00, 0x00};
    // The set holds positions of Allocate calls counted from 1: {2, 4} fails the second and the
    // fourth, an empty set fails none.
    scenario.faults.failAllocation = std::move(failAllocation);
    SetUpPlatform(scenario);
  }

  EFI_STATUS Allocate(UINTN size, VOID** buffer) { return gBS->AllocatePool(EfiBootServicesData, size, buffer); }

  VOID* HandleBuffer() {
    UINTN count = 0;
    EFI_HANDLE* handles = nullptr;
    // The array belongs to the caller, who has to free it.
    EXPECT_EQ(gBS->LocateHandleBuffer(ByProtocol, &gEfiPciIoProtocolGuid, nullptr, &count, &handles), EFI_SUCCESS);
    EXPECT_EQ(count, 2u);
    return handles;
  }

  VOID* SettingValue() {
    VOID* interface = nullptr;
    EXPECT_EQ(gBS->LocateProtocol(&gPlatformSettingProtocolGuid, nullptr, &interface), EFI_SUCCESS);
    auto* settings = static_cast<PLATFORM_SETTING_PROTOCOL*>(interface);
    UINT16 size = 0;
    VOID* value = nullptr;
    char16_t name[] = u"ESISSDSettingCust1";
    // The value comes back in a pool buffer that the caller has to free.
    EXPECT_EQ(settings->GetSettingValue(settings, &gPlatformSettingNamespaceGuid, host::AsChar16(name), &size, &value),
              EFI_SUCCESS);
    EXPECT_EQ(size, 6u);
    return value;
  }
};

TEST_F(PlatformPoolTest, OnlyTheImagesOwnCallsAreNumberedAndFailed) {
  SetUpBoard({2, 4});
  std::vector<EFI_STATUS> statuses;
  std::vector<VOID*> buffers;
  // Platform-made buffers between the image's calls take no number.
  for (int i = 0; i < 5; ++i) {
    // Starting from a non-null value proves that a failed call writes null itself.
    VOID* buffer = reinterpret_cast<VOID*>(1);
    statuses.push_back(Allocate(10 + i, &buffer));
    buffers.push_back(buffer);
    if (i == 0) {
      VOID* handles = HandleBuffer();
      EXPECT_EQ(gBS->FreePool(handles), EFI_SUCCESS);
    }
    if (i == 2) {
      EXPECT_EQ(gBS->FreePool(SettingValue()), EFI_SUCCESS);
    }
  }
  EXPECT_EQ(statuses, (std::vector<EFI_STATUS>{EFI_SUCCESS, EFI_OUT_OF_RESOURCES, EFI_SUCCESS, EFI_OUT_OF_RESOURCES,
                                               EFI_SUCCESS}));
  EXPECT_EQ(buffers[1], nullptr);
  EXPECT_EQ(buffers[3], nullptr);
  Platform().FinishTrace();
  EXPECT_EQ(Trace().pool.allocations, 5u);
  EXPECT_EQ(Trace().pool.frees, 2u);
  // The sizes run 10, 11, 12, 13, 14; with the second and fourth refused, 10 + 12 + 14 = 36 bytes
  // stay out.
  EXPECT_EQ(Trace().pool.outstandingBytes, 10u + 12u + 14u);
  EXPECT_TRUE(Trace().errors.empty());
}

TEST_F(PlatformPoolTest, HandedOverBuffersAreOutstandingUntilFreed) {
  SetUpBoard({});
  VOID* own = nullptr;
  ASSERT_EQ(Allocate(100, &own), EFI_SUCCESS);
  VOID* handles = HandleBuffer();
  VOID* value = SettingValue();
  Platform().FinishTrace();
  EXPECT_EQ(Trace().pool.outstandingBytes, 100u + 2 * sizeof(EFI_HANDLE) + 6u);
  EXPECT_EQ(Trace().pool.allocations, 1u);

  EXPECT_EQ(gBS->FreePool(handles), EFI_SUCCESS);
  EXPECT_EQ(gBS->FreePool(value), EFI_SUCCESS);
  EXPECT_EQ(gBS->FreePool(own), EFI_SUCCESS);
  // Finishing again brings the figures up to date after the frees.
  Platform().FinishTrace();
  EXPECT_EQ(Trace().pool.outstandingBytes, 0u);
  EXPECT_EQ(Trace().pool.frees, 3u);
}

TEST_F(PlatformPoolTest, FreeingWhatThePoolNeverHandedOutIsRecorded) {
  SetUpBoard({});
  VOID* buffer = nullptr;
  ASSERT_EQ(Allocate(8, &buffer), EFI_SUCCESS);
  UINT8 onStack[8];
  // A stack address, a pointer one byte into a live buffer, and null: a free has to name the exact
  // start of a buffer.
  const std::vector<VOID*> bad = {onStack, static_cast<UINT8*>(buffer) + 1, nullptr};
  for (VOID* pointer : bad) {
    EXPECT_EQ(gBS->FreePool(pointer), EFI_INVALID_PARAMETER);
  }
  EXPECT_EQ(gBS->FreePool(buffer), EFI_SUCCESS);
  EXPECT_EQ(gBS->FreePool(buffer), EFI_INVALID_PARAMETER);  // twice
  Platform().SetStep(3);
  EXPECT_EQ(gBS->FreePool(onStack), EFI_INVALID_PARAMETER);

  // Three bad pointers, the repeated free and the stack pointer at step 3 give five errors.
  ASSERT_EQ(Trace().errors.size(), bad.size() + 2);
  EXPECT_EQ(Trace().errors.back().step, 3u);
  Platform().FinishTrace();
  // Refused calls count as frees too: 3 bad, 1 good, 1 repeated and 1 at step 3 make 6.
  EXPECT_EQ(Trace().pool.frees, bad.size() + 3);
  EXPECT_EQ(Trace().pool.outstandingBytes, 0u);
}

}  // namespace
}  // namespace test
