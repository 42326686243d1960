// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The debug lines formatted so far in the process, by what made them.
// PrintLib's line is a function of the format's bytes, the argument slots its
// conversions take and the strings those point to, so a line asked for again
// with the same of all three, by any platform or image, is taken from here
// instead of formatted anew: the text is PrintLib's, byte for byte, and every
// byte PrintLib would read of the image's memory (the format, each string up
// to its end) is still read, to build the key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "HostUefi.h"

namespace host {

class DebugLineCache {
 public:
  // The line made before for Format and the arguments Args holds (a copy of
  // the caller's list, which this consumes), or nullptr. Formats whose
  // output rests on more than the above (a width or precision taken from
  // the arguments, a precision that ends a string early, %g or %t) are never
  // found, nor kept.
  const std::string* Find(const CHAR8* format, VA_LIST args);
  // Keeps Line as what the last Find, which found nothing, was asked for.
  void Keep(std::string_view line);

 private:
  // What one conversion takes from the argument list.
  enum class Slot : uint8_t {
    Int,      // an int (d, u, x, X without l or L)
    Word,     // 64 bits (those with l or L, p, c, r)
    Ascii,    // a CHAR8 string (a)
    Unicode,  // a CHAR16 string (s, S)
  };
  // A format as its conversions take arguments, and the lines made from it.
  struct Format {
    std::string text;
    bool kept = true;  // false: a format whose lines are always made anew
    std::vector<Slot> slots;
    std::unordered_map<std::string, std::string> lines;  // by the arguments' key
    uint32_t asked = 0;  // lookups, and how many found their line
    uint32_t found = 0;
  };

  // The entry for the format at this address, read anew when the bytes
  // there are not the ones it was read from.
  Format& FormatAt(const CHAR8* format);

  std::unordered_map<const CHAR8*, Format> formats_;
  size_t lineCount_ = 0;
  Format* asked_ = nullptr;  // the format of the last Find that found nothing
  std::string key_;          // its arguments' key; reused, so that a lookup allocates nothing
};

}  // namespace host
