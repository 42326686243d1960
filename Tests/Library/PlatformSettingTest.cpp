// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The platform-setting test and the slot-number hook, seen from the setting
// protocol's side: a stand-in setting protocol answers as each case says and
// records how it was asked.
//
// The library keeps the first interface it locates for the life of the
// process, so every test here installs the same stand-in object: whatever a
// test leaves cached, the next one still talks to a live interface.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "LibraryTest.h"

#include <Library/PlatformSettingLib.h>

namespace {

using Bytes = std::vector<uint8_t>;

struct StandIn {
  EFI_STATUS status = EFI_NOT_FOUND;
  std::optional<Bytes> value;  // nullopt: *Value stays NULL
  uint16_t size = 0;           // what *Size is set to
  size_t calls = 0;
  std::u16string name;
  bool namespaceMatched = false;
};
StandIn gStandIn;

EFI_STATUS EFIAPI StandInGetSettingValue(PLATFORM_SETTING_PROTOCOL* This, EFI_GUID* Namespace, CHAR16* Name,
                                         UINT16* Size, VOID** Value) {
  gStandIn.calls++;
  gStandIn.name = host::Utf16(Name);
  gStandIn.namespaceMatched = CompareGuid(Namespace, &gPlatformSettingNamespaceGuid);
  *Size = gStandIn.size;
  if (gStandIn.value) {
    EXPECT_EQ(gBS->AllocatePool(EfiBootServicesData, gStandIn.value->size(), Value), EFI_SUCCESS);
    std::memcpy(*Value, gStandIn.value->data(), gStandIn.value->size());
  }
  return gStandIn.status;
}

PLATFORM_SETTING_PROTOCOL gStandInSetting = {1, StandInGetSettingValue};

// Stored bytes of a UTF-16 text, with or without its terminator.
Bytes Utf16(const std::u16string& text, bool terminator) {
  Bytes bytes(reinterpret_cast<const uint8_t*>(text.c_str()),
              reinterpret_cast<const uint8_t*>(text.c_str() + text.size() + (terminator ? 1 : 0)));
  return bytes;
}

char16_t kName[] = u"ESISSDSettingCust1";
char16_t kEnabled[] = u"Enabled";

class PlatformSettingTest : public test::LibraryTest {
 protected:
  void SetUpWithStandIn(EFI_STATUS status, std::optional<Bytes> value, std::optional<uint16_t> size = std::nullopt) {
    SetUpPlatform(R"({ "pci": { "functions": [] } })");
    gStandIn = StandIn{};
    gStandIn.status = status;
    gStandIn.size = size.value_or(value ? static_cast<uint16_t>(value->size()) : 0);
    gStandIn.value = std::move(value);
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &gPlatformSettingProtocolGuid, EFI_NATIVE_INTERFACE,
                                            &gStandInSetting),
              EFI_SUCCESS);
  }

  // Every pool buffer (the values handed out included) is freed.
  void ExpectNothingLeft() {
    Platform().FinishTrace();
    EXPECT_EQ(Trace().pool.outstandingBytes, 0u);
    EXPECT_TRUE(Trace().errors.empty());
  }
};

struct MatchCase {
  const char* name;
  EFI_STATUS status;
  std::optional<Bytes> value;
  std::optional<uint16_t> expectedSize;  // nullopt: Expected with its terminator
  bool equal;
};

// Case names stand for the cases in test names.
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class SettingMatchTest : public PlatformSettingTest, public testing::WithParamInterface<MatchCase> {};

TEST_P(SettingMatchTest, OnlyTheExactStoredBytesMatch) {
  const MatchCase& c = GetParam();
  SetUpWithStandIn(c.status, c.value);
  UINT16 expectedSize = c.expectedSize.value_or(0);

  EXPECT_EQ(IsSettingStringEqual(host::AsChar16(kName), host::AsChar16(kEnabled), c.expectedSize ? &expectedSize : nullptr), c.equal);

  EXPECT_EQ(gStandIn.calls, 1u);
  EXPECT_EQ(gStandIn.name, u"ESISSDSettingCust1");
  EXPECT_TRUE(gStandIn.namespaceMatched);
  ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Values, SettingMatchTest,
    testing::Values(MatchCase{"EnabledWithTerminator", EFI_SUCCESS, Utf16(u"Enabled", true), std::nullopt, true},
                    MatchCase{"EnabledWithoutTerminator", EFI_SUCCESS, Utf16(u"Enabled", false), std::nullopt, false},
                    MatchCase{"LowerCase", EFI_SUCCESS, Utf16(u"enabled", true), std::nullopt, false},
                    MatchCase{"LongerValue", EFI_SUCCESS, Utf16(u"Enabled!", true), std::nullopt, false},
                    MatchCase{"OtherValue", EFI_SUCCESS, Utf16(u"Disabled", true), std::nullopt, false},
                    MatchCase{"GivenSizeNoTerminator", EFI_SUCCESS, Utf16(u"Enabled", false), 14, true},
                    MatchCase{"GivenSizeLongerValue", EFI_SUCCESS, Utf16(u"Enabled", true), 14, false},
                    MatchCase{"CannotBeRead", EFI_NOT_FOUND, std::nullopt, std::nullopt, false},
                    MatchCase{"ReadFailsButHandsAValue", EFI_DEVICE_ERROR, Utf16(u"Enabled", true), std::nullopt,
                              false}),
    [](const testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

TEST_F(PlatformSettingTest, SuccessWithoutAValueIsNoMatch) {
  // The size alone would match "Enabled" with its terminator.
  SetUpWithStandIn(EFI_SUCCESS, std::nullopt, 16);

  EXPECT_FALSE(IsSettingStringEqual(host::AsChar16(kName), host::AsChar16(kEnabled), nullptr));

  EXPECT_EQ(gStandIn.calls, 1u);
  ExpectNothingLeft();
}

TEST_F(PlatformSettingTest, MissingNameOrExpectedAsksNothing) {
  SetUpWithStandIn(EFI_SUCCESS, Utf16(u"Enabled", true));

  EXPECT_FALSE(IsSettingStringEqual(nullptr, host::AsChar16(kEnabled), nullptr));
  EXPECT_FALSE(IsSettingStringEqual(host::AsChar16(kName), nullptr, nullptr));

  EXPECT_EQ(gStandIn.calls, 0u);
}

TEST_F(PlatformSettingTest, AnInterfaceOfNullCountsAsAbsentAndIsNotKept) {
  SetUpPlatform(R"({ "pci": { "functions": [] } })");
  gStandIn = StandIn{};
  EFI_HANDLE nullHandle = nullptr;
  ASSERT_EQ(gBS->InstallProtocolInterface(&nullHandle, &gPlatformSettingProtocolGuid, EFI_NATIVE_INTERFACE, nullptr),
            EFI_SUCCESS);

  EXPECT_FALSE(IsSettingStringEqual(host::AsChar16(kName), host::AsChar16(kEnabled), nullptr));

  // Once a real interface stands in its place, the setting is read.
  ASSERT_EQ(gBS->UninstallProtocolInterface(nullHandle, &gPlatformSettingProtocolGuid, nullptr), EFI_SUCCESS);
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &gPlatformSettingProtocolGuid, EFI_NATIVE_INTERFACE,
                                          &gStandInSetting),
            EFI_SUCCESS);
  gStandIn.status = EFI_SUCCESS;
  gStandIn.value = Utf16(u"Enabled", true);
  gStandIn.size = 16;

  EXPECT_TRUE(IsSettingStringEqual(host::AsChar16(kName), host::AsChar16(kEnabled), nullptr));
  ExpectNothingLeft();
}

TEST_F(PlatformSettingTest, SlotNumbersPassTheHookUnchanged) {
  for (unsigned slot = 0; slot <= 0xFF; slot++) {
    EXPECT_EQ(CustomizeSsdSlotId(static_cast<UINT8>(slot)), slot);
  }
}

}  // namespace
