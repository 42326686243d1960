// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// NVMeBackplaneIdentify against CPLD images: the directory's first-zero-entry
// rule, payload addresses below and above the payload area, payload and
// descriptor types, bays out of the table, and blocks cut short by Len.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "BackplaneCpld.h"
#include "LibraryTest.h"

#include <Library/OskanNvmeLib.h>

namespace {

using backplane::Bay;
using backplane::CpldImage;
using backplane::Descriptor;

constexpr uint64_t kInfo = 0x40;
constexpr uint64_t kError = 0x80000000ULL;
// Table entries the call must not write keep this.
constexpr UINT16 kUntouched = 0xBEEF;
// One entry past the 8-entry table, to catch writes beyond it.
constexpr size_t kGuardedTableSize = 9;

using Line = std::pair<uint64_t, std::string>;

struct DirectoryCase {
  const char* name;
  std::function<void(CpldImage&)> build;
  std::map<size_t, UINT16> bpIdByBay;  // every other entry stays untouched
  std::vector<Line> lines;             // logged in this order, among others
};

void PrintTo(const DirectoryCase& c, std::ostream* os) { *os << c.name; }

class BackplaneDirectory : public test::LibraryTest, public ::testing::WithParamInterface<DirectoryCase> {
 protected:
  // True when `lines` occur in the log in this order.
  bool LoggedInOrder(const std::vector<Line>& lines) {
    size_t next = 0;
    for (const auto& entry : Trace().log) {
      if (next < lines.size() && entry.level == lines[next].first && entry.text == lines[next].second) ++next;
    }
    return next == lines.size();
  }
};

TEST_P(BackplaneDirectory, FillsTheBaysItsPayloadsName) {
  const DirectoryCase& c = GetParam();
  CpldImage image;
  c.build(image);
  SetUpPlatform(image.Json().dump());

  std::array<UINT16, kGuardedTableSize> table;
  table.fill(kUntouched);
  EXPECT_EQ(NVMeBackplaneIdentify(table.data(), 16), EFI_SUCCESS);

  for (size_t bay = 0; bay < table.size(); ++bay) {
    SCOPED_TRACE(bay);
    auto named = c.bpIdByBay.find(bay);
    EXPECT_EQ(table[bay], named == c.bpIdByBay.end() ? kUntouched : named->second);
  }
  EXPECT_TRUE(LoggedInOrder(c.lines));
  EXPECT_TRUE(LoggedInOrder({{kInfo, "NVMeBackplaneIdentify: Start .\n"},
                             {kInfo, "NVMeSledBackplaneNumber: Start .\n"},
                             {kInfo, "NVMeSledBackplaneNumber: End .\n"},
                             {kInfo, "NVMeBackplaneIdentify: End .\n"}}));
}

// The line of a decoded bay descriptor; the bay, BP ID and address print as %x does.
Line BayLine(int index, const char* bay, const char* bpId, const char* address) {
  return {kInfo, "NVMeBackplaneIdentify: PayloadIndex Index = " + std::to_string(index) + " is BayID : " + bay +
                     " ,BP ID = " + bpId + " at CPLD addr = " + address + "\n"};
}

Line NoData(int index) {
  return {kInfo, "NVMeBackplaneIdentify: PayloadIndex = " + std::to_string(index) + " No BP data\n"};
}

Line IndexLine(int index) {
  return {kInfo, "NVMeBackplaneIdentify: PayloadIndex = " + std::to_string(index) + " \n"};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackplaneDirectory,
    ::testing::Values(
        DirectoryCase{"FirstZeroEntryIsTheAreaStart",
                      [](CpldImage& m) {
                        m.Entry(1, 0x0040);
                        m.Payload(0x1C00, 0x111, {Bay(3)});
                        m.Payload(0x1C40, 0x222, {Bay(4)});
                      },
                      {{3, 0x111}, {4, 0x222}},
                      {BayLine(0, "3", "111", "1C00"), BayLine(1, "4", "222", "1C40"), NoData(2), NoData(63)}},
        DirectoryCase{"FirstZeroEntryAfterOthers",
                      [](CpldImage& m) {
                        m.Entry(0, 0x1C40);  // an address, taken unchanged
                        m.Entry(1, 0x0040);  // an offset to the same payload
                        m.Entry(3, 0x2000);  // an address above the area
                        m.Payload(0x1C00, 0x100, {Bay(0)});
                        m.Payload(0x1C40, 0x325, {Bay(5)});
                        m.Payload(0x2000, 0x0AB, {Bay(6)});
                      },
                      {{0, 0x100}, {5, 0x325}, {6, 0x0AB}},
                      {BayLine(0, "5", "325", "1C40"), BayLine(1, "5", "325", "1C40"), BayLine(2, "0", "100", "1C00"),
                       BayLine(3, "6", "AB", "2000"), NoData(4)}},
        DirectoryCase{"EntryOf0x1C00IsAnAddress",
                      [](CpldImage& m) {
                        m.Entry(0, 0x1C00);  // the area's start, taken unchanged
                        m.Payload(0x1C00, 0x111, {Bay(3)});
                      },
                      {{3, 0x111}},
                      {BayLine(0, "3", "111", "1C00"), BayLine(1, "3", "111", "1C00"), NoData(2)}},
        DirectoryCase{"UnknownPayloadTypeIsSkipped",
                      [](CpldImage& m) {
                        m.Entry(1, 0x0040);
                        m.Payload(0x1C00, 0x111, {Bay(1)}, 0x2B);
                        m.Payload(0x1C40, 0x222, {Bay(2)});
                      },
                      {{2, 0x222}},
                      {IndexLine(0), {kError, "ERROR: Unknown PayloadType '0x2B', skip it.\n"},
                       BayLine(1, "2", "222", "1C40")}},
        DirectoryCase{"BpIdKeepsTenBits",
                      [](CpldImage& m) { m.Payload(0x1C00, 0x325, {Bay(2)}, 0x2A, 0xFC); },
                      {{2, 0x325}},
                      {BayLine(0, "2", "325", "1C00")}},
        DirectoryCase{"TwoBayDescriptors",
                      [](CpldImage& m) { m.Payload(0x1C00, 0x046, {Bay(3), Bay(4)}); },
                      {{3, 0x046}, {4, 0x046}},
                      {BayLine(0, "3", "46", "1C00"), BayLine(0, "4", "46", "1C00")}},
        DirectoryCase{"UnknownDescriptorTypeThenBay",
                      [](CpldImage& m) { m.Payload(0x1C00, 0x185, {Descriptor{5, 3, 7}, Bay(1)}); },
                      {{1, 0x185}},
                      {IndexLine(0), {kError, "ERROR: Unknown OEM Descriptor Type '0x5', skip it.\n"},
                       BayLine(0, "1", "185", "1C00")}},
        DirectoryCase{"KnownDescriptorTypesPassedOver",
                      [](CpldImage& m) {
                        m.Payload(0x1C00, 0x165, {Descriptor{0, 3, 4}, Descriptor{1, 4, 5}, Descriptor{3, 3, 6}, Bay(7)});
                      },
                      {{7, 0x165}},
                      {BayLine(0, "7", "165", "1C00")}},
        DirectoryCase{"BayEightOrMoreIsNotStored",
                      [](CpldImage& m) { m.Payload(0x1C00, 0x066, {Bay(8), Bay(0xFF), Bay(0)}); },
                      {{0, 0x066}},
                      {BayLine(0, "8", "66", "1C00"), BayLine(0, "FF", "66", "1C00"), BayLine(0, "0", "66", "1C00")}},
        DirectoryCase{"LenBelowTwoWalksNothing",
                      [](CpldImage& m) {
                        // The CPLD holds a bay descriptor right after the 1-byte block.
                        m.RawPayload(0x1C00, 0x1C5, {1, 1, 2, 3, 4});
                      },
                      {},
                      {}},
        DirectoryCase{"DescriptorPastLenIsNotRead",
                      [](CpldImage& m) {
                        // Len 4 holds the descriptor's type and length, not its bay.
                        m.RawPayload(0x1C00, 0x1C5, {4, 1, 2, 3, 6});
                      },
                      {},
                      {}},
        DirectoryCase{"CountPastLenEndsTheWalk",
                      [](CpldImage& m) {
                        // Three descriptors announced, one inside Len 5; the next sits past it.
                        m.RawPayload(0x1C00, 0x1C5, {5, 3, 2, 3, 2, 2, 3, 7});
                      },
                      {{2, 0x1C5}},
                      {BayLine(0, "2", "1C5", "1C00")}},
        DirectoryCase{"LaterPayloadWinsTheBay",
                      [](CpldImage& m) {
                        m.Entry(1, 0x0040);
                        m.Payload(0x1C00, 0x111, {Bay(1)});
                        m.Payload(0x1C40, 0x222, {Bay(1)});
                      },
                      {{1, 0x222}},
                      {BayLine(0, "1", "111", "1C00"), BayLine(1, "1", "222", "1C40")}}),
    [](const ::testing::TestParamInfo<DirectoryCase>& info) { return std::string(info.param.name); });

class BackplaneIdentify : public test::LibraryTest {};

// An empty directory costs 128 directory reads and the one payload type
// read of the first zero entry; every later entry has no data.
TEST_F(BackplaneIdentify, AllZeroDirectoryReadsOnePayload) {
  CpldImage image;
  SetUpPlatform(image.Json().dump());
  const uint64_t readsBefore = Trace().counters.ioReads;

  std::array<UINT16, kGuardedTableSize> table;
  table.fill(kUntouched);
  EXPECT_EQ(NVMeBackplaneIdentify(table.data(), 16), EFI_SUCCESS);

  EXPECT_EQ(Trace().counters.ioReads - readsBefore, 128u + 1u);
  size_t noData = 0;
  for (const auto& line : Trace().log) {
    if (line.text.find(" No BP data\n") != std::string::npos) ++noData;
  }
  EXPECT_EQ(noData, 63u);
  for (UINT16 entry : table) EXPECT_EQ(entry, kUntouched);
}

// Each backplane payload reads its OEM block into a buffer of its own, a
// Len of 0 included, and frees it after the walk; a payload whose buffer
// cannot be had names no bay. The second buffer is refused here.
TEST_F(BackplaneIdentify, OneBlockBufferPerBackplanePayload) {
  CpldImage image;
  image.Entry(1, 0x0040);
  image.Entry(2, 0x0080);
  image.Entry(3, 0x00C0);
  image.RawPayload(0x1C00, 0x111, {0});
  image.Payload(0x1C40, 0x222, {Bay(4)});
  image.Payload(0x1C80, 0x0AB, {Bay(6)}, 0x2B);
  image.Payload(0x1CC0, 0x333, {Bay(5)});
  nlohmann::json scenario = image.Json();
  scenario["faults"] = {{"failAllocation", {2}}};
  SetUpPlatform(scenario.dump());

  std::array<UINT16, kGuardedTableSize> table;
  table.fill(kUntouched);
  EXPECT_EQ(NVMeBackplaneIdentify(table.data(), 16), EFI_SUCCESS);

  for (size_t bay = 0; bay < table.size(); ++bay) {
    SCOPED_TRACE(bay);
    EXPECT_EQ(table[bay], bay == 5 ? 0x333 : kUntouched);
  }
  Platform().FinishTrace();
  EXPECT_EQ(Trace().pool.allocations, 3u);
  EXPECT_EQ(Trace().pool.frees, 2u);
  EXPECT_EQ(Trace().pool.outstandingBytes, 0u);
}

// An OEM block whose Len runs past register 0xFFFF: the run is refused and
// nothing is read into the block, which then holds zeros and names no bay,
// though the bytes that follow its Len in the CPLD would name bay 4.
TEST_F(BackplaneIdentify, ARefusedBlockReadLeavesAnEmptyBlock) {
  CpldImage image;
  image.Entry(0, 0xFFE0);
  image.RawPayload(0xFFE0, 0x325, {0x20, 1, 2, 3, 4});
  SetUpPlatform(image.Json().dump());

  std::array<UINT16, kGuardedTableSize> table;
  table.fill(kUntouched);
  EXPECT_EQ(NVMeBackplaneIdentify(table.data(), 16), EFI_SUCCESS);

  for (UINT16 entry : table) EXPECT_EQ(entry, kUntouched);
  for (const auto& line : Trace().log) {
    EXPECT_EQ(line.text.find("OEM Descriptor"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("BayID"), std::string::npos) << line.text;
  }
}

struct SizeCase {
  UINT16 bufferSize;
  EFI_STATUS status;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << "BufferSize " << c.bufferSize; }

class BackplaneBufferSize : public test::LibraryTest, public ::testing::WithParamInterface<SizeCase> {};

// BufferSize / 2 must be 8; a refused size touches neither the CPLD nor the table.
TEST_P(BackplaneBufferSize, OnlyEightEntriesAreAccepted) {
  const SizeCase& c = GetParam();
  CpldImage image;
  image.Payload(0x1C00, 0x325, {Bay(0)});
  SetUpPlatform(image.Json().dump());
  const uint64_t readsBefore = Trace().counters.ioReads;
  const uint64_t writesBefore = Trace().counters.ioWrites;

  std::array<UINT16, kGuardedTableSize> table;
  table.fill(kUntouched);
  EXPECT_EQ(NVMeBackplaneIdentify(table.data(), c.bufferSize), c.status);
  EXPECT_EQ(NVMeSledBackplaneNumber(table.data(), c.bufferSize), c.status);

  const std::string entries = std::to_string(c.bufferSize / 2);
  bool identifyLine = false;
  bool sledLine = false;
  for (const auto& line : Trace().log) {
    identifyLine |= line.level == kInfo &&
                    line.text == "NVMeBackplaneIdentify: Error with buffer size = " + entries + "  .\n";
    sledLine |= line.level == kError &&
                line.text == "NVMeSledBackplaneNumber: Error with buffer size = " + entries + "  .\n";
  }
  if (c.status == EFI_SUCCESS) {
    EXPECT_EQ(table[0], 0x325);
    EXPECT_FALSE(identifyLine || sledLine);
  } else {
    EXPECT_EQ(Trace().counters.ioReads, readsBefore);
    EXPECT_EQ(Trace().counters.ioWrites, writesBefore);
    for (UINT16 entry : table) EXPECT_EQ(entry, kUntouched);
    EXPECT_TRUE(identifyLine);
    EXPECT_TRUE(sledLine);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, BackplaneBufferSize,
                         ::testing::Values(SizeCase{16, EFI_SUCCESS}, SizeCase{17, EFI_SUCCESS},
                                           SizeCase{14, EFI_BAD_BUFFER_SIZE}, SizeCase{18, EFI_BAD_BUFFER_SIZE},
                                           SizeCase{0, EFI_BAD_BUFFER_SIZE}));

}  // namespace
