/** @file
  BaseMemoryLib copies, fills and compares, and MemoryAllocationLib's use of
  the boot-services pool: one AllocatePool call per buffer, of
  EfiBootServicesData, cleared or copied as asked.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FakeBootServices.h"

namespace {

// Checks the base memory routines on local buffers, then the pool allocators through the fake
// boot-services table. The allocator tests run on the fixture from FakeBootServices.h, which puts
// its table in gBS before each test and fails the test if a buffer was not given back. One table
// of lambdas drives both allocator tests, and State is reset for each row so that the counts and
// recorded arguments belong to that row alone.
TEST (UefiBaseMemoryLib, CopyMemMatchesMemmoveOnOverlaps) {
  struct {
    UINTN  Destination;
    UINTN  Source;
    UINTN  Length;
  } Cases[] = {
    { 0, 10, 10 },   // apart
    { 2, 0,  10 },   // destination inside the source
    { 0, 2,  10 },   // source inside the destination
    { 5, 5,  10 },   // same place
    { 1, 0,  19 },
    { 0, 1,  19 },
    { 3, 7,  0  },
  };

  // Offset plus length must stay within the 20 characters; the cases with 19 bytes end exactly at
  // the last one.
  for (const auto &Case : Cases) {
    std::string  Actual   = "0123456789ABCDEFGHIJ";
    std::string  Expected = Actual;

    std::memmove (&Expected[Case.Destination], &Expected[Case.Source], Case.Length);
    VOID  *Result = CopyMem (&Actual[Case.Destination], &Actual[Case.Source], Case.Length);
    EXPECT_EQ (Expected, Actual) << Case.Destination << " <- " << Case.Source << " x" << Case.Length;
    EXPECT_EQ (&Actual[Case.Destination], Result);
  }
}

TEST (UefiBaseMemoryLib, FillsAndComparisons) {
  UINT8  Buffer[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };

  // The fill covers bytes 1 to 3 and the later clear bytes 5 and 6, so the untouched neighbours
  // show a wrong start or length.
  EXPECT_EQ (Buffer + 1, SetMem (Buffer + 1, 3, 0xA5));
  EXPECT_EQ (0, std::memcmp (Buffer, "\x01\xA5\xA5\xA5\x05\x06\x07\x08", 8));
  EXPECT_EQ (Buffer + 5, ZeroMem (Buffer + 5, 2));
  EXPECT_EQ (0, std::memcmp (Buffer, "\x01\xA5\xA5\xA5\x05\x00\x00\x08", 8));

  struct {
    const char  *Left;
    const char  *Right;
    UINTN       Length;
    int         Sign;
  } Cases[] = {
    { "abc",    "abc",    3, 0  },
    { "abc",    "abd",    3, -1 },
    { "abd",    "abc",    3, 1  },
    { "abc",    "abd",    2, 0  },
    { "\xFF",   "\x01",   1, 1  },   // bytes compare unsigned
    { "x",      "y",      0, 0  },
  };

  for (const auto &Case : Cases) {
    INTN  Result = CompareMem (Case.Left, Case.Right, Case.Length);
    // Only the sign of the result is compared, so a byte difference of any size counts as 1 or -1.
    EXPECT_EQ (Case.Sign, (Result > 0) - (Result < 0)) << Case.Left << " vs " << Case.Right;
  }

  EFI_GUID  Guid = { 0x6D1BA782, 0xF557, 0x49E4, { 0xAC, 0xA8, 0xFA, 0xD5, 0x42, 0x58, 0x91, 0xE9 } };
  EFI_GUID  Copy;
  std::memset (&Copy, 0, sizeof (Copy));
  EXPECT_FALSE (CompareGuid (&Guid, &Copy));
  EXPECT_EQ (&Copy, CopyGuid (&Copy, &Guid));
  EXPECT_TRUE (CompareGuid (&Guid, &Copy));
  // One flipped bit in the last byte shows that the comparison reaches the end of the GUID.
  Copy.Data4[7] ^= 1;
  EXPECT_FALSE (CompareGuid (&Guid, &Copy));
}

using UefiMemoryAllocationLib = uefitest::FakeBootServicesTest;

const UINT8  mSource[13] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13 };

struct AllocatorCase {
  const char  *Name;
  VOID *(*Allocate)(UINTN Size);
  const UINT8 *Expected;     // nullptr: contents unspecified
};

// The lambdas give the three allocators one signature. The copying one reads from mSource, so no
// test may ask for more than its 13 bytes.
const AllocatorCase  mAllocators[] = {
  { "AllocatePool",     [](UINTN Size) { return AllocatePool (Size); },                nullptr                     },
  { "AllocateZeroPool", [](UINTN Size) { return AllocateZeroPool (Size); },            (const UINT8 *)"\0\0\0\0\0\0\0\0\0\0\0\0\0" },
  { "AllocateCopyPool", [](UINTN Size) { return AllocateCopyPool (Size, mSource); },   mSource                     },
};

TEST_F (UefiMemoryAllocationLib, EachAllocationIsOneBootServicesDataCall) {
  for (const AllocatorCase &Case : mAllocators) {
    // The reset also empties Live, so the previous row's buffer must be freed before it; otherwise
    // FreePool would report that buffer as not live.
    State = {};
    auto  *Buffer = static_cast<UINT8 *>(Case.Allocate (sizeof (mSource)));
    ASSERT_NE (nullptr, Buffer) << Case.Name;
    EXPECT_EQ (1, State.AllocateCalls) << Case.Name;
    EXPECT_EQ (EfiBootServicesData, State.PoolTypes.at (0)) << Case.Name;
    EXPECT_EQ (sizeof (mSource), State.PoolSizes.at (0)) << Case.Name;
    if (Case.Expected != nullptr) {
      EXPECT_EQ (0, std::memcmp (Buffer, Case.Expected, sizeof (mSource))) << Case.Name;
    }

    //
    // Nothing past the buffer is touched (the fake pool leaves one 0xCC byte there).
    //
    EXPECT_EQ (0xCC, Buffer[sizeof (mSource)]) << Case.Name;
    FreePool (Buffer);
    EXPECT_EQ (1, State.FreeCalls) << Case.Name;
  }
}

TEST_F (UefiMemoryAllocationLib, FailedAllocationIsNullAfterOneCall) {
  for (const AllocatorCase &Case : mAllocators) {
    State                = {};
    State.FailAllocation = 1;
    // The fake returns its error without writing the buffer pointer, so the null must come from
    // the allocator.
    EXPECT_EQ (nullptr, Case.Allocate (8)) << Case.Name;
    EXPECT_EQ (1, State.AllocateCalls) << Case.Name << " must not retry";
  }
}

}  // namespace
