/** @file
  Tells whether the backplane that serves a drive bay is an E3.S backplane,
  from the BP IDs in the CPLD's backplane directory.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Library/OskanNvmeLib.h>

#define E3S_BACKPLANE_ID_COUNT  21

//
// A count, then the BP IDs of the E3.S backplanes. 0x1A5 is listed twice;
// the lookup takes the first match, so the repeat is harmless.
//
typedef struct {
  UINT16    Count;
  UINT16    BpId[E3S_BACKPLANE_ID_COUNT];
} E3S_BACKPLANE_ID_LIST;

static_assert (sizeof (E3S_BACKPLANE_ID_LIST) == sizeof (UINT16) * (1 + E3S_BACKPLANE_ID_COUNT), "E3S_BACKPLANE_ID_LIST layout");

STATIC CONST E3S_BACKPLANE_ID_LIST  mE3sBackplaneIdList = {
  E3S_BACKPLANE_ID_COUNT,
  {
    0x026, 0x046, 0x066, 0x1C5, 0x1A5, 0x165, 0x325,
    0x2E5, 0x185, 0x1A5, 0x3E6, 0x027, 0x1E7, 0x207,
    0x227, 0x247, 0x267, 0x2C7, 0x327, 0x367, 0x3A7
  }
};

/**
  TRUE when the backplane serving BayId is an E3.S backplane. The CPLD's
  directory is read afresh on every call.

  @param[in] BayId  Drive bay, 0 to 7; any higher bay is never E3.S.

  @retval TRUE   The bay's BP ID is in the E3.S list.
  @retval FALSE  It is not, or no payload names the bay (BP ID 0).
**/
BOOLEAN
IsE3Backplane (
  IN UINT8  BayId
  )
{
  EFI_STATUS  Status;
  UINT16      BpIdTable[NVME_BP_ID_TABLE_ENTRIES];
  UINTN       Index;

  if (BayId >= NVME_BP_ID_TABLE_ENTRIES) {
    return FALSE;
  }

  ZeroMem (BpIdTable, sizeof (BpIdTable));
  Status = NVMeBackplaneIdentify (BpIdTable, sizeof (BpIdTable));
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_INFO, "%a: Error with NVMeBackplaneIdentify  .\n", "IsE3Backplane"));
  }

  DEBUG ((DEBUG_INFO, "IsE3Backplane: Drive BP ID = %x , BayID = %d\n", BpIdTable[BayId], BayId));

  for (Index = 0; Index < mE3sBackplaneIdList.Count; Index++) {
    if (BpIdTable[BayId] == mE3sBackplaneIdList.BpId[Index]) {
      DEBUG ((DEBUG_INFO, "E3.S\n"));
      return TRUE;
    }
  }

  DEBUG ((DEBUG_INFO, "not E3.S\n"));
  return FALSE;
}
