// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Port I/O with the backplane CPLD, and the debug output the image produces:
// log lines, their serial byte count, print levels and assertions, and lines
// taken from the platform's record of lines it formatted before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LibraryTest.h"
#include "PlatformBoard.h"

namespace test {
namespace {

struct Access {
  uint16_t port;
  uint8_t value;
  bool write;
};

class PlatformDebugIoTest : public LibraryTest {};

TEST_F(PlatformDebugIoTest, CpldAnswersAtTheAddressBothAddressPortsSet) {
  host::Scenario scenario;
  scenario.cpld[0x1A11] = 0xA5;
  scenario.cpld[0x0011] = 0x3C;
  scenario.cpld[0x1A00] = 0x77;
  SetUpPlatform(scenario);

  const Access script[] = {
      {0x900, 0x11, true}, {0x901, 0x1A, true}, {0x904, 0xA5, false},  // 0x1A11
      {0x901, 0x00, true}, {0x904, 0x3C, false},                       // high cleared: 0x0011
      {0x900, 0x00, true}, {0x901, 0x1A, true}, {0x904, 0x77, false},  // 0x1A00
      {0x900, 0xFF, true}, {0x901, 0xFF, true}, {0x904, 0xFF, false},  // 0xFFFF, never set
      {0x80, 0xFF, false}, {0x902, 0xFF, false},                       // nothing answers there
  };
  for (const Access& a : script) {
    if (a.write) {
      EXPECT_EQ(IoWrite8(a.port, a.value), a.value);
    } else {
      EXPECT_EQ(IoRead8(a.port), a.value) << "port " << a.port;
    }
  }
  ASSERT_EQ(Trace().ioAccesses.size(), std::size(script));
  for (size_t i = 0; i < std::size(script); ++i) {
    EXPECT_EQ(Trace().ioAccesses[i].port, script[i].port) << i;
    EXPECT_EQ(Trace().ioAccesses[i].value, script[i].value) << i;
    EXPECT_EQ(Trace().ioAccesses[i].write, script[i].write) << i;
  }
  EXPECT_EQ(Trace().counters.ioWrites, 7u);
  EXPECT_EQ(Trace().counters.ioReads, 6u);
}

TEST_F(PlatformDebugIoTest, LogLinesKeepTheirTextAndCountSerialLineEnds) {
  SetUpPlatform(host::Scenario{});
  Platform().SetStep(1);
  DEBUG((DEBUG_INFO, "%a: Enter %d\n", "Fn", 5));
  DEBUG((DEBUG_ERROR, "x\ny\n"));
  DEBUG((DEBUG_INIT, "%s %r", L"wide", EFI_NOT_FOUND));
  DEBUG((DEBUG_INFO, "%a|", "arg\nument"));

  ASSERT_EQ(Trace().log.size(), 4u);
  EXPECT_EQ(Trace().log[0].text, "Fn: Enter 5\n");
  EXPECT_EQ(Trace().log[0].level, uint64_t{DEBUG_INFO});
  EXPECT_EQ(Trace().log[0].step, 1u);
  EXPECT_EQ(Trace().log[1].text, "x\ny\n");
  EXPECT_EQ(Trace().log[1].level, uint64_t{DEBUG_ERROR});
  EXPECT_EQ(Trace().log[2].text, "wide Not Found");
  // PrintLib turns the format's line ends into "\r\n", not an argument's.
  EXPECT_EQ(Trace().log[3].text, "arg\nument|");
  // "Fn: Enter 5\r\n" + "x\r\ny\r\n" + "wide Not Found" + "arg\nument|".
  EXPECT_EQ(Trace().counters.logBytes, 13u + 6u + 14u + 10u);
}

TEST(PlatformDebugLevelTest, EveryLevelPrintsUntilTheMaskNarrows) {
  ActivePlatform platform(host::Scenario{});
  const UINTN levels[] = {DEBUG_INIT, DEBUG_WARN, DEBUG_INFO, DEBUG_VERBOSE, DEBUG_ERROR};
  for (UINTN level : levels) {
    EXPECT_EQ(DebugPrintLevelEnabled(level), TRUE) << level;
  }
  platform->SetPrintLevelMask(DEBUG_ERROR);
  EXPECT_EQ(DebugPrintLevelEnabled(DEBUG_INFO), FALSE);
  DEBUG((DEBUG_INFO, "dropped\n"));
  DEBUG((DEBUG_ERROR, "kept\n"));
  ASSERT_EQ(platform->GetTrace().log.size(), 1u);
  EXPECT_EQ(platform->GetTrace().log[0].text, "kept\n");
  EXPECT_EQ(platform->GetTrace().counters.logBytes, 6u);
}

TEST_F(PlatformDebugIoTest, AssertionsAreRecordedAndExecutionGoesOn) {
  SetUpPlatform(host::Scenario{});
  Platform().SetStep(4);
  DebugAssert("Library/CpldLib/CpldLib.cpp", 42, "Value != NULL");
  bool reached = false;
  ASSERT(1 == 2);
  reached = true;
  EXPECT_TRUE(reached);
  ASSERT_EQ(Trace().asserts.size(), 2u);
  EXPECT_EQ(Trace().asserts[0].file, "Library/CpldLib/CpldLib.cpp");
  EXPECT_EQ(Trace().asserts[0].line, 42u);
  EXPECT_EQ(Trace().asserts[0].expression, "Value != NULL");
  EXPECT_EQ(Trace().asserts[0].step, 4u);
  EXPECT_EQ(Trace().asserts[1].expression, "1 == 2");
}

// What PrintLib makes of a format and its arguments, as the trace keeps it.
template <typename... Args>
std::string PrintLibLine(const char* format, Args... args) {
  CHAR8 buffer[4096];
  AsciiSPrint(buffer, sizeof(buffer), format, args...);
  std::string line = buffer;
  for (size_t at = line.find("\r\n"); at != std::string::npos; at = line.find("\r\n", at)) {
    line.erase(at, 1);
  }
  return line;
}

// Lines asked for again come from what was formatted before; each must still
// be PrintLib's line for its own arguments: the same format with other
// numbers (also in the upper half of a 64-bit one, or only in bits an int
// conversion drops), a string changed in place at the same address, NULL
// strings, conversions that are never taken from the record, and a format
// that stops being kept.
TEST_F(PlatformDebugIoTest, RepeatedLinesAreThoseOfTheirArguments) {
  SetUpPlatform(host::Scenario{});
  char name[] = "Identify";
  CHAR16 wide[] = {'p', 'a', 't', 'h', 0};
  EFI_GUID guid = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
  std::vector<std::string> expected;
  auto line = [&](const std::string& text) { expected.push_back(text); };
  for (int pass = 0; pass < 2; ++pass) {
    for (UINT32 index : {0u, 7u, 7u, 63u}) {
      DEBUG((DEBUG_INFO, "%a: PayloadIndex = %d No BP data\n", name, index));
      line(PrintLibLine("%a: PayloadIndex = %d No BP data\n", name, index));
    }
    for (UINT64 value : {UINT64{5}, UINT64{5} | (UINT64{1} << 40), ~UINT64{0}}) {
      DEBUG((DEBUG_INFO, "%ld|%lx\n", value, value));
      line(PrintLibLine("%ld|%lx\n", value, value));
      DEBUG((DEBUG_INFO, "%ld %lx %5d|%-4x|%X %p %c%%\n", value, value, (int)value, (int)value, (int)value,
             reinterpret_cast<VOID*>(value), 'q'));
      line(PrintLibLine("%ld %lx %5d|%-4x|%X %p %c%%\n", value, value, (int)value, (int)value, (int)value,
                        reinterpret_cast<VOID*>(value), 'q'));
    }
    DEBUG((DEBUG_INFO, "%s|%a|%r\n", wide, static_cast<CHAR8*>(nullptr), EFI_NOT_FOUND));
    line(PrintLibLine("%s|%a|%r\n", wide, static_cast<CHAR8*>(nullptr), EFI_NOT_FOUND));
    DEBUG((DEBUG_INFO, "%.3a|%*d|%s\n", name, UINTN{6}, 42, static_cast<CHAR16*>(nullptr)));
    line(PrintLibLine("%.3a|%*d|%s\n", name, UINTN{6}, 42, static_cast<CHAR16*>(nullptr)));
    DEBUG((DEBUG_INFO, "%g\n", &guid));
    line(PrintLibLine("%g\n", &guid));
    name[0] = 'X';
    wide[3] = 'H';
    guid.Data1 = 0x44444444;
  }
  // A format whose lines seldom repeat is made anew from some point on;
  // its lines, repeated or not, stay PrintLib's.
  for (UINT32 value = 0; value < 1200; ++value) {
    UINT32 shown = value < 1100 ? value : value - 1100;
    DEBUG((DEBUG_INFO, "Bus:%d Bay:%d\n", shown, shown % 7));
    line(PrintLibLine("Bus:%d Bay:%d\n", shown, shown % 7));
  }
  std::vector<std::string> logged;
  for (const host::LogLine& entry : Trace().log) {
    logged.push_back(entry.text);
  }
  EXPECT_EQ(logged, expected);
}

}  // namespace
}  // namespace test
