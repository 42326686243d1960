/** @file
  The CPLD snapshot of one service call: pages of registers in the caller's
  storage, filled at each register's first read, so that a decode that walks
  the same registers many times in one call reads each of them through the
  ports once.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "CpldLibInternal.h"

static_assert (CPLD_SNAPSHOT_PAGES < MAX_UINT8, "a page's number fits PageOf");

//
// The snapshot reads go through, NULL when none is open.
//
STATIC CPLD_SNAPSHOT  *mCpldSnapshot;

/**
  Opens a snapshot: reads from now until CpldSnapshotEnd go through it.

  @param[out] Snapshot  Caller-owned; it stays in use until CpldSnapshotEnd.
**/
VOID
CpldSnapshotBegin (
  OUT CPLD_SNAPSHOT  *Snapshot
  )
{
  Snapshot->Outer     = mCpldSnapshot;
  Snapshot->PageCount = 0;
  ZeroMem (Snapshot->PageOf, sizeof (Snapshot->PageOf));
  mCpldSnapshot = Snapshot;
}

/**
  Closes the snapshot opened last and reopens the one it was opened inside,
  if any.

  @param[in, out] Snapshot  The snapshot CpldSnapshotBegin opened last.
**/
VOID
CpldSnapshotEnd (
  IN OUT CPLD_SNAPSHOT  *Snapshot
  )
{
  ASSERT (mCpldSnapshot == Snapshot);

  mCpldSnapshot = Snapshot->Outer;
}

/**
  The snapshot's page of a register, taken at the first read in it while
  pages are left.

  @param[in, out] Snapshot  The open snapshot.
  @param[in]      Address   The register.

  @return The page, or NULL when the snapshot has none left for it.
**/
STATIC
CPLD_SNAPSHOT_PAGE *
PageOfRegister (
  IN OUT CPLD_SNAPSHOT  *Snapshot,
  IN     UINT16         Address
  )
{
  UINTN               Number;
  CPLD_SNAPSHOT_PAGE  *Page;

  Number = Address / CPLD_SNAPSHOT_PAGE_SIZE;
  if (Snapshot->PageOf[Number] != 0) {
    return &Snapshot->Pages[Snapshot->PageOf[Number] - 1];
  }

  if (Snapshot->PageCount == CPLD_SNAPSHOT_PAGES) {
    return NULL;
  }

  Page = &Snapshot->Pages[Snapshot->PageCount];
  ZeroMem (Page->Read, sizeof (Page->Read));
  Snapshot->PageCount++;
  Snapshot->PageOf[Number] = (UINT8)Snapshot->PageCount;
  return Page;
}

/**
  Makes Count registers of a held page, from Index on, hold their bytes:
  each one not read yet is read through the ports, in address order.

  @param[in, out] Page      The page.
  @param[in]      PageBase  CPLD address of the page's first register.
  @param[in]      Index     First register, within the page.
  @param[in]      Count     Registers; Index + Count stays within the page.
**/
STATIC
VOID
FillPage (
  IN OUT CPLD_SNAPSHOT_PAGE  *Page,
  IN     UINTN               PageBase,
  IN     UINTN               Index,
  IN     UINTN               Count
  )
{
  UINTN  End;
  UINT8  Flag;

  End = Index + Count;
  while (Index < End) {
    //
    // Eight registers read before are passed over at once: a decode reads
    // its blocks again and again.
    //
    if ((Index % CPLD_SNAPSHOT_BITS_PER_FLAG_BYTE == 0) && (Index + CPLD_SNAPSHOT_BITS_PER_FLAG_BYTE <= End) &&
        (Page->Read[Index / CPLD_SNAPSHOT_BITS_PER_FLAG_BYTE] == MAX_UINT8))
    {
      Index += CPLD_SNAPSHOT_BITS_PER_FLAG_BYTE;
      continue;
    }

    Flag = (UINT8)(1u << (Index % CPLD_SNAPSHOT_BITS_PER_FLAG_BYTE));
    if ((Page->Read[Index / CPLD_SNAPSHOT_BITS_PER_FLAG_BYTE] & Flag) == 0) {
      Page->Value[Index]                                     = CpldReadRegisterPorts ((UINT16)(PageBase + Index));
      Page->Read[Index / CPLD_SNAPSHOT_BITS_PER_FLAG_BYTE] |= Flag;
    }

    Index++;
  }
}

/**
  Reads one CPLD register: from the open snapshot when it holds the register,
  else through the ports (and into the snapshot, when one is open).

  @param[in] Address  CPLD register address.

  @return The register's byte.
**/
UINT8
CpldReadRegister (
  IN UINT16  Address
  )
{
  CPLD_SNAPSHOT_PAGE  *Page;
  UINTN               Index;

  Page = (mCpldSnapshot == NULL) ? NULL : PageOfRegister (mCpldSnapshot, Address);
  if (Page == NULL) {
    return CpldReadRegisterPorts (Address);
  }

  Index = Address % CPLD_SNAPSHOT_PAGE_SIZE;
  FillPage (Page, Address - Index, Index, 1);
  return Page->Value[Index];
}

/**
  Reads Count consecutive CPLD registers from Address on, each as
  CpldReadRegister reads it, a page at a time.

  @param[in]  Address  First CPLD register address; the run does not pass 0xFFFF.
  @param[in]  Count    Number of registers.
  @param[out] Buffer   Count bytes.
**/
VOID
CpldReadRegisterRun (
  IN  UINT16  Address,
  IN  UINTN   Count,
  OUT UINT8   *Buffer
  )
{
  UINTN               Next;
  UINTN               Index;
  UINTN               Chunk;
  UINTN               Offset;
  CPLD_SNAPSHOT_PAGE  *Page;

  //
  // Next is wider than an address: a run may end at the last register.
  //
  Next = Address;
  while (Count > 0) {
    Index = Next % CPLD_SNAPSHOT_PAGE_SIZE;
    Chunk = MIN (Count, CPLD_SNAPSHOT_PAGE_SIZE - Index);
    Page  = (mCpldSnapshot == NULL) ? NULL : PageOfRegister (mCpldSnapshot, (UINT16)Next);
    if (Page == NULL) {
      for (Offset = 0; Offset < Chunk; Offset++) {
        Buffer[Offset] = CpldReadRegisterPorts ((UINT16)(Next + Offset));
      }
    } else {
      FillPage (Page, Next - Index, Index, Chunk);
      CopyMem (Buffer, &Page->Value[Index], Chunk);
    }

    Buffer += Chunk;
    Next   += Chunk;
    Count  -= Chunk;
  }
}
