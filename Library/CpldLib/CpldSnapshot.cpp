/** @file
  The CPLD snapshot of one service call: a register file filled at each
  register's first read, so that a decode that walks the same registers many
  times in one call reads each of them through the ports once.
**/
#include "CpldLibInternal.h"

#define CPLD_SNAPSHOT_BITS_PER_FLAG_BYTE  8

//
// A byte per register and a bit per register saying the byte was read.
//
struct _CPLD_REGISTER_FILE {
  UINT8    Value[CPLD_REGISTER_SPACE_SIZE];
  UINT8    Read[CPLD_REGISTER_SPACE_SIZE / CPLD_SNAPSHOT_BITS_PER_FLAG_BYTE];
};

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
  Snapshot->Outer       = mCpldSnapshot;
  Snapshot->Registers   = NULL;
  Snapshot->Unavailable = FALSE;
  mCpldSnapshot         = Snapshot;
}

/**
  Closes the snapshot opened last, releases its register file and reopens
  the one it was opened inside, if any.

  @param[in, out] Snapshot  The snapshot CpldSnapshotBegin opened last.
**/
VOID
CpldSnapshotEnd (
  IN OUT CPLD_SNAPSHOT  *Snapshot
  )
{
  ASSERT (mCpldSnapshot == Snapshot);

  if (Snapshot->Registers != NULL) {
    FreePool (Snapshot->Registers);
    Snapshot->Registers = NULL;
  }

  mCpldSnapshot = Snapshot->Outer;
}

/**
  The register file of the open snapshot, allocated at its first use. Only
  the read flags are cleared: a value counts once its flag is set.

  @return The register file, or NULL when no snapshot is open or its file
          cannot be allocated (the snapshot then stays without one until it
          ends).
**/
STATIC
CPLD_REGISTER_FILE *
OpenRegisters (
  VOID
  )
{
  if (mCpldSnapshot == NULL) {
    return NULL;
  }

  if ((mCpldSnapshot->Registers == NULL) && !mCpldSnapshot->Unavailable) {
    mCpldSnapshot->Registers = (CPLD_REGISTER_FILE *)AllocatePool (sizeof (CPLD_REGISTER_FILE));
    if (mCpldSnapshot->Registers == NULL) {
      mCpldSnapshot->Unavailable = TRUE;
    } else {
      ZeroMem (mCpldSnapshot->Registers->Read, sizeof (mCpldSnapshot->Registers->Read));
    }
  }

  return mCpldSnapshot->Registers;
}

/**
  One register from the register file, read through the ports (and kept)
  at its first read.
**/
STATIC
UINT8
ReadThroughFile (
  IN CPLD_REGISTER_FILE  *Registers,
  IN UINT16              Address
  )
{
  UINT8  *Flags;
  UINT8  Flag;

  Flags = &Registers->Read[Address / CPLD_SNAPSHOT_BITS_PER_FLAG_BYTE];
  Flag  = (UINT8)(1u << (Address % CPLD_SNAPSHOT_BITS_PER_FLAG_BYTE));
  if ((*Flags & Flag) == 0) {
    Registers->Value[Address] = CpldReadRegisterPorts (Address);
    *Flags                   |= Flag;
  }

  return Registers->Value[Address];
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
  CPLD_REGISTER_FILE  *Registers;

  Registers = OpenRegisters ();
  if (Registers == NULL) {
    return CpldReadRegisterPorts (Address);
  }

  return ReadThroughFile (Registers, Address);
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
  CPLD_REGISTER_FILE  *Registers;
  UINTN               Index;

  Registers = OpenRegisters ();
  if (Registers == NULL) {
    for (Index = 0; Index < Count; Index++) {
      Buffer[Index] = CpldReadRegisterPorts ((UINT16)(Address + Index));
    }

    return;
  }

  for (Index = 0; Index < Count; Index++) {
    Buffer[Index] = ReadThroughFile (Registers, (UINT16)(Address + Index));
  }
}
