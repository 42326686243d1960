/** @file
  MemoryAllocationLib over boot-services pool: every buffer is
  EfiBootServicesData and comes from exactly one gBS->AllocatePool call.
**/
#include <Uefi.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

/**
  Allocates AllocationSize bytes of boot-services data.

  @param[in] AllocationSize  The number of bytes.

  @return The buffer, or NULL when the pool is exhausted.
**/
VOID *
AllocatePool (
  IN UINTN  AllocationSize
  )
{
  EFI_STATUS  Status;
  VOID        *Buffer;

  Buffer = NULL;
  Status = gBS->AllocatePool (EfiBootServicesData, AllocationSize, &Buffer);
  if (EFI_ERROR (Status)) {
    return NULL;
  }

  return Buffer;
}

/**
  Allocates AllocationSize bytes of boot-services data, all zero.

  @param[in] AllocationSize  The number of bytes.

  @return The cleared buffer, or NULL when the pool is exhausted.
**/
VOID *
AllocateZeroPool (
  IN UINTN  AllocationSize
  )
{
  VOID  *Buffer;

  Buffer = AllocatePool (AllocationSize);
  if (Buffer != NULL) {
    ZeroMem (Buffer, AllocationSize);
  }

  return Buffer;
}

/**
  Allocates AllocationSize bytes of boot-services data holding a copy of
  Buffer.

  @param[in] AllocationSize  The number of bytes to allocate and copy.
  @param[in] Buffer          The bytes to copy.

  @return The copy, or NULL when Buffer is NULL or the pool is exhausted.
**/
VOID *
AllocateCopyPool (
  IN UINTN       AllocationSize,
  IN CONST VOID  *Buffer
  )
{
  VOID  *Copy;

  if (Buffer == NULL) {
    return NULL;
  }

  Copy = AllocatePool (AllocationSize);
  if (Copy != NULL) {
    CopyMem (Copy, Buffer, AllocationSize);
  }

  return Copy;
}

/**
  Returns a buffer from AllocatePool, AllocateZeroPool or AllocateCopyPool to
  the pool.

  @param[in] Buffer  The buffer; NULL is ignored.
**/
VOID
FreePool (
  IN VOID  *Buffer
  )
{
  if (Buffer == NULL) {
    return;
  }

  gBS->FreePool (Buffer);
}
