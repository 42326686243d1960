/** @file
  SMBIOS System Slots (Type 9) values that the PCIe SSD slot records carry and
  MdePkg's SmBios.h does not name: the 2.5" drive form factor slot length,
  the characteristic bits (SmBios.h has them only as bit fields), and the
  slot pitch of an E3 form factor slot.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef INDUSTRY_STANDARD_SMBIOS_SYSTEM_SLOT_H_
#define INDUSTRY_STANDARD_SMBIOS_SYSTEM_SLOT_H_

//
// Slot Length: 2.5" drive form factor (SMBIOS 3.4).
//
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
