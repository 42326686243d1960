/** @file
  IoLib for x86-64 firmware: port I/O through in/out instructions and
  memory-mapped registers through volatile accesses.
**/
#include <Library/IoLib.h>

/**
  Reads one byte from an I/O port.

  @param Port  The port.
  @return      The byte read.
**/
UINT8
IoRead8 (
  IN UINTN  Port
  )
{
  UINT8  Value;

  __asm__ __volatile__ ("inb %w1, %b0" : "=a" (Value) : "Nd" ((UINT16)Port));
  return Value;
}

/**
  Writes one byte to an I/O port.

  @param Port   The port.
  @param Value  The byte.
  @return       Value.
**/
UINT8
IoWrite8 (
  IN UINTN  Port,
  IN UINT8  Value
  )
{
  __asm__ __volatile__ ("outb %b0, %w1" : : "a" (Value), "Nd" ((UINT16)Port));
  return Value;
}

/**
  Reads an 8-bit memory-mapped register at Address.
**/
UINT8
MmioRead8 (
  IN UINTN  Address
  )
{
  return *(volatile UINT8 *)Address;
}

/**
  Reads a 16-bit memory-mapped register at Address.
**/
UINT16
MmioRead16 (
  IN UINTN  Address
  )
{
  return *(volatile UINT16 *)Address;
}

/**
  Reads a 32-bit memory-mapped register at Address.
**/
UINT32
MmioRead32 (
  IN UINTN  Address
  )
{
  return *(volatile UINT32 *)Address;
}

/**
  Writes Value to the 8-bit memory-mapped register at Address and returns it.
**/
UINT8
MmioWrite8 (
  IN UINTN  Address,
  IN UINT8  Value
  )
{
  *(volatile UINT8 *)Address = Value;
  return Value;
}

/**
  Writes Value to the 16-bit memory-mapped register at Address and returns it.
**/
UINT16
MmioWrite16 (
  IN UINTN   Address,
  IN UINT16  Value
  )
{
  *(volatile UINT16 *)Address = Value;
  return Value;
}

/**
  Writes Value to the 32-bit memory-mapped register at Address and returns it.
**/
UINT32
MmioWrite32 (
  IN UINTN   Address,
  IN UINT32  Value
  )
{
  *(volatile UINT32 *)Address = Value;
  return Value;
}
