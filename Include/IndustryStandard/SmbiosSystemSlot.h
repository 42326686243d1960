/** @file
  SMBIOS System Slots (Type 9) values that the PCIe SSD slot records carry
  (SMBIOS reference specification: slot type, data bus width, current usage,
  slot length, characteristics).
**/
#ifndef INDUSTRY_STANDARD_SMBIOS_SYSTEM_SLOT_H_
#define INDUSTRY_STANDARD_SMBIOS_SYSTEM_SLOT_H_

#include <Base.h>

//
// Slot Type.
//
#define SMBIOS_SLOT_TYPE_PCIE_GEN2_SFF_8639  0x1F
#define SMBIOS_SLOT_TYPE_PCIE_GEN3_SFF_8639  0x20
#define SMBIOS_SLOT_TYPE_PCIE_GEN4_SFF_8639  0x24
#define SMBIOS_SLOT_TYPE_PCIE_GEN5_SFF_8639  0x25
#define SMBIOS_SLOT_TYPE_E3_FORM_FACTOR      0xC6

//
// Slot Data Bus Width.
//
#define SMBIOS_SLOT_DATA_BUS_WIDTH_UNKNOWN  0x02
#define SMBIOS_SLOT_DATA_BUS_WIDTH_1X       0x08
#define SMBIOS_SLOT_DATA_BUS_WIDTH_2X       0x09
#define SMBIOS_SLOT_DATA_BUS_WIDTH_4X       0x0A
#define SMBIOS_SLOT_DATA_BUS_WIDTH_8X       0x0B
#define SMBIOS_SLOT_DATA_BUS_WIDTH_12X      0x0C
#define SMBIOS_SLOT_DATA_BUS_WIDTH_16X      0x0D
#define SMBIOS_SLOT_DATA_BUS_WIDTH_32X      0x0E

//
// Current Usage.
//
#define SMBIOS_SLOT_USAGE_AVAILABLE  0x03
#define SMBIOS_SLOT_USAGE_IN_USE     0x04

//
// Slot Length.
//
#define SMBIOS_SLOT_LENGTH_OTHER               0x01
#define SMBIOS_SLOT_LENGTH_SHORT               0x03
#define SMBIOS_SLOT_LENGTH_2_5_DRIVE_FORM_FACTOR  0x05

//
// Slot Characteristics 1 and 2.
//
#define SMBIOS_SLOT_CHARACTERISTICS1_PROVIDES_3_3_VOLTS  BIT2
#define SMBIOS_SLOT_CHARACTERISTICS2_HOT_PLUG            BIT1

//
// Slot Pitch, in units of 0.01 mm.
//
#define SMBIOS_SLOT_PITCH_E3_FORM_FACTOR  2352

#endif
