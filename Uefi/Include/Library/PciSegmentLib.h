/** @file
  PciSegmentLib: configuration access by PCI segment address.

  A segment address is Segment << 32 | Bus << 20 | Device << 15 |
  Function << 12 | Register, the fields cut to 16, 8, 5, 3 and 12 bits.
**/
#ifndef PCI_SEGMENT_LIB_H_
#define PCI_SEGMENT_LIB_H_

#include <Base.h>

#define PCI_SEGMENT_LIB_ADDRESS(Segment, Bus, Device, Function, Register) \
  ( ((UINT64)((UINT64)(Segment) & 0xFFFF) << 32) |                         \
    ((UINT64)((UINT64)(Bus) & 0xFF) << 20) |                               \
    ((UINT64)((UINT64)(Device) & 0x1F) << 15) |                            \
    ((UINT64)((UINT64)(Function) & 0x07) << 12) |                          \
    ((UINT64)((UINT64)(Register) & 0xFFF)) )

UINT8  PciSegmentRead8 (IN UINT64 Address);
UINT16 PciSegmentRead16 (IN UINT64 Address);
UINT32 PciSegmentRead32 (IN UINT64 Address);
UINT8  PciSegmentWrite8 (IN UINT64 Address, IN UINT8 Value);
UINT16 PciSegmentWrite16 (IN UINT64 Address, IN UINT16 Value);
UINT32 PciSegmentWrite32 (IN UINT64 Address, IN UINT32 Value);

#endif
