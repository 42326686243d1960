/** @file
  PrintLib: formatted output into a caller buffer, with EDK II's format rules.

  Conversions: %a (CHAR8 string), %s and %S (CHAR16 string), %c (CHAR16),
  %d %i %u %x %X (with the l / L flag for 64-bit values), %p, %g (EFI_GUID *),
  %r (EFI_STATUS as text), %t (EFI_TIME *), %%. Flags: '-', '+', ' ', '0',
  ',', width and precision, '*' for either. %x prints A..F in upper case;
  %X zero-pads to the given width. A NULL %a or %s prints "<null string>".
**/
#ifndef PRINT_LIB_H_
#define PRINT_LIB_H_

#include <Uefi.h>

UINTN
AsciiVSPrint (
  OUT CHAR8        *StartOfBuffer,
  IN  UINTN        BufferSize,
  IN  CONST CHAR8  *FormatString,
  IN  VA_LIST      Marker
  );

UINTN
AsciiSPrint (
  OUT CHAR8        *StartOfBuffer,
  IN  UINTN        BufferSize,
  IN  CONST CHAR8  *FormatString,
  ...
  );

UINTN
AsciiStrLen (
  IN CONST CHAR8  *String
  );

UINTN
StrLen (
  IN CONST CHAR16  *String
  );

UINTN
StrSize (
  IN CONST CHAR16  *String
  );

#endif
