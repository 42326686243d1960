/** @file
  PciSegmentLib for a board with one PCI segment: segment 0 goes to
  PciExpressLib; every other segment reads all ones and ignores writes, as
  an absent function would.
**/
#include <Library/PciSegmentLib.h>
#include <Library/PciExpressLib.h>

#define PCI_SEGMENT_SHIFT        32
#define PCI_SEGMENT_OFFSET_MASK  0x0FFFFFFFULL

/**
  TRUE when a segment address names segment 0.
**/
STATIC
BOOLEAN
IsSegmentZero (
  IN UINT64  Address
  )
{
  return (BOOLEAN)((Address >> PCI_SEGMENT_SHIFT) == 0);
}

/**
  Reads the configuration byte at a PCI_SEGMENT_LIB_ADDRESS; 0xFF off segment 0.
**/
UINT8
PciSegmentRead8 (
  IN UINT64  Address
  )
{
  return IsSegmentZero (Address) ? PciExpressRead8 ((UINTN)(Address & PCI_SEGMENT_OFFSET_MASK)) : MAX_UINT8;
}

/**
  Reads the configuration word at a PCI_SEGMENT_LIB_ADDRESS; 0xFFFF off segment 0.
**/
UINT16
PciSegmentRead16 (
  IN UINT64  Address
  )
{
  return IsSegmentZero (Address) ? PciExpressRead16 ((UINTN)(Address & PCI_SEGMENT_OFFSET_MASK)) : MAX_UINT16;
}

/**
  Reads the configuration dword at a PCI_SEGMENT_LIB_ADDRESS; all ones off segment 0.
**/
UINT32
PciSegmentRead32 (
  IN UINT64  Address
  )
{
  return IsSegmentZero (Address) ? PciExpressRead32 ((UINTN)(Address & PCI_SEGMENT_OFFSET_MASK)) : MAX_UINT32;
}

/**
  Writes the configuration byte at a PCI_SEGMENT_LIB_ADDRESS (dropped off segment 0); returns Value.
**/
UINT8
PciSegmentWrite8 (
  IN UINT64  Address,
  IN UINT8   Value
  )
{
  return IsSegmentZero (Address) ? PciExpressWrite8 ((UINTN)(Address & PCI_SEGMENT_OFFSET_MASK), Value) : Value;
}

/**
  Writes the configuration word at a PCI_SEGMENT_LIB_ADDRESS (dropped off segment 0); returns Value.
**/
UINT16
PciSegmentWrite16 (
  IN UINT64  Address,
  IN UINT16  Value
  )
{
  return IsSegmentZero (Address) ? PciExpressWrite16 ((UINTN)(Address & PCI_SEGMENT_OFFSET_MASK), Value) : Value;
}

/**
  Writes the configuration dword at a PCI_SEGMENT_LIB_ADDRESS (dropped off segment 0); returns Value.
**/
UINT32
PciSegmentWrite32 (
  IN UINT64  Address,
  IN UINT32  Value
  )
{
  return IsSegmentZero (Address) ? PciExpressWrite32 ((UINTN)(Address & PCI_SEGMENT_OFFSET_MASK), Value) : Value;
}
