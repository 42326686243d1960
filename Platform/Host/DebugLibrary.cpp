// DebugLib and SerialPortLib as the image sees them: formatted lines go into
// the trace with their level and step, and the serial port counts the bytes
// it would carry; assertions are recorded and execution goes on.
#include <cstdio>

#include "HostPlatform.h"

#include <Library/DebugLib.h>
#include <Library/PrintLib.h>
#include <Library/SerialPortLib.h>

namespace host {
namespace {

// Size of the buffer a DebugPrint line is formatted into, as the firmware's
// DebugLib has it.
constexpr size_t kDebugLineBufferSize = 4096;

}  // namespace

void HostPlatform::Log(uint64_t level, const std::string& text) {
  trace_.log.push_back({level, text, step_});
  // The serial port carries each line end as "\r\n".
  std::string serial;
  for (char c : text) {
    if (c == '\n') {
      serial += '\r';
    }
    serial += c;
  }
  SerialBytes(reinterpret_cast<const uint8_t*>(serial.data()), serial.size());
}

void HostPlatform::SerialBytes(const uint8_t*, size_t count) { trace_.counters.logBytes += count; }

void HostPlatform::Assert(const char* file, uint64_t line, const char* expression) {
  trace_.asserts.push_back({file != nullptr ? file : "", line, expression != nullptr ? expression : "", step_});
}

}  // namespace host

// Library code linked straight into a test binary may print or assert with
// no platform active; that output goes to stderr instead of a trace.

VOID DebugPrint(IN UINTN ErrorLevel, IN CONST CHAR8* Format, ...) {
  if (!DebugPrintLevelEnabled(ErrorLevel) || Format == nullptr) {
    return;
  }
  CHAR8 buffer[host::kDebugLineBufferSize];
  VA_LIST marker;
  VA_START(marker, Format);
  AsciiVSPrint(buffer, sizeof(buffer), Format, marker);
  VA_END(marker);
  if (host::HostPlatform* platform = host::HostPlatform::Active()) {
    platform->Log(ErrorLevel, buffer);
  } else {
    std::fputs(buffer, stderr);
  }
}

VOID DebugAssert(IN CONST CHAR8* FileName, IN UINTN LineNumber, IN CONST CHAR8* Description) {
  if (host::HostPlatform* platform = host::HostPlatform::Active()) {
    platform->Assert(FileName, LineNumber, Description);
  } else {
    std::fprintf(stderr, "ASSERT %s(%llu): %s\n", FileName, static_cast<unsigned long long>(LineNumber),
                 Description);
  }
}

BOOLEAN DebugAssertEnabled(VOID) { return TRUE; }

BOOLEAN DebugPrintEnabled(VOID) { return TRUE; }

BOOLEAN DebugPrintLevelEnabled(IN UINTN ErrorLevel) {
  host::HostPlatform* platform = host::HostPlatform::Active();
  uint64_t mask = platform != nullptr ? platform->PrintLevelMask() : MAX_UINT64;
  return (ErrorLevel & mask) != 0 ? TRUE : FALSE;
}

EFI_STATUS DebugPrintErrorLevelLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE* SystemTable) {
  if (host::HostPlatform* platform = host::HostPlatform::Active()) {
    platform->SetPrintLevelMask(MAX_UINT64);
  }
  return EFI_SUCCESS;
}

RETURN_STATUS SerialPortInitialize(VOID) { return RETURN_SUCCESS; }

UINTN SerialPortWrite(IN UINT8* Buffer, IN UINTN NumberOfBytes) {
  if (Buffer == nullptr) {
    return 0;
  }
  host::HostPlatform::Current().SerialBytes(Buffer, NumberOfBytes);
  return NumberOfBytes;
}
