/** @file
  BaseMemoryLib: byte copy that tolerates overlapping buffers.
**/
#include <Uefi.h>
#include <Library/BaseMemoryLib.h>

/**
  Copies Length bytes from SourceBuffer to DestinationBuffer. The buffers may
  overlap: when the destination starts inside the source, the copy runs from
  the end so that no source byte is overwritten before it is read.

  @param[out] DestinationBuffer  Where the bytes go.
  @param[in]  SourceBuffer       Where the bytes come from.
  @param[in]  Length             The number of bytes; 0 copies nothing.

  @return DestinationBuffer.
**/
VOID *
CopyMem (
  OUT VOID       *DestinationBuffer,
  IN  CONST VOID *SourceBuffer,
  IN  UINTN      Length
  )
{
  UINT8        *Destination;
  CONST UINT8  *Source;

  Destination = (UINT8 *)DestinationBuffer;
  Source      = (CONST UINT8 *)SourceBuffer;
  if ((Length == 0) || (Destination == Source)) {
    return DestinationBuffer;
  }

  if ((UINTN)(Destination - Source) < Length) {
    while (Length > 0) {
      Length--;
      Destination[Length] = Source[Length];
    }
  } else {
    for (UINTN Index = 0; Index < Length; Index++) {
      Destination[Index] = Source[Index];
    }
  }

  return DestinationBuffer;
}
