// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// CpldLib against the simulated CPLD: the fixed port sequence of every
// register read, bit fields, the arguments refused before any port is
// touched, and no byte kept from one read to the next.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "BackplaneCpld.h"
#include "LibraryTest.h"

#include <Library/CpldLib.h>

namespace {

using backplane::CpldImage;

constexpr uint16_t kLowPort = 0x900;
constexpr uint16_t kHighPort = 0x901;
constexpr uint16_t kDataPort = 0x904;

struct Access {
  bool write;
  uint16_t port;
  uint8_t value;
  bool operator==(const Access&) const = default;
};

void PrintTo(const Access& a, std::ostream* os) {
  *os << (a.write ? "write " : "read ") << std::hex << a.port << " " << static_cast<int>(a.value);
}

// The four accesses of one register read.
std::vector<Access> RegisterRead(uint16_t address, uint8_t data) {
  return {{true, kLowPort, static_cast<uint8_t>(address)},
          {true, kHighPort, static_cast<uint8_t>(address >> 8)},
          {false, kDataPort, data},
          {true, kHighPort, 0}};
}

class CpldRead : public test::LibraryTest {
 protected:
  void SetUpImage(const CpldImage& image) {
    SetUpPlatform(image.Json().dump());
    first_ = Trace().ioAccesses.size();
  }

  // Port accesses since the image was set up.
  std::vector<Access> Accesses() {
    std::vector<Access> accesses;
    for (size_t i = first_; i < Trace().ioAccesses.size(); ++i) {
      const auto& a = Trace().ioAccesses[i];
      accesses.push_back({a.write, a.port, a.value});
    }
    return accesses;
  }

 private:
  size_t first_ = 0;
};

// Low address, high address, data, then the high address cleared.
TEST_F(CpldRead, ByteReadFollowsThePortOrder) {
  const std::vector<std::pair<uint16_t, uint8_t>> registers = {
      {0x1A11, 0x5C}, {0x0000, 0x01}, {0xFFFF, 0x80}, {0x00FF, 0x7E}, {0x1200, 0x00}};
  CpldImage image;
  for (const auto& [address, value] : registers) image.Put(address, value);
  SetUpImage(image);

  std::vector<Access> expected;
  for (const auto& [address, value] : registers) {
    SCOPED_TRACE(address);
    UINT8 byte = 0;
    EXPECT_EQ(CpldReadByte(address, &byte), EFI_SUCCESS);
    EXPECT_EQ(byte, value);
    auto one = RegisterRead(address, value);
    expected.insert(expected.end(), one.begin(), one.end());
  }
  EXPECT_EQ(Accesses(), expected);
}

struct BitsCase {
  UINT8 offset;
  UINT8 width;
  EFI_STATUS status;
  UINT8 field;  // when read
};

void PrintTo(const BitsCase& c, std::ostream* os) { *os << "offset " << int(c.offset) << " width " << int(c.width); }

class CpldReadBitsField : public CpldRead, public ::testing::WithParamInterface<BitsCase> {
 protected:
  static constexpr UINT16 kRegister = 0x1234;
  static constexpr UINT8 kContents = 0xA5;
  static constexpr UINT8 kUnwritten = 0xEE;

  void SetUp() override {
    CpldImage image;
    image.Put(kRegister, kContents);
    SetUpImage(image);
  }
};

// A register holding 0xA5 read as bit fields: a field is right-aligned after
// a full port sequence; a field outside the byte touches no port.
TEST_P(CpldReadBitsField, FieldIsRightAlignedOrRefused) {
  const BitsCase& c = GetParam();
  UINT8 field = kUnwritten;
  EXPECT_EQ(CpldReadBits(kRegister, c.offset, c.width, &field), c.status);
  if (c.status == EFI_SUCCESS) {
    EXPECT_EQ(field, c.field);
    EXPECT_EQ(Accesses(), RegisterRead(kRegister, kContents));
  } else {
    EXPECT_EQ(field, kUnwritten);
    EXPECT_TRUE(Accesses().empty());
  }
}

constexpr EFI_STATUS kRefused = EFI_INVALID_PARAMETER;

INSTANTIATE_TEST_SUITE_P(
    Fields, CpldReadBitsField,
    ::testing::Values(BitsCase{4, 4, EFI_SUCCESS, 0x0A}, BitsCase{0, 4, EFI_SUCCESS, 0x05},
                      BitsCase{7, 1, EFI_SUCCESS, 1}, BitsCase{0, 0, EFI_SUCCESS, 0},
                      BitsCase{0, 8, EFI_SUCCESS, 0xA5}, BitsCase{1, 7, EFI_SUCCESS, 0x52},
                      BitsCase{3, 5, EFI_SUCCESS, 0x14}, BitsCase{6, 2, EFI_SUCCESS, 0x02},
                      BitsCase{7, 0, EFI_SUCCESS, 0}, BitsCase{1, 8, kRefused, 0}, BitsCase{8, 0, kRefused, 0},
                      BitsCase{0, 9, kRefused, 0}, BitsCase{7, 2, kRefused, 0}, BitsCase{255, 255, kRefused, 0},
                      BitsCase{4, 252, kRefused, 0}));

// No place for the value: refused before any port access.
TEST_F(CpldRead, NullValueIsRefused) {
  SetUpImage(CpldImage());
  EXPECT_EQ(CpldReadBits(0x1234, 0, 8, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(CpldReadByte(0x1234, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(Accesses().empty());
}

struct RunCase {
  const char* name;
  UINT16 address;
  UINTN count;
  bool nullBuffer;
  EFI_STATUS status;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class CpldReadRun : public CpldRead, public ::testing::WithParamInterface<RunCase> {};

// Runs up to the last register are read in order; runs past it, or past it
// after wrapping in UINTN, are refused before any port access.
TEST_P(CpldReadRun, ReadsOrRefusesTheWholeRun) {
  const RunCase& c = GetParam();
  CpldImage image;
  for (uint32_t address = 0xFFE0; address <= 0xFFFF; ++address) image.Put(address, static_cast<uint8_t>(address * 7));
  for (uint32_t address = 0x0000; address < 0x0010; ++address) image.Put(address, static_cast<uint8_t>(address + 0x40));
  SetUpImage(image);

  std::array<UINT8, 40> buffer;
  buffer.fill(0xEE);
  EXPECT_EQ(CpldReadBytes(c.address, c.count, c.nullBuffer ? nullptr : buffer.data()), c.status);

  std::vector<Access> expected;
  if (c.status == EFI_SUCCESS) {
    ASSERT_LE(c.count, buffer.size());
    for (UINTN i = 0; i < c.count; ++i) {
      const uint16_t address = static_cast<uint16_t>(c.address + i);
      const uint8_t value = address >= 0xFFE0 ? static_cast<uint8_t>(address * 7) : static_cast<uint8_t>(address + 0x40);
      EXPECT_EQ(buffer[i], value) << i;
      auto one = RegisterRead(address, value);
      expected.insert(expected.end(), one.begin(), one.end());
    }
  }
  for (size_t i = (c.status == EFI_SUCCESS ? c.count : 0); i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xEE) << i;
  EXPECT_EQ(Accesses(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CpldReadRun,
    ::testing::Values(RunCase{"EndsAtLastRegister", 0xFFF0, 16, false, EFI_SUCCESS},
                      RunCase{"LastRegisterAlone", 0xFFFF, 1, false, EFI_SUCCESS},
                      RunCase{"FromZero", 0x0000, 16, false, EFI_SUCCESS},
                      RunCase{"Empty", 0x0008, 0, false, EFI_SUCCESS},
                      RunCase{"PastLastRegister", 0xFFF0, 17, false, EFI_INVALID_PARAMETER},
                      RunCase{"WholeSpacePlusOne", 0x0001, 0x10000, false, EFI_INVALID_PARAMETER},
                      RunCase{"CountThatWrapsTheSum", 0x8000, ~static_cast<UINTN>(0) - 0x7FFE, false,
                              EFI_INVALID_PARAMETER},
                      RunCase{"LargestCount", 0x0000, ~static_cast<UINTN>(0), false, EFI_INVALID_PARAMETER},
                      RunCase{"NullBuffer", 0x0000, 4, true, EFI_INVALID_PARAMETER}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// Every read goes through the ports, a register read before included, so
// a register that changes between two reads is seen by the second: bytes,
// fields and runs alike.
TEST_F(CpldRead, EveryReadGoesThroughThePorts) {
  constexpr UINT16 kRegister = 0x1C05;
  CpldImage image;
  image.Put(kRegister, 0xA7);
  image.Put(kRegister + 1, 0x1D);
  SetUpImage(image);

  UINT8 byte = 0;
  EXPECT_EQ(CpldReadByte(kRegister, &byte), EFI_SUCCESS);
  EXPECT_EQ(byte, 0xA7);
  EXPECT_EQ(CpldReadByte(kRegister, &byte), EFI_SUCCESS);
  Platform().Cpld()[kRegister] = 0x33;
  UINT8 field = 0;
  EXPECT_EQ(CpldReadBits(kRegister, 4, 4, &field), EFI_SUCCESS);
  EXPECT_EQ(field, 0x03);
  std::array<UINT8, 2> run{};
  EXPECT_EQ(CpldReadBytes(kRegister, run.size(), run.data()), EFI_SUCCESS);
  EXPECT_EQ(run, (std::array<UINT8, 2>{0x33, 0x1D}));

  std::vector<Access> expected;
  for (const auto& [address, value] : std::vector<std::pair<uint16_t, uint8_t>>{
           {kRegister, 0xA7}, {kRegister, 0xA7}, {kRegister, 0x33}, {kRegister, 0x33}, {kRegister + 1, 0x1D}}) {
    auto one = RegisterRead(address, value);
    expected.insert(expected.end(), one.begin(), one.end());
  }
  EXPECT_EQ(Accesses(), expected);
}

}  // namespace
