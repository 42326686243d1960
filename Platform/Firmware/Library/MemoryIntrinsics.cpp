/** @file
  memset, memcpy, memmove and memcmp: the compiler emits calls to them for
  structure copies and zeroing, and nothing else in a freestanding image
  provides them. Byte loops keep them independent of alignment.
**/
#include <Base.h>

extern "C" {
/**
  Fills Length bytes at Buffer with the low byte of Value; returns Buffer.
**/
void *
memset (
  void                *Buffer,
  int                 Value,
  unsigned long long  Length
  )
{
  volatile UINT8  *Destination;

  //
  // Volatile keeps the compiler from turning the loop back into memset.
  //
  Destination = (volatile UINT8 *)Buffer;
  while (Length-- != 0) {
    *Destination++ = (UINT8)Value;
  }

  return Buffer;
}

/**
  Copies Length bytes between buffers that may overlap; returns Destination.
**/
void *
memmove (
  void                *Destination,
  const void          *Source,
  unsigned long long  Length
  )
{
  volatile UINT8  *To;
  const UINT8     *From;

  To   = (volatile UINT8 *)Destination;
  From = (const UINT8 *)Source;
  if ((UINTN)To <= (UINTN)From || (UINTN)To >= (UINTN)From + Length) {
    while (Length-- != 0) {
      *To++ = *From++;
    }
  } else {
    while (Length-- != 0) {
      To[Length] = From[Length];
    }
  }

  return Destination;
}

/**
  Copies Length bytes; returns Destination. Overlap is handled as memmove does.
**/
void *
memcpy (
  void                *Destination,
  const void          *Source,
  unsigned long long  Length
  )
{
  return memmove (Destination, Source, Length);
}

/**
  Compares Length bytes; returns the difference of the first unequal pair, or 0.
**/
int
memcmp (
  const void          *Left,
  const void          *Right,
  unsigned long long  Length
  )
{
  const UINT8  *A;
  const UINT8  *B;

  A = (const UINT8 *)Left;
  B = (const UINT8 *)Right;
  for ( ; Length != 0; Length--, A++, B++) {
    if (*A != *B) {
      return (int)*A - (int)*B;
    }
  }

  return 0;
}
}
