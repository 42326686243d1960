/** @file
  The SMBIOS version of a QEMU board run. OVMF's SmbiosDxe takes its version
  from PcdSmbiosVersion, which OVMF's DetectSmbiosVersionLib sets from
  QEMU's entry point (2.8, or 3.0 with smbios-entry-point-type=64) unless
  PcdQemuSmbiosValidated says another module has set it. A board whose
  files name a version gets that one: this module is dispatched just before
  SmbiosDxe (its depex) and sets the three PCDs as that library would.
  QEMU's own structures are still installed, since they are valid at any
  later version.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "../Common/BoardFiles.h"

//
// The board file: the major version, then the minor version.
//
typedef struct {
  UINT8    Major;
  UINT8    Minor;
} BOARD_SMBIOS_VERSION;

extern "C"
EFI_STATUS
EFIAPI
QemuSmbiosVersionDxeEntryPoint (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  BOARD_SMBIOS_VERSION  Version;
  UINTN                 Size;

  if (EFI_ERROR (ReadSmallBoardFile (BOARD_FILE_SMBIOS_VERSION, &Version, sizeof (Version), &Size)) ||
      (Size != sizeof (Version)))
  {
    return EFI_SUCCESS;
  }

  DEBUG ((DEBUG_INFO, "QemuSmbiosVersionDxe: SMBIOS %d.%d from the board\n", Version.Major, Version.Minor));
  if (EFI_ERROR (PcdSet16S (PcdSmbiosVersion, (UINT16)((Version.Major << 8) | Version.Minor))) ||
      EFI_ERROR (PcdSet8S (PcdSmbiosDocRev, 0)) ||
      EFI_ERROR (PcdSetBoolS (PcdQemuSmbiosValidated, TRUE)))
  {
    DEBUG ((DEBUG_ERROR, "QemuSmbiosVersionDxe: the SMBIOS PCDs cannot be set\n"));
  }

  return EFI_SUCCESS;
}
