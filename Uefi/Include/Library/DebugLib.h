/** @file
  DebugLib: leveled debug output and assertions. Each platform implements the
  functions; the macros below are what module code uses.
**/
#ifndef DEBUG_LIB_H_
#define DEBUG_LIB_H_

#include <Uefi.h>

#define DEBUG_INIT      0x00000001
#define DEBUG_WARN      0x00000002
#define DEBUG_LOAD      0x00000004
#define DEBUG_FS        0x00000008
#define DEBUG_POOL      0x00000010
#define DEBUG_PAGE      0x00000020
#define DEBUG_INFO      0x00000040
#define DEBUG_DISPATCH  0x00000080
#define DEBUG_VARIABLE  0x00000100
#define DEBUG_BM        0x00000400
#define DEBUG_BLKIO     0x00001000
#define DEBUG_NET       0x00004000
#define DEBUG_UNDI      0x00010000
#define DEBUG_LOADFILE  0x00020000
#define DEBUG_EVENT     0x00080000
#define DEBUG_GCD       0x00100000
#define DEBUG_CACHE     0x00200000
#define DEBUG_VERBOSE   0x00400000
#define DEBUG_ERROR     0x80000000

/**
  Prints a formatted debug message if ErrorLevel is enabled.
  The format follows PrintLib's rules (%a ASCII, %s CHAR16, %r status, %g GUID).
**/
VOID
DebugPrint (
  IN UINTN        ErrorLevel,
  IN CONST CHAR8  *Format,
  ...
  );

/**
  Reports a failed assertion. What follows is the platform's assertion policy.
**/
VOID
DebugAssert (
  IN CONST CHAR8  *FileName,
  IN UINTN        LineNumber,
  IN CONST CHAR8  *Description
  );

BOOLEAN
DebugAssertEnabled (
  VOID
  );

BOOLEAN
DebugPrintEnabled (
  VOID
  );

BOOLEAN
DebugPrintLevelEnabled (
  IN UINTN  ErrorLevel
  );

#define DEBUG(Expression)          \
  do {                             \
    if (DebugPrintEnabled ()) {    \
      DebugPrint Expression;       \
    }                              \
  } while (FALSE)

#define _ASSERT(Expression)  DebugAssert (__FILE__, __LINE__, #Expression)

#define ASSERT(Expression)         \
  do {                             \
    if (DebugAssertEnabled ()) {   \
      if (!(Expression)) {         \
        _ASSERT (Expression);      \
      }                            \
    }                              \
  } while (FALSE)

#define ASSERT_EFI_ERROR(StatusParameter)                     \
  do {                                                        \
    if (DebugAssertEnabled ()) {                              \
      if (EFI_ERROR (StatusParameter)) {                      \
        _ASSERT (!EFI_ERROR (StatusParameter));               \
      }                                                       \
    }                                                         \
  } while (FALSE)

//
// Asserts that no handle (Handle NULL: the whole database) already carries Guid.
// The assertion text names the GUID expression as written by the caller.
//
#define ASSERT_PROTOCOL_ALREADY_INSTALLED(Handle, Guid)                          \
  do {                                                                           \
    if (DebugAssertEnabled ()) {                                                 \
      VOID  *Instance_;                                                          \
      if ((Handle) == NULL) {                                                    \
        if (!EFI_ERROR (gBS->LocateProtocol ((Guid), NULL, &Instance_))) {       \
          _ASSERT (Guid already installed in database);                          \
        }                                                                        \
      } else {                                                                   \
        if (!EFI_ERROR (gBS->HandleProtocol ((Handle), (Guid), &Instance_))) {   \
          _ASSERT (Guid already installed on Handle);                            \
        }                                                                        \
      }                                                                          \
    }                                                                            \
  } while (FALSE)

//
// Constructor of the print-level settings (the platform's DebugLib side).
//
EFI_STATUS
DebugPrintErrorLevelLibConstructor (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  );

#endif
