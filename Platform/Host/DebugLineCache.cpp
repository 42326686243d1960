// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The lines of DebugLineCache. A format's conversions are read once, in the
// order BasePrintLib's formatter takes their arguments: one slot per
// conversion of d, u, x, X, p, c, r, a, s and S, none for %%, a line end or
// an unknown conversion character; a line's key is then what those slots
// hold, with each string's bytes in place of its address.
#include "DebugLineCache.h"

#include <cstring>

namespace host {
namespace {

// A run of tens of thousands of different lines is a run with changing
// values, where keeping more buys nothing; a process that has seen more
// formats than this has loaded many images, and starts afresh.
constexpr size_t kMaxLines = 1 << 15;
constexpr size_t kMaxFormats = 1 << 12;

// A format whose lines seldom repeat (their values come from a fuzz input)
// costs a key and a lookup for nothing: after this many lookups, one that
// found less than a quarter of its lines is made anew from then on.
constexpr uint32_t kTrialLookups = 1024;
constexpr uint32_t kWorthwhileShare = 4;

// What a key records of a string argument before its bytes.
constexpr char kNullString = 0;
constexpr char kString = 1;

void AppendSlot(std::string& key, uint64_t value) { key.append(reinterpret_cast<const char*>(&value), sizeof(value)); }

}  // namespace

DebugLineCache::Format& DebugLineCache::FormatAt(const CHAR8* format) {
  auto known = formats_.find(format);
  if (known != formats_.end() && std::strcmp(known->second.text.c_str(), format) == 0) {
    return known->second;
  }
  if (known == formats_.end() && formats_.size() == kMaxFormats) {
    formats_.clear();
    lineCount_ = 0;
  }
  Format& entry = formats_[format];
  lineCount_ -= entry.lines.size();
  entry = Format{format, true, {}, {}, 0, 0};
  for (const CHAR8* at = format; *at != '\0'; ++at) {
    if (*at != '%') {
      continue;
    }
    bool wide = false;
    for (++at;; ++at) {
      char flag = *at;
      if (flag == '.' || flag == '*') {
        entry.kept = false;
        return entry;
      }
      if (flag == 'l' || flag == 'L') {
        wide = true;
      } else if (!(flag == '-' || flag == '+' || flag == ' ' || flag == ',' || (flag >= '0' && flag <= '9'))) {
        break;
      }
    }
    switch (*at) {
      case '\0':
        // The format ends inside a conversion: PrintLib prints nothing for it.
        return entry;
      case 'd':
      case 'u':
      case 'x':
      case 'X':
        entry.slots.push_back(wide ? Slot::Word : Slot::Int);
        break;
      case 'p':
      case 'c':
      case 'r':
        entry.slots.push_back(Slot::Word);
        break;
      case 'a':
        entry.slots.push_back(Slot::Ascii);
        break;
      case 's':
      case 'S':
        entry.slots.push_back(Slot::Unicode);
        break;
      case 'g':
      case 't':
        entry.kept = false;
        return entry;
      default:
        break;
    }
  }
  return entry;
}

const std::string* DebugLineCache::Find(const CHAR8* format, VA_LIST args) {
  Format& entry = FormatAt(format);
  asked_ = nullptr;
  if (!entry.kept) {
    return nullptr;
  }
  key_.clear();
  for (Slot slot : entry.slots) {
    switch (slot) {
      case Slot::Int:
        AppendSlot(key_, static_cast<uint32_t>(VA_ARG(args, int)));
        break;
      case Slot::Word:
        AppendSlot(key_, VA_ARG(args, UINT64));
        break;
      case Slot::Ascii: {
        const CHAR8* text = VA_ARG(args, CHAR8*);
        key_.push_back(text == nullptr ? kNullString : kString);
        if (text != nullptr) {
          key_.append(text, std::strlen(text) + 1);
        }
        break;
      }
      case Slot::Unicode: {
        const uint8_t* text = VA_ARG(args, uint8_t*);
        key_.push_back(text == nullptr ? kNullString : kString);
        if (text != nullptr) {
          // CHAR16 units, which need not be aligned, up to the one that is 0.
          size_t size = 0;
          while (text[size] != 0 || text[size + 1] != 0) {
            size += 2;
          }
          key_.append(reinterpret_cast<const char*>(text), size + 2);
        }
        break;
      }
    }
  }
  auto line = entry.lines.find(key_);
  ++entry.asked;
  if (line != entry.lines.end()) {
    ++entry.found;
    return &line->second;
  }
  if (entry.asked >= kTrialLookups && entry.found * kWorthwhileShare < entry.asked) {
    entry.kept = false;
    lineCount_ -= entry.lines.size();
    entry.lines.clear();
    return nullptr;
  }
  asked_ = &entry;
  return nullptr;
}

void DebugLineCache::Keep(std::string_view line) {
  if (asked_ != nullptr && lineCount_ < kMaxLines && asked_->lines.emplace(key_, line).second) {
    ++lineCount_;
  }
  asked_ = nullptr;
}

}  // namespace host
