/** @file
  CpldLib: reads of the board CPLD's registers through its address/data ports.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef CPLD_LIB_H_
#define CPLD_LIB_H_

#include <OskanUefi.h>

#ifdef __cplusplus
extern "C" {
#endif

//
// The CPLD's I/O ports, build settings of the board.
//
#define CPLD_ADDRESS_LOW_PORT   FixedPcdGet16 (PcdCpldAddressLowPort)
#define CPLD_ADDRESS_HIGH_PORT  FixedPcdGet16 (PcdCpldAddressHighPort)
#define CPLD_DATA_PORT          FixedPcdGet16 (PcdCpldDataPort)

//
// One past the last CPLD register address.
//
#define CPLD_REGISTER_SPACE_SIZE  0x10000

/**
  Reads bits BitOffset .. BitOffset + BitWidth - 1 of one CPLD register.

  @param[in]  Address    CPLD register address.
  @param[in]  BitOffset  Lowest bit of the field, 0 to 7.
  @param[in]  BitWidth   Width of the field, 0 to 8; a width of 0 reads 0.
  @param[out] Value      The field, right-aligned.

  @retval EFI_INVALID_PARAMETER  Value is NULL, BitOffset > 7, BitWidth > 8 or
                                 BitOffset + BitWidth > 8; no port is touched.
  @retval EFI_SUCCESS            *Value holds the field, right-aligned.
**/
EFI_STATUS
CpldReadBits (
  IN  UINT16  Address,
  IN  UINT8   BitOffset,
  IN  UINT8   BitWidth,
  OUT UINT8   *Value
  );

/**
  Reads one whole CPLD register: CpldReadBits (Address, 0, 8, Value).

  @param[in]  Address  CPLD register address.
  @param[out] Value    The register's byte.

  @retval EFI_INVALID_PARAMETER  Value is NULL; no port is touched.
  @retval EFI_SUCCESS            *Value holds the register.
**/
EFI_STATUS
CpldReadByte (
  IN  UINT16  Address,
  OUT UINT8   *Value
  );

/**
  Reads Count consecutive CPLD registers from Address on.

  @param[in]  Address  First CPLD register address.
  @param[in]  Count    Number of registers; 0 reads nothing.
  @param[out] Buffer   Count bytes.

  @retval EFI_INVALID_PARAMETER  Buffer is NULL or the run passes 0xFFFF.
**/
EFI_STATUS
CpldReadBytes (
  IN  UINT16  Address,
  IN  UINTN   Count,
  OUT UINT8   *Buffer
  );

#ifdef __cplusplus
}
#endif

#endif
