// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// IsE3Backplane: a bay is E3.S when the BP ID of the backplane payload that
// names it is one of the E3.S backplane IDs. Decided from the CPLD's port
// accesses alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <cstdio>
#include <string>
#include <vector>

#include "BackplaneCpld.h"
#include "LibraryTest.h"

#include <Library/OskanNvmeLib.h>

namespace {

using backplane::Bay;
using backplane::CpldImage;

constexpr uint64_t kInfo = 0x40;

// The E3.S backplane IDs the platform ships.
const std::vector<uint16_t> kE3sIds = {0x026, 0x046, 0x066, 0x1C5, 0x1A5, 0x165, 0x325, 0x2E5, 0x185, 0x1A5, 0x3E6,
                                       0x027, 0x1E7, 0x207, 0x227, 0x247, 0x267, 0x2C7, 0x327, 0x367, 0x3A7};
// Neighbours of listed IDs, and the extremes of the 10-bit range.
const std::vector<uint16_t> kOtherIds = {0x125, 0x025, 0x047, 0x1A4, 0x326, 0x3FF, 0x001, 0x3A6};

struct E3Case {
  uint16_t bpId;
  bool e3s;
};

void PrintTo(const E3Case& c, std::ostream* os) { *os << "BP ID 0x" << std::hex << c.bpId; }

std::vector<E3Case> AllCases() {
  std::vector<E3Case> cases;
  for (uint16_t id : kE3sIds) cases.push_back({id, true});
  for (uint16_t id : kOtherIds) cases.push_back({id, false});
  return cases;
}

std::string HexUpper(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof(text), "%X", value);
  return text;
}

class BackplaneE3 : public test::LibraryTest {
 protected:
  std::vector<std::string> InfoLines() {
    std::vector<std::string> lines;
    for (const auto& line : Trace().log) {
      if (line.level == kInfo) lines.push_back(line.text);
    }
    return lines;
  }

  // The verdict lines IsE3Backplane logs, in order.
  std::vector<std::string> Verdicts() {
    std::vector<std::string> verdicts;
    for (const auto& text : InfoLines()) {
      if (text == "E3.S\n" || text == "not E3.S\n" || text.rfind("IsE3Backplane: ", 0) == 0) verdicts.push_back(text);
    }
    return verdicts;
  }
};

class BackplaneE3Ids : public BackplaneE3, public ::testing::WithParamInterface<E3Case> {};

// Bay 5 sits on the backplane under test; bay 2 on another, non-E3.S one.
TEST_P(BackplaneE3Ids, ListedIdsAreE3s) {
  const E3Case& c = GetParam();
  CpldImage image;
  image.Entry(1, 0x0040);
  image.Payload(0x1C00, 0x3FF, {Bay(2)});
  image.Payload(0x1C40, c.bpId, {Bay(5)});
  SetUpPlatform(image.Json().dump());

  EXPECT_EQ(IsE3Backplane(5), c.e3s);
  EXPECT_FALSE(IsE3Backplane(2));
  EXPECT_EQ(Verdicts(), (std::vector<std::string>{
                            "IsE3Backplane: Drive BP ID = " + HexUpper(c.bpId) + " , BayID = 5\n",
                            c.e3s ? "E3.S\n" : "not E3.S\n",
                            "IsE3Backplane: Drive BP ID = 3FF , BayID = 2\n",
                            "not E3.S\n",
                        }));
}

INSTANTIATE_TEST_SUITE_P(Ids, BackplaneE3Ids, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<E3Case>& info) {
                           return "Id" + HexUpper(info.param.bpId) + "_" + std::to_string(info.index);
                         });

// A bay that no payload names has BP ID 0, which is no E3.S backplane.
TEST_F(BackplaneE3, BayNamedByNoPayloadIsNotE3s) {
  CpldImage image;
  image.Payload(0x1C00, 0x325, {Bay(1)});
  SetUpPlatform(image.Json().dump());

  EXPECT_FALSE(IsE3Backplane(0));
  EXPECT_EQ(Verdicts(), (std::vector<std::string>{"IsE3Backplane: Drive BP ID = 0 , BayID = 0\n", "not E3.S\n"}));
}

// Each test reads the whole directory again; a bay past the table reads nothing.
TEST_F(BackplaneE3, EveryTestReadsTheDirectoryAndHighBaysNone) {
  CpldImage image;
  image.Payload(0x1C00, 0x325, {Bay(1)});
  SetUpPlatform(image.Json().dump());

  const uint64_t start = Trace().counters.ioReads;
  EXPECT_TRUE(IsE3Backplane(1));
  const uint64_t oneTest = Trace().counters.ioReads - start;
  // 128 directory bytes, then the payload's type, BP ID, block position,
  // Len and the 5-byte block.
  EXPECT_EQ(oneTest, 128u + 4u + 1u + 5u);
  EXPECT_TRUE(IsE3Backplane(1));
  EXPECT_EQ(Trace().counters.ioReads - start, 2 * oneTest);

  const uint64_t beforeHighBays = Trace().counters.ioReads;
  EXPECT_FALSE(IsE3Backplane(8));
  EXPECT_FALSE(IsE3Backplane(0xFF));
  EXPECT_EQ(Trace().counters.ioReads, beforeHighBays);
}

}  // namespace
