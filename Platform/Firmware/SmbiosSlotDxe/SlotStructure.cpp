/** @file
  One PCIE_SSD_SLOT_INFO record as an SMBIOS System Slots (Type 9)
  structure; SmbiosSlotDxe.cpp gives the reasons for each value chosen.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "SlotStructure.h"

//
// Slot Data Bus Width codes of PCI Express lanes, x1 to x32, and the lanes
// each one stands for.
//
#define SLOT_WIDTH_FIRST_LANE_CODE  0x08
STATIC CONST UINT8  mLanes[] = { 1, 2, 4, 8, 12, 16, 32 };

STATIC_ASSERT (SLOT_STRUCTURE_SLOT_HEIGHT + 1 == SLOT_STRUCTURE_LENGTH_3_5, "Slot Height ends the 3.5 structure");
STATIC_ASSERT (SLOT_STRUCTURE_SLOT_PITCH + 2 == SLOT_STRUCTURE_LENGTH_3_4, "Slot Pitch ends the 3.4 structure");

UINT8
SlotStructureLength (
  IN UINT8  MajorVersion,
  IN UINT8  MinorVersion
  )
{
  UINT16  Version;

  Version = (UINT16)((MajorVersion << 8) | MinorVersion);
  if (Version >= 0x0305) {
    return SLOT_STRUCTURE_LENGTH_3_5;
  }

  if (Version >= 0x0304) {
    return SLOT_STRUCTURE_LENGTH_3_4;
  }

  if (Version >= 0x0302) {
    return SLOT_STRUCTURE_LENGTH_3_2;
  }

  return SLOT_STRUCTURE_LENGTH_2_6;
}

/**
  Writes a little-endian word at Bytes, which need not be aligned.
**/
STATIC
VOID
Put16 (
  OUT UINT8   *Bytes,
  IN  UINT16  Value
  )
{
  Bytes[0] = (UINT8)Value;
  Bytes[1] = (UINT8)(Value >> 8);
}

/**
  The lanes a Slot Data Bus Width code stands for; 0 when it names none.
**/
STATIC
UINT8
LanesOf (
  IN UINT8  WidthCode
  )
{
  UINTN  Index;

  if (WidthCode < SLOT_WIDTH_FIRST_LANE_CODE) {
    return 0;
  }

  Index = (UINTN)(WidthCode - SLOT_WIDTH_FIRST_LANE_CODE);
  return (Index < ARRAY_SIZE (mLanes)) ? mLanes[Index] : 0;
}

/**
  Writes Value in decimal at Text; the number of characters written.
**/
STATIC
UINTN
WriteDecimal (
  OUT CHAR8   *Text,
  IN  UINT32  Value
  )
{
  CHAR8  Digits[10];
  UINTN  Count;
  UINTN  Index;

  Count = 0;
  do {
    Digits[Count++] = (CHAR8)('0' + Value % 10);
    Value          /= 10;
  } while (Value != 0);

  for (Index = 0; Index < Count; Index++) {
    Text[Index] = Digits[Count - 1 - Index];
  }

  return Count;
}

/**
  Writes the NUL-less text Word at Text; the number of characters written.
**/
STATIC
UINTN
WriteWord (
  OUT CHAR8        *Text,
  IN  CONST CHAR8  *Word
  )
{
  UINTN  Count;

  for (Count = 0; Word[Count] != '\0'; Count++) {
    Text[Count] = Word[Count];
  }

  return Count;
}

UINTN
BuildSlotStructure (
  IN  CONST PCIE_SSD_SLOT_INFO  *Record,
  IN  UINT8                     MajorVersion,
  IN  UINT8                     MinorVersion,
  OUT UINT8                     *Buffer
  )
{
  UINT8  Length;
  UINTN  Index;
  CHAR8  *Text;

  Length = SlotStructureLength (MajorVersion, MinorVersion);
  for (Index = 0; Index < SLOT_STRUCTURE_MAX_SIZE; Index++) {
    Buffer[Index] = 0;
  }

  Buffer[OFFSET_OF (PCIE_SSD_SLOT_INFO, Type)]   = SMBIOS_TYPE_SYSTEM_SLOTS;
  Buffer[OFFSET_OF (PCIE_SSD_SLOT_INFO, Length)] = Length;
  Put16 (&Buffer[OFFSET_OF (PCIE_SSD_SLOT_INFO, Handle)], SMBIOS_HANDLE_PI_RESERVED);
  Buffer[OFFSET_OF (PCIE_SSD_SLOT_INFO, SlotDesignation)] = 1;

  //
  // The fields every version has, where the record has them too.
  //
  Buffer[OFFSET_OF (PCIE_SSD_SLOT_INFO, SlotType)]         = Record->SlotType;
  Buffer[OFFSET_OF (PCIE_SSD_SLOT_INFO, SlotDataBusWidth)] = Record->SlotDataBusWidth;
  Buffer[OFFSET_OF (PCIE_SSD_SLOT_INFO, CurrentUsage)]     = Record->CurrentUsage;
  Buffer[OFFSET_OF (PCIE_SSD_SLOT_INFO, SlotLength)]       = Record->SlotLength;
  Put16 (&Buffer[OFFSET_OF (PCIE_SSD_SLOT_INFO, SlotID)], Record->SlotID);
  Buffer[OFFSET_OF (PCIE_SSD_SLOT_INFO, SlotCharacteristics1)] = Record->SlotCharacteristics1;
  Buffer[OFFSET_OF (PCIE_SSD_SLOT_INFO, SlotCharacteristics2)] = Record->SlotCharacteristics2;
  Put16 (&Buffer[OFFSET_OF (PCIE_SSD_SLOT_INFO, SegmentGroupNum)], Record->SegmentGroupNum);
  Buffer[OFFSET_OF (PCIE_SSD_SLOT_INFO, BusNum)]     = Record->BusNum;
  Buffer[OFFSET_OF (PCIE_SSD_SLOT_INFO, DevFuncNum)] = Record->DevFuncNum;

  if (Length >= SLOT_STRUCTURE_LENGTH_3_2) {
    Buffer[SLOT_STRUCTURE_DATA_BUS_WIDTH]      = LanesOf (Record->SlotDataBusWidth);
    Buffer[SLOT_STRUCTURE_PEER_GROUPING_COUNT] = 0;
  }

  if (Length >= SLOT_STRUCTURE_LENGTH_3_4) {
    Buffer[SLOT_STRUCTURE_SLOT_INFORMATION] = Record->SlotInformation;
    Buffer[SLOT_STRUCTURE_PHYSICAL_WIDTH]   = Record->SlotDataBusWidth;
    Put16 (&Buffer[SLOT_STRUCTURE_SLOT_PITCH], Record->SlotPitch);
  }

  if (Length >= SLOT_STRUCTURE_LENGTH_3_5) {
    Buffer[SLOT_STRUCTURE_SLOT_HEIGHT] = SlotHeightNone;
  }

  //
  // The string set: the designation, its NUL, and the NUL that ends the set
  // (both zero already).
  //
  Text  = (CHAR8 *)&Buffer[Length];
  Text += WriteWord (Text, "Bay ");
  Text += WriteDecimal (Text, Record->BayId);
  Text += WriteWord (Text, " Slot ");
  Text += WriteDecimal (Text, Record->SlotID);
  return (UINTN)((UINT8 *)Text - Buffer) + 2;
}
