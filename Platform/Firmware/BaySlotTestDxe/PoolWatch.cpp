/** @file
  Pool use of one service call: the boot-services AllocatePool and FreePool
  entries are wrapped for the length of the call, so that every allocation
  the driver makes through the table is seen with its size, and every free
  is matched against it. The firmware's own internal allocations do not go
  through the table and are not counted.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "BaySlotTestDxe.h"

//
// Allocations followed at once; more are counted but not matched.
//
#define MAX_WATCHED_ALLOCATIONS  256

typedef struct {
  VOID    *Buffer;
  UINTN   Size;
} WATCHED_ALLOCATION;

STATIC EFI_ALLOCATE_POOL   mOriginalAllocatePool;
STATIC EFI_FREE_POOL       mOriginalFreePool;
STATIC WATCHED_ALLOCATION  mAllocations[MAX_WATCHED_ALLOCATIONS];
STATIC POOL_USE            mUse;

/**
  AllocatePool wrapper: allocates, then remembers the buffer and its size.
**/
STATIC
EFI_STATUS
EFIAPI
WatchedAllocatePool (
  IN  EFI_MEMORY_TYPE  PoolType,
  IN  UINTN            Size,
  OUT VOID             **Buffer
  )
{
  EFI_STATUS  Status;
  UINTN       Index;

  Status = mOriginalAllocatePool (PoolType, Size, Buffer);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  mUse.Allocations++;
  mUse.OutstandingBytes += Size;
  for (Index = 0; Index < MAX_WATCHED_ALLOCATIONS; Index++) {
    if (mAllocations[Index].Buffer == NULL) {
      mAllocations[Index].Buffer = *Buffer;
      mAllocations[Index].Size   = Size;
      return Status;
    }
  }

  mUse.Unmatched++;
  return Status;
}

/**
  FreePool wrapper: forgets the buffer if it was allocated during the watch.
**/
STATIC
EFI_STATUS
EFIAPI
WatchedFreePool (
  IN VOID  *Buffer
  )
{
  UINTN  Index;

  mUse.Frees++;
  for (Index = 0; Index < MAX_WATCHED_ALLOCATIONS; Index++) {
    if ((Buffer != NULL) && (mAllocations[Index].Buffer == Buffer)) {
      mUse.OutstandingBytes     -= mAllocations[Index].Size;
      mAllocations[Index].Buffer = NULL;
      return mOriginalFreePool (Buffer);
    }
  }

  mUse.FreesOfOlderBuffers++;
  return mOriginalFreePool (Buffer);
}

VOID
StartPoolWatch (
  VOID
  )
{
  UINTN  Index;

  for (Index = 0; Index < MAX_WATCHED_ALLOCATIONS; Index++) {
    mAllocations[Index].Buffer = NULL;
  }

  mUse.Allocations         = 0;
  mUse.Frees               = 0;
  mUse.FreesOfOlderBuffers = 0;
  mUse.OutstandingBytes    = 0;
  mUse.Unmatched           = 0;
  mOriginalAllocatePool    = gBS->AllocatePool;
  mOriginalFreePool        = gBS->FreePool;
  gBS->AllocatePool        = WatchedAllocatePool;
  gBS->FreePool            = WatchedFreePool;
}

VOID
StopPoolWatch (
  OUT POOL_USE  *Use
  )
{
  gBS->AllocatePool = mOriginalAllocatePool;
  gBS->FreePool     = mOriginalFreePool;
  *Use              = mUse;
}
