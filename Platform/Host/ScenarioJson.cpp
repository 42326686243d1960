// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Key-path aware readers for scenario JSON.
#include "ScenarioJson.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

namespace host::scenario {

namespace {

// The value as the file has it, shortened so that a message stays one line.
std::string Shown(const nlohmann::json& json) {
  std::string text = json.dump();
  constexpr size_t kLongest = 60;
  // Counted in bytes: the text is cut after 60, so with the dots it has at most 63.
  if (text.size() > kLongest) {
    text = text.substr(0, kLongest) + "...";
  }
  return text;
}

// Edits (insertions, deletions, substitutions, swaps of neighbours) between
// two keys, letters compared without case: "hotplug" is one from "hotPlug",
// "prot" one from "port".
size_t EditDistance(std::string_view a, std::string_view b) {
  auto same = [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  };
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); i++) {
    for (size_t j = 0; j <= b.size(); j++) {
      if (i == 0 || j == 0) {
        d[i][j] = i + j;
        continue;
      }
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
      if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1])) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// Takes bare digits without "0x". Sixteen digits fill 64 bits exactly, so the sum cannot overflow;
// longer or empty text gives nothing.
std::optional<uint64_t> ParseHex(std::string_view digits) {
  if (digits.empty() || digits.size() > 16) {
    return std::nullopt;
  }
  uint64_t value = 0;
  for (char c : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return std::nullopt;
    }
    value = value * 16 + static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
  }
  return value;
}

std::optional<uint64_t> ParseHexText(std::string_view text) {
  // Three characters are the prefix and at least one digit.
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
    return std::nullopt;
  }
  return ParseHex(text.substr(2));
}

std::string RangeText(uint64_t min, uint64_t max) {
  return std::to_string(min) + ".." + std::to_string(max);
}

}  // namespace

// The top level has an empty path, so its keys stand alone: "pci", then "pci.functions".
std::string ChildPath(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

std::string IndexPath(const std::string& path, size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

// Never returns. LoadScenarioText catches the exception and turns it into its error text, so
// readers can use a value right after the check that guards it.
void Value::Fail(const std::string& message) const {
  throw LoadError((path_.empty() ? std::string("(top level)") : path_) + ": " + message);
}

void Value::Expected(const std::string& what) const {
  Fail("expected " + what + ", got " + Shown(*json_));
}

uint64_t Value::Number(uint64_t min, uint64_t max) const {
  std::optional<uint64_t> value;
  if (json_->is_number_unsigned()) {
    // The parser stores whole numbers from 0 up as unsigned, so negative numbers, fractions and
    // forms such as 1e2 fall to the next branch and are reported with the range.
    value = json_->get<uint64_t>();
  } else if (json_->is_number()) {
    Expected(RangeText(min, max));
  } else if (json_->is_string()) {
    // Decimal text is refused here: "0x10" is 16, but "16" in quotes is an error.
    value = ParseHexText(json_->get_ref<const std::string&>());
    if (!value) {
      Expected("a number or a \"0x\" hex string");
    }
  } else {
    Expected("a number");
  }
  if (*value < min || *value > max) {
    Expected(RangeText(min, max));
  }
  return *value;
}

bool Value::Bool() const {
  if (!json_->is_boolean()) {
    Expected("true or false");
  }
  return json_->get<bool>();
}

std::string Value::String() const {
  if (!json_->is_string()) {
    Expected("a string");
  }
  return json_->get<std::string>();
}

std::vector<Value> Value::Items() const {
  if (!json_->is_array()) {
    Expected("a list");
  }
  std::vector<Value> items;
  for (size_t i = 0; i < json_->size(); i++) {
    // The new Value points into the parsed document and does not copy the element, so the document
    // must outlive it.
    items.emplace_back((*json_)[i], IndexPath(path_, i));
  }
  return items;
}

Bytes Value::HexBytes() const {
  std::istringstream words(String());
  Bytes bytes;
  std::string word;
  while (words >> word) {
    // Digits are paired within a word and not across blanks: "45006E00" gives four bytes, but "1
    // 0" is an error. An empty string gives no bytes, and callers that need some must check.
    if (word.size() % 2 != 0) {
      Expected("hex bytes of two digits each");
    }
    for (size_t i = 0; i < word.size(); i += 2) {
      auto byte = ParseHex(word.substr(i, 2));
      if (!byte) {
        Expected("hex bytes such as \"10 01 42 00\"");
      }
      bytes.push_back(static_cast<uint8_t>(*byte));
    }
  }
  return bytes;
}

std::string DidYouMean(std::string_view key, const std::vector<std::string_view>& keys) {
  // Near enough to be a slip of the pen: a third of the key's letters at
  // most, one at least.
  std::optional<std::string_view> nearest;
  size_t best = std::max<size_t>(1, key.size() / 3) + 1;
  for (std::string_view known : keys) {
    size_t distance = EditDistance(key, known);
    if (distance < best) {
      best = distance;
      nearest = known;
    }
  }
  return nearest ? "; did you mean \"" + std::string(*nearest) + "\"?" : "";
}

Object::Object(const Value& value, std::initializer_list<std::string_view> keys) : self_(value) {
  if (!value.IsObject()) {
    value.Expected("an object");
  }
  for (const auto& [key, member] : value.Json().items()) {
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
      Value(member, ChildPath(value.Path(), key)).Fail("unknown key" + DidYouMean(key, keys));
    }
  }
}

// A member whose value is null counts as present, here and in Find. Callers that treat null as
// absent test IsNull themselves.
bool Object::Has(std::string_view key) const {
  return self_.Json().contains(key);
}

std::optional<Value> Object::Find(std::string_view key) const {
  auto found = self_.Json().find(key);
  if (found == self_.Json().end()) {
    return std::nullopt;
  }
  return Value(*found, ChildPath(self_.Path(), key));
}

Value Object::Require(std::string_view key) const {
  auto value = Find(key);
  if (!value) {
    throw LoadError(ChildPath(self_.Path(), key) + ": required");
  }
  return *value;
}

bool Object::Bool(std::string_view key, bool fallback) const {
  auto value = Find(key);
  return value ? value->Bool() : fallback;
}

std::vector<std::pair<std::string, Value>> Members(const Value& value) {
  if (!value.IsObject()) {
    value.Expected("an object");
  }
  std::vector<std::pair<std::string, Value>> members;
  for (const auto& [key, member] : value.Json().items()) {
    members.emplace_back(key, Value(member, ChildPath(value.Path(), key)));
  }
  return members;
}

uint64_t KeyNumber(const std::string& key, const Value& member, uint64_t max) {
  std::optional<uint64_t> number = ParseHexText(key);
  // Nineteen decimal digits stay below 2^64, while twenty may not, so the length limit keeps
  // stoull from throwing.
  if (!number && !key.empty() && key.size() <= 19 &&
      std::all_of(key.begin(), key.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    number = std::stoull(key);
  }
  if (!number) {
    member.Fail("expected a key that is a number (\"0x41\" or \"65\")");
  }
  if (*number > max) {
    member.Fail("expected a key in 0.." + std::to_string(max) + ", got " + key);
  }
  return *number;
}

// The size must be at least 1, since size - 1 is the highest address allowed. Members come sorted
// by key text, so where ranges overlap the key that sorts later wins.
void WriteBytesAt(const Value& value, uint8_t* memory, size_t size) {
  for (const auto& [key, member] : Members(value)) {
    uint64_t address = KeyNumber(key, member, size - 1);
    Bytes bytes = member.HexBytes();
    // The address is already below size, so bytes may end exactly at the end: with 256 bytes, two
    // at 0xFE fit and three do not.
    if (address + bytes.size() > size) {
      char last[16];
      std::snprintf(last, sizeof(last), "0x%zX", size - 1);
      member.Fail(std::string("runs past the last byte, ") + last);
    }
    std::copy(bytes.begin(), bytes.end(), memory + address);
  }
}

}  // namespace host::scenario
