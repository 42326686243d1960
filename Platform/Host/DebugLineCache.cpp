// The lines of DebugLineCache, keyed by the format's bytes and what its
// conversions take from the argument list, in the order BasePrintLib's
// formatter takes them: one slot per conversion of d, u, x, X, p, c, r, a,
// s and S (an int for d, u, x and X without l or L), none for %%, a line
// end or an unknown conversion character.
#include "DebugLineCache.h"

#include <cstring>

namespace host {
namespace {

// A run of several thousand different lines is a run with changing values,
// where keeping more buys nothing.
constexpr size_t kMaxLines = 1 << 15;

// What a key records of a string argument before its bytes.
constexpr char kNullString = 0;
constexpr char kString = 1;

void AppendSlot(std::string& key, uint64_t value) { key.append(reinterpret_cast<const char*>(&value), sizeof(value)); }

}  // namespace

bool DebugLineCache::BuildKey(const CHAR8* format, VA_LIST args) {
  key_.assign(format);
  key_.push_back('\0');
  for (const CHAR8* at = format; *at != '\0'; ++at) {
    if (*at != '%') {
      continue;
    }
    bool wide = false;
    for (++at;; ++at) {
      char flag = *at;
      if (flag == '.' || flag == '*') {
        return false;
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
        return true;
      case 'd':
      case 'u':
      case 'x':
      case 'X':
        AppendSlot(key_, wide ? VA_ARG(args, UINT64) : static_cast<uint32_t>(VA_ARG(args, int)));
        break;
      case 'p':
      case 'c':
      case 'r':
        AppendSlot(key_, VA_ARG(args, UINTN));
        break;
      case 'a': {
        const CHAR8* text = VA_ARG(args, CHAR8*);
        key_.push_back(text == nullptr ? kNullString : kString);
        if (text != nullptr) {
          key_.append(text, std::strlen(text) + 1);
        }
        break;
      }
      case 's':
      case 'S': {
        const uint8_t* text = VA_ARG(args, uint8_t*);
        key_.push_back(text == nullptr ? kNullString : kString);
        // CHAR16 units, which need not be aligned, up to the one that is 0.
        for (size_t i = 0; text != nullptr; i += 2) {
          key_.push_back(static_cast<char>(text[i]));
          key_.push_back(static_cast<char>(text[i + 1]));
          if (text[i] == 0 && text[i + 1] == 0) {
            break;
          }
        }
        break;
      }
      case 'g':
      case 't':
        return false;
      default:
        break;
    }
  }
  return true;
}

const std::string* DebugLineCache::Find(const CHAR8* format, VA_LIST args) {
  keyValid_ = BuildKey(format, args);
  if (!keyValid_) {
    return nullptr;
  }
  auto it = lines_.find(key_);
  return it == lines_.end() ? nullptr : &it->second;
}

void DebugLineCache::Keep(std::string_view line) {
  if (keyValid_ && lines_.size() < kMaxLines) {
    lines_.emplace(key_, line);
  }
  keyValid_ = false;
}

}  // namespace host
