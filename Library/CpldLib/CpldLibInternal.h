/** @file
  What the CPLD library's files share: the port sequence of one register
  read, and the register reads that go through an open snapshot.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef CPLD_LIB_INTERNAL_H_
#define CPLD_LIB_INTERNAL_H_

#include <Library/CpldLib.h>

/**
  Reads one CPLD register through the ports: low address, high address,
  data, then the high address cleared.

  @param[in] Address  CPLD register address.

  @return The byte the data port gave.
**/
UINT8
CpldReadRegisterPorts (
  IN UINT16  Address
  );

/**
  Reads one CPLD register: from the open snapshot when it holds the register,
  else through the ports (and into the snapshot, when one is open).

  @param[in] Address  CPLD register address.

  @return The register's byte.
**/
UINT8
CpldReadRegister (
  IN UINT16  Address
  );

/**
  Reads Count consecutive CPLD registers from Address on, each as
  CpldReadRegister reads it; the run does not pass 0xFFFF.

  @param[in]  Address  First CPLD register address; the run does not pass 0xFFFF.
  @param[in]  Count    Number of registers.
  @param[out] Buffer   Count bytes.
**/
VOID
CpldReadRegisterRun (
  IN  UINT16  Address,
  IN  UINTN   Count,
  OUT UINT8   *Buffer
  );

#endif
