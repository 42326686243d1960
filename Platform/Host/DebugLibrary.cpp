// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// DebugLib as the image sees it: formatted lines go into the trace with their
// level and step (a line made before in the process is taken from
// DebugLineCache), and count the bytes a serial port would carry; assertions
// are recorded and execution goes on. The debug properties are OVMF's
// (PcdDebugPropertyMask 0x2F: asserts, prints, DEBUG_CODE and clearing freed
// memory enabled, a failed assertion a dead loop there).
#include <cstdio>

#include "DebugLineCache.h"
#include "HostPlatform.h"

namespace host {
namespace {

// Size of the buffer a DebugPrint line is formatted into, as the firmware's
// DebugLib has it.
constexpr size_t kDebugLineBufferSize = 4096;

constexpr UINT8 kDebugPropertyMask = DEBUG_PROPERTY_DEBUG_ASSERT_ENABLED | DEBUG_PROPERTY_DEBUG_PRINT_ENABLED |
                                     DEBUG_PROPERTY_DEBUG_CODE_ENABLED | DEBUG_PROPERTY_CLEAR_MEMORY_ENABLED |
                                     DEBUG_PROPERTY_ASSERT_DEADLOOP_ENABLED;
constexpr UINT8 kDebugClearMemoryValue = 0xAF;

BOOLEAN Property(UINT8 bit) { return (kDebugPropertyMask & bit) != 0 ? TRUE : FALSE; }

// The lines formatted so far, for every platform of the process: a line is a
// function of what its key holds, whichever platform or image asks for it.
DebugLineCache& FormattedLines() {
  static DebugLineCache* lines = new DebugLineCache;
  return *lines;
}

// One formatted line into the trace, or to stderr with no platform active.
void Emit(UINTN errorLevel, std::string_view text) {
  if (host::HostPlatform* platform = host::HostPlatform::Active()) {
    platform->Log(errorLevel, text);
  } else {
    std::fwrite(text.data(), 1, text.size(), stderr);
  }
}

}  // namespace

// PrintLib turns every line end of a format into "\r\n", which the console
// carries and logBytes counts; the trace keeps the line as the format wrote
// it, with "\n" alone.
void HostPlatform::Log(uint64_t level, std::string_view text) {
  trace_.counters.logBytes += text.size();
  if (!keepDetail_) {
    return;
  }
  std::string line;
  line.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    if (end == std::string_view::npos) {
      line.append(text.substr(at));
      break;
    }
    line.append(text.substr(at, end - at));
    at = end + 1;  // the "\n" starts the next piece
  }
  trace_.log.push_back({level, std::move(line), step_});
}

void HostPlatform::Assert(const char* file, uint64_t line, const char* expression) {
  trace_.asserts.push_back({file != nullptr ? file : "", line, expression != nullptr ? expression : "", step_});
}

}  // namespace host

// Library code linked straight into a test binary may print or assert with
// no platform active; that output goes to stderr instead of a trace.

VOID EFIAPI DebugPrint(IN UINTN ErrorLevel, IN CONST CHAR8* Format, ...) {
  VA_LIST marker;
  VA_START(marker, Format);
  DebugVPrint(ErrorLevel, Format, marker);
  VA_END(marker);
}

VOID EFIAPI DebugVPrint(IN UINTN ErrorLevel, IN CONST CHAR8* Format, IN VA_LIST VaListMarker) {
  if (!DebugPrintLevelEnabled(ErrorLevel) || Format == nullptr) {
    return;
  }
  host::HostPlatform* platform = host::HostPlatform::Active();
  if (platform != nullptr) {
    VA_LIST arguments;
    VA_COPY(arguments, VaListMarker);
    const std::string* line = host::FormattedLines().Find(Format, arguments);
    VA_END(arguments);
    if (line != nullptr) {
      platform->Log(ErrorLevel, *line);
      return;
    }
  }
  CHAR8 buffer[host::kDebugLineBufferSize];
  size_t asserts = platform != nullptr ? platform->GetTrace().asserts.size() : 0;
  UINTN length = AsciiVSPrint(buffer, sizeof(buffer), Format, VaListMarker);
  // A line whose formatting asserted is made anew each time, so that it asserts each time.
  if (platform != nullptr && platform->GetTrace().asserts.size() == asserts) {
    host::FormattedLines().Keep(std::string_view(buffer, length));
  }
  host::Emit(ErrorLevel, std::string_view(buffer, length));
}

VOID EFIAPI DebugBPrint(IN UINTN ErrorLevel, IN CONST CHAR8* Format, IN BASE_LIST BaseListMarker) {
  if (!DebugPrintLevelEnabled(ErrorLevel) || Format == nullptr) {
    return;
  }
  CHAR8 buffer[host::kDebugLineBufferSize];
  UINTN length = AsciiBSPrint(buffer, sizeof(buffer), Format, BaseListMarker);
  host::Emit(ErrorLevel, std::string_view(buffer, length));
}

VOID EFIAPI DebugAssert(IN CONST CHAR8* FileName, IN UINTN LineNumber, IN CONST CHAR8* Description) {
  if (host::HostPlatform* platform = host::HostPlatform::Active()) {
    platform->Assert(FileName, LineNumber, Description);
  } else {
    std::fprintf(stderr, "ASSERT %s(%llu): %s\n", FileName, static_cast<unsigned long long>(LineNumber),
                 Description);
  }
}

VOID* EFIAPI DebugClearMemory(OUT VOID* Buffer, IN UINTN Length) {
  return SetMem(Buffer, Length, host::kDebugClearMemoryValue);
}

BOOLEAN EFIAPI DebugAssertEnabled(VOID) { return host::Property(DEBUG_PROPERTY_DEBUG_ASSERT_ENABLED); }

BOOLEAN EFIAPI DebugPrintEnabled(VOID) { return host::Property(DEBUG_PROPERTY_DEBUG_PRINT_ENABLED); }

BOOLEAN EFIAPI DebugCodeEnabled(VOID) { return host::Property(DEBUG_PROPERTY_DEBUG_CODE_ENABLED); }

BOOLEAN EFIAPI DebugClearMemoryEnabled(VOID) { return host::Property(DEBUG_PROPERTY_CLEAR_MEMORY_ENABLED); }

BOOLEAN EFIAPI DebugPrintLevelEnabled(IN CONST UINTN ErrorLevel) {
  host::HostPlatform* platform = host::HostPlatform::Active();
  uint64_t mask = platform != nullptr ? platform->PrintLevelMask() : MAX_UINT64;
  return (ErrorLevel & mask) != 0 ? TRUE : FALSE;
}
