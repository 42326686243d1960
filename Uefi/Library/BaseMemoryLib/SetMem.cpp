/** @file
  BaseMemoryLib: byte fills.
**/
#include <Uefi.h>
#include <Library/BaseMemoryLib.h>

/**
  Fills Length bytes of Buffer with Value.

  @param[out] Buffer  The bytes to fill.
  @param[in]  Length  The number of bytes; 0 fills nothing.
  @param[in]  Value   The byte written.

  @return Buffer.
**/
VOID *
SetMem (
  OUT VOID   *Buffer,
  IN  UINTN  Length,
  IN  UINT8  Value
  )
{
  UINT8  *Bytes;

  Bytes = (UINT8 *)Buffer;
  for (UINTN Index = 0; Index < Length; Index++) {
    Bytes[Index] = Value;
  }

  return Buffer;
}

/**
  Clears Length bytes of Buffer.

  @param[out] Buffer  The bytes to clear.
  @param[in]  Length  The number of bytes; 0 clears nothing.

  @return Buffer.
**/
VOID *
ZeroMem (
  OUT VOID   *Buffer,
  IN  UINTN  Length
  )
{
  return SetMem (Buffer, Length, 0);
}
