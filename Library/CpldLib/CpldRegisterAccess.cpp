/** @file
  Reads of the board CPLD's registers. The CPLD has a 16-bit register address
  space behind two address ports and one data port; every access writes the
  low then the high address byte, reads the data port, and clears the high
  address port again so that the next agent starts from a known state.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Library/CpldLib.h>

//
// Largest bit field of one CPLD register.
//
#define CPLD_REGISTER_BITS  8

/**
  Reads bits BitOffset .. BitOffset + BitWidth - 1 of one CPLD register.

  @param[in]  Address    CPLD register address.
  @param[in]  BitOffset  Lowest bit of the field, 0 to 7.
  @param[in]  BitWidth   Width of the field, 0 to 8; a width of 0 reads 0.
  @param[out] Value      The field, right-aligned.

  @retval EFI_INVALID_PARAMETER  Value is NULL, BitOffset > 7, BitWidth > 8 or
                                 BitOffset + BitWidth > 8; no port is touched.
  @retval EFI_SUCCESS            *Value holds the field.
**/
EFI_STATUS
CpldReadBits (
  IN  UINT16  Address,
  IN  UINT8   BitOffset,
  IN  UINT8   BitWidth,
  OUT UINT8   *Value
  )
{
  UINT8  Data;
  UINT8  Mask;

  if ((Value == NULL) ||
      (BitOffset >= CPLD_REGISTER_BITS) ||
      (BitWidth > CPLD_REGISTER_BITS) ||
      ((UINT32)BitOffset + BitWidth > CPLD_REGISTER_BITS))
  {
    return EFI_INVALID_PARAMETER;
  }

  IoWrite8 (CPLD_ADDRESS_LOW_PORT, (UINT8)(Address & 0xFF));
  IoWrite8 (CPLD_ADDRESS_HIGH_PORT, (UINT8)(Address >> 8));
  Data = IoRead8 (CPLD_DATA_PORT);

  //
  // Computed in 32 bits so that a width of 8 gives 0xFF.
  //
  Mask   = (UINT8)((1u << BitWidth) - 1);
  *Value = (UINT8)((Data >> BitOffset) & Mask);

  IoWrite8 (CPLD_ADDRESS_HIGH_PORT, 0);
  return EFI_SUCCESS;
}

/**
  Reads one whole CPLD register.

  @param[in]  Address  CPLD register address.
  @param[out] Value    The register's byte.

  @retval EFI_INVALID_PARAMETER  Value is NULL; no port is touched.
  @retval EFI_SUCCESS            *Value holds the byte.
**/
EFI_STATUS
CpldReadByte (
  IN  UINT16  Address,
  OUT UINT8   *Value
  )
{
  return CpldReadBits (Address, 0, CPLD_REGISTER_BITS, Value);
}

/**
  Reads Count consecutive CPLD registers from Address on. A run may end at the
  last register, 0xFFFF, but not wrap past it.

  @param[in]  Address  First CPLD register address.
  @param[in]  Count    Number of registers; 0 reads nothing.
  @param[out] Buffer   Count bytes.

  @retval EFI_INVALID_PARAMETER  Buffer is NULL or the run passes 0xFFFF;
                                 nothing is read.
  @retval EFI_SUCCESS            Buffer holds the Count bytes.
  @retval other                  The first failing register read; the bytes
                                 before it stay in Buffer.
**/
EFI_STATUS
CpldReadBytes (
  IN  UINT16  Address,
  IN  UINTN   Count,
  OUT UINT8   *Buffer
  )
{
  EFI_STATUS  Status;
  UINTN       Index;

  //
  // Compared as a difference: Address + Count could wrap for a huge Count.
  //
  if ((Buffer == NULL) || (Count > CPLD_REGISTER_SPACE_SIZE - (UINTN)Address)) {
    return EFI_INVALID_PARAMETER;
  }

  Status = EFI_SUCCESS;
  for (Index = 0; Index < Count; Index++) {
    Status = CpldReadByte ((UINT16)(Address + Index), &Buffer[Index]);
    if (EFI_ERROR (Status)) {
      break;
    }
  }

  return Status;
}
