// The debug lines formatted so far in the process, by what made them.
// PrintLib's line is a function of the format's bytes, the argument slots its
// conversions take and the strings those point to, so a line asked for again
// with the same of all three, by any platform or image, is taken from here
// instead of formatted anew: the text is PrintLib's, byte for byte, and every
// byte PrintLib would read of the image's memory (the format, each string up
// to its end) is still read, to build the key.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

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
  // Builds key_ for the format and its arguments; false when the format is
  // one that is not kept.
  bool BuildKey(const CHAR8* format, VA_LIST args);

  std::string key_;  // reused, so that a lookup allocates nothing
  bool keyValid_ = false;
  std::unordered_map<std::string, std::string> lines_;
};

}  // namespace host
