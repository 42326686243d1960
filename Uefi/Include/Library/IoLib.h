/** @file
  IoLib: x86 port I/O and memory-mapped register access.
**/
#ifndef IO_LIB_H_
#define IO_LIB_H_

#include <Base.h>

UINT8  IoRead8 (IN UINTN Port);
UINT8  IoWrite8 (IN UINTN Port, IN UINT8 Value);

UINT8  MmioRead8 (IN UINTN Address);
UINT16 MmioRead16 (IN UINTN Address);
UINT32 MmioRead32 (IN UINTN Address);
UINT8  MmioWrite8 (IN UINTN Address, IN UINT8 Value);
UINT16 MmioWrite16 (IN UINTN Address, IN UINT16 Value);
UINT32 MmioWrite32 (IN UINTN Address, IN UINT32 Value);

#endif
