/** @file
  The SMBIOS table as the firmware hands it to an operating system: the
  entry point found in the EFI configuration table and the structure table
  it points to, each on one "smbios" line, for bayslot-sim to turn into a
  file that dmidecode --from-dump reads.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "BaySlotTestDxe.h"

extern "C" {
#include <Guid/SmBios.h>
}

/**
  The configuration table entry of Guid, or NULL.
**/
STATIC
VOID *
FindConfigurationTable (
  IN CONST EFI_GUID  *Guid
  )
{
  UINTN  Index;

  for (Index = 0; Index < gST->NumberOfTableEntries; Index++) {
    if (CompareGuid (&gST->ConfigurationTable[Index].VendorGuid, Guid)) {
      return gST->ConfigurationTable[Index].VendorTable;
    }
  }

  return NULL;
}

VOID
PrintSmbiosTable (
  VOID
  )
{
  SMBIOS_TABLE_3_0_ENTRY_POINT  *Entry3;
  SMBIOS_TABLE_ENTRY_POINT      *Entry;

  //
  // The 64-bit entry point first, as an operating system that finds both
  // takes that one.
  //
  Entry3 = (SMBIOS_TABLE_3_0_ENTRY_POINT *)FindConfigurationTable (&gEfiSmbios3TableGuid);
  if (Entry3 != NULL) {
    PrintHexLine ("smbios entry", (CONST UINT8 *)Entry3, Entry3->EntryPointLength);
    PrintHexLine ("smbios table", (CONST UINT8 *)(UINTN)Entry3->TableAddress, Entry3->TableMaximumSize);
    return;
  }

  Entry = (SMBIOS_TABLE_ENTRY_POINT *)FindConfigurationTable (&gEfiSmbiosTableGuid);
  if (Entry == NULL) {
    DEBUG ((DEBUG_ERROR, "%a error no SMBIOS entry point\n", RESULT_TAG));
    return;
  }

  PrintHexLine ("smbios entry", (CONST UINT8 *)Entry, Entry->EntryPointLength);
  PrintHexLine ("smbios table", (CONST UINT8 *)(UINTN)Entry->TableAddress, Entry->TableLength);
}
