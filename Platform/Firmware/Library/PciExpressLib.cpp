/** @file
  PciExpressLib over the memory-mapped configuration window (ECAM) of
  segment 0 at PCD_PCI_EXPRESS_BASE_ADDRESS.
**/
#include <Library/PciExpressLib.h>
#include <Library/IoLib.h>

//
// An address beyond bus, device, function and register names nothing.
//
#define PCI_EXPRESS_ADDRESS_MASK  0x0FFFFFFFULL

/**
  The processor address of a PCI_EXPRESS_LIB_ADDRESS inside the window.
**/
STATIC
UINTN
EcamAddress (
  IN UINTN  Address
  )
{
  return (UINTN)PCD_PCI_EXPRESS_BASE_ADDRESS + (Address & PCI_EXPRESS_ADDRESS_MASK);
}

/**
  Reads the configuration byte at a PCI_EXPRESS_LIB_ADDRESS.
**/
UINT8
PciExpressRead8 (
  IN UINTN  Address
  )
{
  return MmioRead8 (EcamAddress (Address));
}

/**
  Reads the configuration word at a PCI_EXPRESS_LIB_ADDRESS.
**/
UINT16
PciExpressRead16 (
  IN UINTN  Address
  )
{
  return MmioRead16 (EcamAddress (Address));
}

/**
  Reads the configuration dword at a PCI_EXPRESS_LIB_ADDRESS.
**/
UINT32
PciExpressRead32 (
  IN UINTN  Address
  )
{
  return MmioRead32 (EcamAddress (Address));
}

/**
  Writes the configuration byte at a PCI_EXPRESS_LIB_ADDRESS; returns Value.
**/
UINT8
PciExpressWrite8 (
  IN UINTN  Address,
  IN UINT8  Value
  )
{
  return MmioWrite8 (EcamAddress (Address), Value);
}

/**
  Writes the configuration word at a PCI_EXPRESS_LIB_ADDRESS; returns Value.
**/
UINT16
PciExpressWrite16 (
  IN UINTN   Address,
  IN UINT16  Value
  )
{
  return MmioWrite16 (EcamAddress (Address), Value);
}

/**
  Writes the configuration dword at a PCI_EXPRESS_LIB_ADDRESS; returns Value.
**/
UINT32
PciExpressWrite32 (
  IN UINTN   Address,
  IN UINT32  Value
  )
{
  return MmioWrite32 (EcamAddress (Address), Value);
}
