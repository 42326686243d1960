/** @file
  MemoryAllocationLib: boot-services pool (EfiBootServicesData).
**/
#ifndef MEMORY_ALLOCATION_LIB_H_
#define MEMORY_ALLOCATION_LIB_H_

#include <Uefi.h>

/* Hands out pool blocks, uninitialized, zeroed or copied from a buffer, which the caller gives
   back through FreePool. */
VOID *
AllocatePool (
  IN UINTN  AllocationSize
  );

VOID *
AllocateZeroPool (
  IN UINTN  AllocationSize
  );

VOID *
AllocateCopyPool (
  IN UINTN       AllocationSize,
  IN CONST VOID  *Buffer
  );

VOID
FreePool (
  IN VOID  *Buffer
  );

#endif
