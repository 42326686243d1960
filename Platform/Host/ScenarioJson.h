// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Reading scenario JSON key by key: every value carries its key path, so that
// a wrong type, a value out of range or an unknown key is reported as
// "pci.functions[3].secondaryBus: expected 0..255, got 300".
#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "HostScenario.h"

namespace host::scenario {

// Thrown by the readers and caught once by the loader; what() is the whole
// "<key path>: <message>" text.
class LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One JSON value and where it stands in the file.
class Value {
 public:
  Value(const nlohmann::json& json, std::string path) : json_(&json), path_(std::move(path)) {}

  const nlohmann::json& Json() const { return *json_; }
  const std::string& Path() const { return path_; }
  bool IsNull() const { return json_->is_null(); }
  bool IsString() const { return json_->is_string(); }
  bool IsObject() const { return json_->is_object(); }

  [[noreturn]] void Fail(const std::string& message) const;
  // "expected <what>, got <the value as written>".
  [[noreturn]] void Expected(const std::string& what) const;

  // A JSON number or a "0x" hex string, within min..max.
  uint64_t Number(uint64_t min, uint64_t max) const;
  template <typename T>
  T Unsigned() const {
    return static_cast<T>(Number(0, std::numeric_limits<T>::max()));
  }
  bool Bool() const;
  std::string String() const;
  std::vector<Value> Items() const;  // the elements of an array
  // Bytes written as hex: "10 01 42 00" or "45006E00".
  Bytes HexBytes() const;

 private:
  const nlohmann::json* json_;
  std::string path_;
};

// An object whose keys are checked against the keys it may have.
// "; did you mean \"hotPlug\"?" for the known key nearest to an unknown
// one, when it is near; else nothing.
std::string DidYouMean(std::string_view key, const std::vector<std::string_view>& keys);

class Object {
 public:
  Object(const Value& value, std::initializer_list<std::string_view> keys);

  const Value& Self() const { return self_; }
  bool Has(std::string_view key) const;
  std::optional<Value> Find(std::string_view key) const;
  Value Require(std::string_view key) const;  // missing: "<path>.<key>: required"
  // Optional key with a default.
  template <typename T>
  T Unsigned(std::string_view key, T fallback) const {
    auto value = Find(key);
    return value ? value->Unsigned<T>() : fallback;
  }
  bool Bool(std::string_view key, bool fallback) const;

 private:
  Value self_;
};

// The members of an object whose keys are data (bus numbers, offsets), in
// file order of nlohmann's map (sorted by key text).
std::vector<std::pair<std::string, Value>> Members(const Value& value);

// A key that holds a number ("0x41" or "65"), within min..max.
uint64_t KeyNumber(const std::string& key, const Value& member, uint64_t max);

// Raw bytes by address, { "0x40": "10 01 42 00" }, written into a memory of
// size bytes.
void WriteBytesAt(const Value& value, uint8_t* memory, size_t size);

std::string ChildPath(const std::string& path, std::string_view key);
std::string IndexPath(const std::string& path, size_t index);

}  // namespace host::scenario
