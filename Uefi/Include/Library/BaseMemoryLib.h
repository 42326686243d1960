/** @file
  BaseMemoryLib: byte copies, fills, compares and GUID helpers.
**/
#ifndef BASE_MEMORY_LIB_H_
#define BASE_MEMORY_LIB_H_

#include <Uefi.h>

/* Declares the memory primitives that freestanding modules use in place of the C library's. */
VOID *
CopyMem (
  OUT VOID       *DestinationBuffer,
  IN  CONST VOID *SourceBuffer,
  IN  UINTN      Length
  );

/* Length comes before Value, the reverse of memset; swapped arguments still compile. */
VOID *
SetMem (
  OUT VOID   *Buffer,
  IN  UINTN  Length,
  IN  UINT8  Value
  );

VOID *
ZeroMem (
  OUT VOID   *Buffer,
  IN  UINTN  Length
  );

INTN
CompareMem (
  IN CONST VOID  *DestinationBuffer,
  IN CONST VOID  *SourceBuffer,
  IN UINTN       Length
  );

/* Equality is TRUE here, whereas CompareMem reports it as 0. */
BOOLEAN
CompareGuid (
  IN CONST EFI_GUID  *Guid1,
  IN CONST EFI_GUID  *Guid2
  );

EFI_GUID *
CopyGuid (
  OUT EFI_GUID       *DestinationGuid,
  IN  CONST EFI_GUID *SourceGuid
  );

#endif
