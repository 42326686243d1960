/** @file
  The CPLD snapshot of one service call: a small table of registers in the
  caller's storage, filled at each register's first read, so that a decode
  that walks the same registers many times in one call reads each of them
  through the ports once.
**/
#include "CpldLibInternal.h"

#define CPLD_SNAPSHOT_BITS_PER_FLAG_BYTE  8

//
// Slots are found by Fibonacci hashing of the 16-bit address (40503, the odd
// number nearest 2^16 divided by the golden ratio) and then probed in order: the
// directory and each payload are runs of consecutive registers, which the
// multiplier spreads over the table. The limit keeps a quarter of the slots
// free, so a probe always ends at a free slot.
//
#define CPLD_SNAPSHOT_HASH_MULTIPLIER  40503u
#define CPLD_SNAPSHOT_SLOT_BITS        10

static_assert ((1u << CPLD_SNAPSHOT_SLOT_BITS) == CPLD_SNAPSHOT_SLOTS, "the hash gives a slot of the table");
static_assert (CPLD_SNAPSHOT_REGISTER_LIMIT < CPLD_SNAPSHOT_SLOTS, "a probe ends at a free slot");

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
  Snapshot->Outer = mCpldSnapshot;
  Snapshot->Count = 0;
  ZeroMem (Snapshot->Held, sizeof (Snapshot->Held));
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
  One register through the open snapshot: the byte it holds, or the byte the
  ports give, kept while the snapshot has room.

  @param[in, out] Snapshot  The open snapshot.
  @param[in]      Address   CPLD register address.

  @return The register's byte.
**/
STATIC
UINT8
ReadThroughSnapshot (
  IN OUT CPLD_SNAPSHOT  *Snapshot,
  IN     UINT16         Address
  )
{
  UINTN  Slot;
  UINT8  Flag;
  UINT8  Data;

  Slot = ((UINT16)(Address * CPLD_SNAPSHOT_HASH_MULTIPLIER)) >> (16 - CPLD_SNAPSHOT_SLOT_BITS);
  for ( ; ; Slot = (Slot + 1) % CPLD_SNAPSHOT_SLOTS) {
    Flag = (UINT8)(1u << (Slot % CPLD_SNAPSHOT_BITS_PER_FLAG_BYTE));
    if ((Snapshot->Held[Slot / CPLD_SNAPSHOT_BITS_PER_FLAG_BYTE] & Flag) == 0) {
      break;
    }

    if (Snapshot->Address[Slot] == Address) {
      return Snapshot->Value[Slot];
    }
  }

  Data = CpldReadRegisterPorts (Address);
  if (Snapshot->Count < CPLD_SNAPSHOT_REGISTER_LIMIT) {
    Snapshot->Address[Slot]                                = Address;
    Snapshot->Value[Slot]                                  = Data;
    Snapshot->Held[Slot / CPLD_SNAPSHOT_BITS_PER_FLAG_BYTE] |= Flag;
    Snapshot->Count++;
  }

  return Data;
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
  if (mCpldSnapshot == NULL) {
    return CpldReadRegisterPorts (Address);
  }

  return ReadThroughSnapshot (mCpldSnapshot, Address);
}

/**
  Reads Count consecutive CPLD registers from Address on, each as
  CpldReadRegister reads it.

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
  UINTN  Index;

  for (Index = 0; Index < Count; Index++) {
    Buffer[Index] = CpldReadRegister ((UINT16)(Address + Index));
  }
}
