// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The stored bytes of the platform setting the driver tests, of any length
// (the protocol reports the size in 16 bits).
#include "Families.h"

namespace fuzz {
namespace {

const std::u16string kSettingName = u"ESISSDSettingCust1";
constexpr size_t kMaxValueBytes = 0xFFFF;

void Build(Input& input, host::Scenario& scenario) {
  std::map<std::u16string, Bytes> settings;
  settings[kSettingName] = input.Take(kMaxValueBytes);
  scenario.settings = settings;
}

Bytes Utf16(const std::u16string& text, bool terminator) {
  Bytes bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  if (terminator) {
    bytes.insert(bytes.end(), {0, 0});
  }
  return bytes;
}

// The boards' own values, and the values the setting test must tell apart.
std::vector<Bytes> Seeds(const std::vector<host::Scenario>& boards) {
  std::vector<Bytes> seeds = {Utf16(u"Enabled", true), Utf16(u"Enabled", false), Utf16(u"enabled", true),
                              Utf16(u"Disabled", true), Bytes{}};
  for (const host::Scenario& board : boards) {
    if (board.settings.has_value()) {
      for (const auto& [name, value] : *board.settings) {
        seeds.push_back(value);
      }
    }
  }
  return seeds;
}

}  // namespace

const Family& SettingFamily() {
  static const Family family{"setting", Build, {}, Seeds};
  return family;
}

}  // namespace fuzz
