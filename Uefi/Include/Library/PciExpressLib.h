/** @file
  PciExpressLib: configuration access of segment 0 through the memory-mapped
  window at PcdPciExpressBaseAddress. An address is Bus << 20 |
  Device << 15 | Function << 12 | Register.
**/
#ifndef PCI_EXPRESS_LIB_H_
#define PCI_EXPRESS_LIB_H_

#include <Base.h>

#define PCI_EXPRESS_LIB_ADDRESS(Bus, Device, Function, Register) \
  ( (((UINTN)(Bus) & 0xFF) << 20) |                               \
    (((UINTN)(Device) & 0x1F) << 15) |                            \
    (((UINTN)(Function) & 0x07) << 12) |                          \
    (((UINTN)(Register) & 0xFFF)) )

//
// Base of the memory-mapped configuration window; a build setting.
//
#ifndef PCD_PCI_EXPRESS_BASE_ADDRESS
#define PCD_PCI_EXPRESS_BASE_ADDRESS  0x80000000ULL
#endif

UINT8  PciExpressRead8 (IN UINTN Address);
UINT16 PciExpressRead16 (IN UINTN Address);
UINT32 PciExpressRead32 (IN UINTN Address);
UINT8  PciExpressWrite8 (IN UINTN Address, IN UINT8 Value);
UINT16 PciExpressWrite16 (IN UINTN Address, IN UINT16 Value);
UINT32 PciExpressWrite32 (IN UINTN Address, IN UINT32 Value);

#endif
