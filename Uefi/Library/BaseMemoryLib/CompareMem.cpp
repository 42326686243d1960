/** @file
  BaseMemoryLib: byte comparison.
**/
#include <Uefi.h>
#include <Library/BaseMemoryLib.h>

/**
  Compares Length bytes of two buffers.

  @param[in] DestinationBuffer  The first buffer.
  @param[in] SourceBuffer       The second buffer.
  @param[in] Length             The number of bytes; 0 compares equal.

  @return 0 when the bytes are equal; otherwise the first differing byte of
          DestinationBuffer minus that of SourceBuffer.
**/
INTN
CompareMem (
  IN CONST VOID  *DestinationBuffer,
  IN CONST VOID  *SourceBuffer,
  IN UINTN       Length
  )
{
  CONST UINT8  *Left;
  CONST UINT8  *Right;

  Left  = (CONST UINT8 *)DestinationBuffer;
  Right = (CONST UINT8 *)SourceBuffer;
  for (UINTN Index = 0; Index < Length; Index++) {
    if (Left[Index] != Right[Index]) {
      return (INTN)Left[Index] - (INTN)Right[Index];
    }
  }

  return 0;
}
