/** @file
  DebugLib for the bay/slot driver on the QEMU board. A DebugPrint call
  becomes the line "BAYSLOT-LOG LEVEL TEXT": LEVEL is the error level in
  eight hex digits, TEXT the formatted message with every backslash, control
  byte and byte above 0x7E escaped (\\, \r, \n, \xHH), so that a message
  that spans lines, or ends in none, stays one line on the console. A failed
  assertion becomes "BAYSLOT-ASSERT LINE FILE EXPRESSION", the two texts
  escaped the same way with a blank escaped too, and the driver goes on, as
  in the host's simulated platform.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <OskanUefi.h>

//
// The buffer a message is formatted into, as large as the host's.
//
#define TRACE_MESSAGE_BUFFER_SIZE  4096

STATIC CONST CHAR8  mHexDigits[] = "0123456789abcdef";

/**
  Writes Length bytes of Text to the debug console.
**/
STATIC
VOID
WriteRaw (
  IN CONST CHAR8  *Text,
  IN UINTN        Length
  )
{
  UINTN  Index;

  for (Index = 0; Index < Length; Index++) {
    IoWrite8 (PcdGet16 (PcdDebugIoPort), (UINT8)Text[Index]);
  }
}

/**
  Writes a NUL-terminated text escaped; with EscapeBlank, blanks too.
**/
STATIC
VOID
WriteEscaped (
  IN CONST CHAR8  *Text,
  IN BOOLEAN      EscapeBlank
  )
{
  CHAR8  Escape[4];
  UINT8  Byte;

  for ( ; *Text != '\0'; Text++) {
    Byte = (UINT8)*Text;
    if (Byte == '\\') {
      WriteRaw ("\\\\", 2);
    } else if (Byte == '\r') {
      WriteRaw ("\\r", 2);
    } else if (Byte == '\n') {
      WriteRaw ("\\n", 2);
    } else if ((Byte < ' ') || (Byte > '~') || (EscapeBlank && (Byte == ' '))) {
      Escape[0] = '\\';
      Escape[1] = 'x';
      Escape[2] = mHexDigits[Byte >> 4];
      Escape[3] = mHexDigits[Byte & 0xF];
      WriteRaw (Escape, sizeof (Escape));
    } else {
      WriteRaw (Text, 1);
    }
  }
}

/**
  Writes one formatted message as its tagged line.
**/
STATIC
VOID
WriteMessage (
  IN UINTN        ErrorLevel,
  IN CONST CHAR8  *Message
  )
{
  CHAR8  Prefix[32];

  AsciiSPrint (Prefix, sizeof (Prefix), "BAYSLOT-LOG %08x ", ErrorLevel);
  WriteRaw (Prefix, AsciiStrLen (Prefix));
  WriteEscaped (Message, FALSE);
  WriteRaw ("\n", 1);
}

VOID
EFIAPI
DebugPrint (
  IN  UINTN        ErrorLevel,
  IN  CONST CHAR8  *Format,
  ...
  )
{
  VA_LIST  Marker;

  VA_START (Marker, Format);
  DebugVPrint (ErrorLevel, Format, Marker);
  VA_END (Marker);
}

VOID
EFIAPI
DebugVPrint (
  IN  UINTN        ErrorLevel,
  IN  CONST CHAR8  *Format,
  IN  VA_LIST      VaListMarker
  )
{
  CHAR8  Buffer[TRACE_MESSAGE_BUFFER_SIZE];

  if (!DebugPrintLevelEnabled (ErrorLevel) || (Format == NULL)) {
    return;
  }

  AsciiVSPrint (Buffer, sizeof (Buffer), Format, VaListMarker);
  WriteMessage (ErrorLevel, Buffer);
}

VOID
EFIAPI
DebugBPrint (
  IN  UINTN        ErrorLevel,
  IN  CONST CHAR8  *Format,
  IN  BASE_LIST    BaseListMarker
  )
{
  CHAR8  Buffer[TRACE_MESSAGE_BUFFER_SIZE];

  if (!DebugPrintLevelEnabled (ErrorLevel) || (Format == NULL)) {
    return;
  }

  AsciiBSPrint (Buffer, sizeof (Buffer), Format, BaseListMarker);
  WriteMessage (ErrorLevel, Buffer);
}

VOID
EFIAPI
DebugAssert (
  IN CONST CHAR8  *FileName,
  IN UINTN        LineNumber,
  IN CONST CHAR8  *Description
  )
{
  CHAR8  Prefix[40];

  AsciiSPrint (Prefix, sizeof (Prefix), "BAYSLOT-ASSERT %d ", LineNumber);
  WriteRaw (Prefix, AsciiStrLen (Prefix));
  WriteEscaped ((FileName != NULL) ? FileName : "", TRUE);
  WriteRaw (" ", 1);
  WriteEscaped ((Description != NULL) ? Description : "", TRUE);
  WriteRaw ("\n", 1);
}

VOID *
EFIAPI
DebugClearMemory (
  OUT VOID  *Buffer,
  IN UINTN  Length
  )
{
  return SetMem (Buffer, Length, PcdGet8 (PcdDebugClearMemoryValue));
}

BOOLEAN
EFIAPI
DebugAssertEnabled (
  VOID
  )
{
  return (BOOLEAN)((PcdGet8 (PcdDebugPropertyMask) & DEBUG_PROPERTY_DEBUG_ASSERT_ENABLED) != 0);
}

BOOLEAN
EFIAPI
DebugPrintEnabled (
  VOID
  )
{
  return (BOOLEAN)((PcdGet8 (PcdDebugPropertyMask) & DEBUG_PROPERTY_DEBUG_PRINT_ENABLED) != 0);
}

BOOLEAN
EFIAPI
DebugCodeEnabled (
  VOID
  )
{
  return (BOOLEAN)((PcdGet8 (PcdDebugPropertyMask) & DEBUG_PROPERTY_DEBUG_CODE_ENABLED) != 0);
}

BOOLEAN
EFIAPI
DebugClearMemoryEnabled (
  VOID
  )
{
  return (BOOLEAN)((PcdGet8 (PcdDebugPropertyMask) & DEBUG_PROPERTY_CLEAR_MEMORY_ENABLED) != 0);
}

BOOLEAN
EFIAPI
DebugPrintLevelEnabled (
  IN  CONST UINTN  ErrorLevel
  )
{
  return (BOOLEAN)((ErrorLevel & PcdGet32 (PcdDebugPrintErrorLevel)) != 0);
}
