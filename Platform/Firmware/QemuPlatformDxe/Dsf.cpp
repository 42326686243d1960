/** @file
  DSF_PROTOCOL of the stand-in: a feature is set when its number is one of
  the UINT32 records of the board's feature file.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "QemuPlatformDxe.h"

STATIC UINT32  *mSetFeatures;
STATIC UINTN   mSetFeatureCount;

EFI_STATUS
InitializeDsf (
  VOID
  )
{
  EFI_STATUS  Status;
  UINTN       DataSize;

  Status = ReadBoardFile (BOARD_FILE_DSF_FEATURES, (VOID **)&mSetFeatures, &DataSize);
  if (Status == EFI_OUT_OF_RESOURCES) {
    return Status;
  }

  mSetFeatureCount = DataSize / sizeof (UINT32);
  DEBUG ((DEBUG_INFO, "QemuPlatformDxe: %d platform features set\n", mSetFeatureCount));
  return EFI_SUCCESS;
}

/**
  IsFeatureSet.

  @param Feature  Feature number.
  @retval TRUE    The feature file lists it.
**/
STATIC
BOOLEAN
EFIAPI
QemuIsFeatureSet (
  IN UINTN  Feature
  )
{
  UINTN  Index;

  for (Index = 0; Index < mSetFeatureCount; Index++) {
    if (mSetFeatures[Index] == Feature) {
      return TRUE;
    }
  }

  return FALSE;
}

DSF_PROTOCOL  mQemuDsf = {
  NULL,
  NULL,
  NULL,
  NULL,
  NULL,
  NULL,
  QemuIsFeatureSet
};
