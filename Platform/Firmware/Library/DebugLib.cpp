/** @file
  DebugLib for the firmware image: formats each message with PrintLib and
  hands it to SerialPortLib. Assertions are reported and execution goes on,
  so that a test run still reaches its end and shows what followed.
**/
#include <Library/DebugLib.h>
#include <Library/PrintLib.h>
#include <Library/SerialPortLib.h>

//
// Levels that reach the log: what the driver and the platform use.
//
#define FIRMWARE_DEBUG_PRINT_LEVELS  (DEBUG_INIT | DEBUG_WARN | DEBUG_INFO | DEBUG_ERROR)

//
// Longest formatted message; longer ones are cut.
//
#define MAX_DEBUG_MESSAGE_LENGTH  512

/**
  Formats a message and writes it out if ErrorLevel is enabled.

  @param ErrorLevel  The message's DEBUG_* level.
  @param Format      PrintLib format string.
**/
VOID
DebugPrint (
  IN UINTN        ErrorLevel,
  IN CONST CHAR8  *Format,
  ...
  )
{
  CHAR8    Buffer[MAX_DEBUG_MESSAGE_LENGTH];
  VA_LIST  Marker;
  UINTN    Length;

  if (!DebugPrintLevelEnabled (ErrorLevel)) {
    return;
  }

  VA_START (Marker, Format);
  Length = AsciiVSPrint (Buffer, sizeof (Buffer), Format, Marker);
  VA_END (Marker);

  SerialPortWrite ((UINT8 *)Buffer, Length);
}

/**
  Reports a failed assertion as "ASSERT [file(line)]: description".

  @param FileName     Source file of the assertion.
  @param LineNumber   Its line.
  @param Description  The failed expression.
**/
VOID
DebugAssert (
  IN CONST CHAR8  *FileName,
  IN UINTN        LineNumber,
  IN CONST CHAR8  *Description
  )
{
  CHAR8  Buffer[MAX_DEBUG_MESSAGE_LENGTH];
  UINTN  Length;

  Length = AsciiSPrint (Buffer, sizeof (Buffer), "ASSERT [%a(%d)]: %a\n", FileName, LineNumber, Description);
  SerialPortWrite ((UINT8 *)Buffer, Length);
}

/**
  @retval TRUE  Assertions are checked in this image.
**/
BOOLEAN
DebugAssertEnabled (
  VOID
  )
{
  return TRUE;
}

/**
  @retval TRUE  DEBUG () messages are formatted in this image.
**/
BOOLEAN
DebugPrintEnabled (
  VOID
  )
{
  return TRUE;
}

/**
  @retval TRUE  ErrorLevel shares a bit with FIRMWARE_DEBUG_PRINT_LEVELS.
**/
BOOLEAN
DebugPrintLevelEnabled (
  IN UINTN  ErrorLevel
  )
{
  return (BOOLEAN)((ErrorLevel & FIRMWARE_DEBUG_PRINT_LEVELS) != 0);
}

/**
  The print levels are fixed at build time; nothing to read.

  @retval EFI_SUCCESS  Always.
**/
EFI_STATUS
DebugPrintErrorLevelLibConstructor (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  return EFI_SUCCESS;
}
