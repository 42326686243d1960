/** @file
  The print formatter: %[flags][width][.precision]type into a caller's ASCII
  buffer, with the conversions and flags of EDK II's PrintLib.

  Output stops when the buffer is full, so a field wider than the buffer (or a
  huge '*' width) costs no more than the buffer's size.
**/
#include <Uefi.h>
#include <Library/PrintLib.h>

#include "PrintLibInternal.h"

#define PRINT_LEFT_JUSTIFY   BIT0
#define PRINT_PREFIX_SIGN    BIT1
#define PRINT_PREFIX_BLANK   BIT2
#define PRINT_PREFIX_ZERO    BIT3
#define PRINT_COMMA_TYPE     BIT4
#define PRINT_LONG_TYPE      BIT5
#define PRINT_PRECISION      BIT6

//
// %p prints every bit of a pointer: two hex digits per byte.
//
#define PRINT_POINTER_DIGITS  (sizeof (VOID *) * 2)

//
// Room for the longest number: 64 bits in decimal with commas (20 digits and
// 6 commas), or in hex (16 digits).
//
#define PRINT_MAX_NUMBER_CHARS  26

//
// Room for a GUID ("%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X"), a
// time, or an unnamed status in hex, terminator included.
//
#define PRINT_SCRATCH_SIZE  40

#define PRINT_NULL_STRING  "<null string>"
#define PRINT_NULL_GUID    "<null guid>"
#define PRINT_NULL_TIME    "<null time>"

typedef struct {
  CHAR8    *Buffer;
  UINTN    Capacity;          // characters that fit before the terminator
  UINTN    Count;             // characters written so far
} PRINT_SINK;

typedef struct {
  UINT32    Flags;
  UINTN     Width;
  UINTN     Precision;
} PRINT_FIELD;

STATIC
BOOLEAN
SinkFull (
  IN CONST PRINT_SINK  *Sink
  )
{
  return (BOOLEAN)(Sink->Count >= Sink->Capacity);
}

STATIC
VOID
PutChar (
  IN OUT PRINT_SINK  *Sink,
  IN     CHAR8       Character
  )
{
  if (!SinkFull (Sink)) {
    Sink->Buffer[Sink->Count++] = Character;
  }
}

STATIC
VOID
PutRepeated (
  IN OUT PRINT_SINK  *Sink,
  IN     CHAR8       Character,
  IN     UINTN       Count
  )
{
  while ((Count > 0) && !SinkFull (Sink)) {
    PutChar (Sink, Character);
    Count--;
  }
}

/**
  Emits a string field: at most Precision characters (when given), padded
  with blanks to Width. Exactly one of Ascii and Wide is used; a CHAR16
  character is printed as its low byte.
**/
STATIC
VOID
EmitString (
  IN OUT PRINT_SINK         *Sink,
  IN     CONST PRINT_FIELD  *Field,
  IN     CONST CHAR8        *Ascii,
  IN     CONST CHAR16       *Wide
  )
{
  UINTN  Length;
  UINTN  Index;

  Length = 0;
  while (((Field->Flags & PRINT_PRECISION) == 0) || (Length < Field->Precision)) {
    if (((Ascii != NULL) ? (CHAR16)(UINT8)Ascii[Length] : Wide[Length]) == 0) {
      break;
    }

    Length++;
  }

  if (((Field->Flags & PRINT_LEFT_JUSTIFY) == 0) && (Field->Width > Length)) {
    PutRepeated (Sink, ' ', Field->Width - Length);
  }

  for (Index = 0; (Index < Length) && !SinkFull (Sink); Index++) {
    PutChar (Sink, (Ascii != NULL) ? Ascii[Index] : (CHAR8)(Wide[Index] & 0xFF));
  }

  if (((Field->Flags & PRINT_LEFT_JUSTIFY) != 0) && (Field->Width > Length)) {
    PutRepeated (Sink, ' ', Field->Width - Length);
  }
}

/**
  Emits a number field. Magnitude is the absolute value; Negative and Signed
  decide the sign column. Precision gives the minimum number of digits; the
  '0' flag pads with zeros to Width unless a precision, a comma grouping or
  left justification is asked for.
**/
STATIC
VOID
EmitNumber (
  IN OUT PRINT_SINK         *Sink,
  IN     CONST PRINT_FIELD  *Field,
  IN     UINT64             Magnitude,
  IN     BOOLEAN            Negative,
  IN     BOOLEAN            Signed,
  IN     UINT32             Radix
  )
{
  CHAR8    Digits[PRINT_MAX_NUMBER_CHARS];
  UINTN    DigitCount;
  UINTN    CharCount;
  UINTN    Zeros;
  UINTN    Length;
  CHAR8    Sign;
  BOOLEAN  Grouped;

  Grouped    = (BOOLEAN)((Radix == 10) && ((Field->Flags & PRINT_COMMA_TYPE) != 0));
  DigitCount = 0;
  CharCount  = 0;
  do {
    if (Grouped && (DigitCount > 0) && ((DigitCount % 3) == 0)) {
      Digits[CharCount++] = ',';
    }

    Digits[CharCount++] = "0123456789ABCDEF"[Magnitude % Radix];
    Magnitude          /= Radix;
    DigitCount++;
  } while (Magnitude != 0);

  Sign = '\0';
  if (Negative) {
    Sign = '-';
  } else if (Signed && ((Field->Flags & PRINT_PREFIX_SIGN) != 0)) {
    Sign = '+';
  } else if (Signed && ((Field->Flags & PRINT_PREFIX_BLANK) != 0)) {
    Sign = ' ';
  }

  Zeros = 0;
  if (((Field->Flags & PRINT_PRECISION) != 0) && (Field->Precision > DigitCount)) {
    Zeros = Field->Precision - DigitCount;
  }

  Length = ((Sign != '\0') ? 1 : 0) + Zeros + CharCount;
  if (((Field->Flags & (PRINT_PREFIX_ZERO | PRINT_LEFT_JUSTIFY | PRINT_PRECISION)) == PRINT_PREFIX_ZERO) &&
      !Grouped && (Field->Width > Length))
  {
    Zeros += Field->Width - Length;
    Length = Field->Width;
  }

  if (((Field->Flags & PRINT_LEFT_JUSTIFY) == 0) && (Field->Width > Length)) {
    PutRepeated (Sink, ' ', Field->Width - Length);
  }

  if (Sign != '\0') {
    PutChar (Sink, Sign);
  }

  PutRepeated (Sink, '0', Zeros);
  while ((CharCount > 0) && !SinkFull (Sink)) {
    PutChar (Sink, Digits[--CharCount]);
  }

  if (((Field->Flags & PRINT_LEFT_JUSTIFY) != 0) && (Field->Width > Length)) {
    PutRepeated (Sink, ' ', Field->Width - Length);
  }
}

/**
  Formats FormatString with the arguments in Marker into StartOfBuffer.

  Conversions: %a (CHAR8 *), %s and %S (CHAR16 *), %c (CHAR16 passed as an
  int), %d and %i (signed), %u (unsigned), %x (hex, A..F in upper case), %X
  (%x padded with zeros to the width), %p (a pointer in 16 hex digits), %g
  (EFI_GUID *), %r (EFI_STATUS as its name, or in 16 hex digits when it has
  none), %t (EFI_TIME *), %%. Numbers are 32-bit unless the l or L flag makes
  them 64-bit. Flags: '-' left justify, '+' and ' ' sign column of signed
  decimals, '0' zero padding, ',' thousands separator of decimals; width and
  precision as digits or '*' (a UINTN argument). A NULL %a or %s prints
  "<null string>".

  @param[out] StartOfBuffer  The output buffer.
  @param[in]  BufferSize     Its size in bytes, terminator included.
  @param[in]  FormatString   The format.
  @param[in]  Marker         The arguments.

  @return The number of characters written, terminator excluded; 0 when
          StartOfBuffer is NULL or BufferSize is 0 (nothing is written then).
          The output is always terminated otherwise, truncated if it does not
          fit.
**/
UINTN
AsciiVSPrint (
  OUT CHAR8        *StartOfBuffer,
  IN  UINTN        BufferSize,
  IN  CONST CHAR8  *FormatString,
  IN  VA_LIST      Marker
  )
{
  PRINT_SINK      Sink;
  PRINT_FIELD     Field;
  CONST CHAR8     *Format;
  CHAR8           Scratch[PRINT_SCRATCH_SIZE];
  CHAR8           Character;
  UINTN           *Target;
  INT64           Signed;
  UINT64          Unsigned;
  CONST EFI_GUID  *Guid;
  CONST EFI_TIME  *Time;
  CONST CHAR8     *Ascii;
  CONST CHAR16    *Wide;
  CHAR16          WideChar[2];
  EFI_STATUS      Status;

  if ((StartOfBuffer == NULL) || (BufferSize == 0)) {
    return 0;
  }

  Sink.Buffer   = StartOfBuffer;
  Sink.Capacity = BufferSize - 1;
  Sink.Count    = 0;

  for (Format = FormatString; (Format != NULL) && (*Format != '\0') && !SinkFull (&Sink); Format++) {
    if (*Format != '%') {
      PutChar (&Sink, *Format);
      continue;
    }

    Field.Flags     = 0;
    Field.Width     = 0;
    Field.Precision = 0;
    Target          = &Field.Width;
    for (Format++; ; Format++) {
      Character = *Format;
      if (Character == '-') {
        Field.Flags |= PRINT_LEFT_JUSTIFY;
      } else if (Character == '+') {
        Field.Flags |= PRINT_PREFIX_SIGN;
      } else if (Character == ' ') {
        Field.Flags |= PRINT_PREFIX_BLANK;
      } else if (Character == ',') {
        Field.Flags |= PRINT_COMMA_TYPE;
      } else if ((Character == 'l') || (Character == 'L')) {
        Field.Flags |= PRINT_LONG_TYPE;
      } else if (Character == '.') {
        Field.Flags |= PRINT_PRECISION;
        Target       = &Field.Precision;
      } else if ((Character == '0') && (Target == &Field.Width)) {
        Field.Flags |= PRINT_PREFIX_ZERO;
      } else if (Character == '*') {
        *Target = VA_ARG (Marker, UINTN);
      } else if ((Character >= '0') && (Character <= '9')) {
        *Target = 0;
        while ((*Format >= '0') && (*Format <= '9')) {
          *Target = (*Target * 10) + (UINTN)(*Format - '0');
          Format++;
        }

        Format--;
      } else {
        break;
      }
    }

    switch (Character) {
      case '\0':
        //
        // A '%' at the very end prints nothing; the outer loop must stop here.
        //
        Format--;
        break;

      case 'a':
        Ascii = VA_ARG (Marker, CONST CHAR8 *);
        EmitString (&Sink, &Field, (Ascii != NULL) ? Ascii : PRINT_NULL_STRING, NULL);
        break;

      case 's':
      case 'S':
        Wide = VA_ARG (Marker, CONST CHAR16 *);
        if (Wide == NULL) {
          EmitString (&Sink, &Field, PRINT_NULL_STRING, NULL);
        } else {
          EmitString (&Sink, &Field, NULL, Wide);
        }

        break;

      case 'c':
        WideChar[0] = (CHAR16)(VA_ARG (Marker, int) & 0xFFFF);
        WideChar[1] = 0;
        Field.Flags &= ~PRINT_PRECISION;
        EmitString (&Sink, &Field, NULL, WideChar);
        break;

      case 'd':
      case 'i':
        if ((Field.Flags & PRINT_LONG_TYPE) != 0) {
          Signed = VA_ARG (Marker, INT64);
        } else {
          Signed = (INT64)VA_ARG (Marker, int);
        }

        Unsigned = (Signed < 0) ? (0 - (UINT64)Signed) : (UINT64)Signed;
        EmitNumber (&Sink, &Field, Unsigned, (BOOLEAN)(Signed < 0), TRUE, 10);
        break;

      case 'u':
      case 'x':
      case 'X':
        if ((Field.Flags & PRINT_LONG_TYPE) != 0) {
          Unsigned = VA_ARG (Marker, UINT64);
        } else {
          Unsigned = (UINT64)VA_ARG (Marker, unsigned int);
        }

        if (Character == 'X') {
          Field.Flags |= PRINT_PREFIX_ZERO;
        }

        EmitNumber (&Sink, &Field, Unsigned, FALSE, FALSE, (Character == 'u') ? 10 : 16);
        break;

      case 'p':
        Field.Flags = PRINT_PREFIX_ZERO;
        Field.Width = PRINT_POINTER_DIGITS;
        EmitNumber (&Sink, &Field, (UINT64)(UINTN)VA_ARG (Marker, VOID *), FALSE, FALSE, 16);
        break;

      case 'g':
        Guid = VA_ARG (Marker, CONST EFI_GUID *);
        if (Guid == NULL) {
          EmitString (&Sink, &Field, PRINT_NULL_GUID, NULL);
          break;
        }

        AsciiSPrint (
          Scratch,
          sizeof (Scratch),
          "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
          Guid->Data1,
          Guid->Data2,
          Guid->Data3,
          Guid->Data4[0],
          Guid->Data4[1],
          Guid->Data4[2],
          Guid->Data4[3],
          Guid->Data4[4],
          Guid->Data4[5],
          Guid->Data4[6],
          Guid->Data4[7]
          );
        EmitString (&Sink, &Field, Scratch, NULL);
        break;

      case 't':
        Time = VA_ARG (Marker, CONST EFI_TIME *);
        if (Time == NULL) {
          EmitString (&Sink, &Field, PRINT_NULL_TIME, NULL);
          break;
        }

        AsciiSPrint (
          Scratch,
          sizeof (Scratch),
          "%02d/%02d/%04d  %02d:%02d",
          Time->Month,
          Time->Day,
          Time->Year,
          Time->Hour,
          Time->Minute
          );
        EmitString (&Sink, &Field, Scratch, NULL);
        break;

      case 'r':
        Status = VA_ARG (Marker, EFI_STATUS);
        Ascii  = InternalPrintStatusText (Status);
        if (Ascii == NULL) {
          AsciiSPrint (Scratch, sizeof (Scratch), "%016lX", Status);
          Ascii = Scratch;
        }

        EmitString (&Sink, &Field, Ascii, NULL);
        break;

      default:
        //
        // '%%', and any character that is no conversion, prints as itself.
        //
        PutChar (&Sink, Character);
        break;
    }
  }

  StartOfBuffer[Sink.Count] = '\0';
  return Sink.Count;
}

/**
  Formats FormatString with the variable arguments into StartOfBuffer; see
  AsciiVSPrint for the conversions.

  @param[out] StartOfBuffer  The output buffer.
  @param[in]  BufferSize     Its size in bytes, terminator included.
  @param[in]  FormatString   The format.
  @param[in]  ...            The arguments.

  @return The number of characters written, terminator excluded.
**/
UINTN
AsciiSPrint (
  OUT CHAR8        *StartOfBuffer,
  IN  UINTN        BufferSize,
  IN  CONST CHAR8  *FormatString,
  ...
  )
{
  VA_LIST  Marker;
  UINTN    Count;

  VA_START (Marker, FormatString);
  Count = AsciiVSPrint (StartOfBuffer, BufferSize, FormatString, Marker);
  VA_END (Marker);

  return Count;
}
