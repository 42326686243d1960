/** @file
  Lengths and sizes of NUL-terminated ASCII and UCS-2 strings.
**/
#include <Uefi.h>
#include <Library/PrintLib.h>

/**
  The number of characters of an ASCII string, terminator excluded.

  @param[in] String  The string; NULL counts as empty.

  @return The length in characters.
**/
UINTN
AsciiStrLen (
  IN CONST CHAR8  *String
  )
{
  UINTN  Length;

  if (String == NULL) {
    return 0;
  }

  for (Length = 0; String[Length] != '\0'; Length++) {
  }

  return Length;
}

/**
  The number of characters of a UCS-2 string, terminator excluded.

  @param[in] String  The string; NULL counts as empty.

  @return The length in characters.
**/
UINTN
StrLen (
  IN CONST CHAR16  *String
  )
{
  UINTN  Length;

  if (String == NULL) {
    return 0;
  }

  for (Length = 0; String[Length] != u'\0'; Length++) {
  }

  return Length;
}

/**
  The size in bytes of a UCS-2 string, terminator included.

  @param[in] String  The string.

  @return The size in bytes, or 0 for NULL.
**/
UINTN
StrSize (
  IN CONST CHAR16  *String
  )
{
  if (String == NULL) {
    return 0;
  }

  return (StrLen (String) + 1) * sizeof (CHAR16);
}
