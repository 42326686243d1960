/** @file
  DSF_PROTOCOL of the stand-in: a feature is set when its number is one of
  the bytes of the board's feature file.
**/
#include "QemuPlatformDxe.h"

STATIC UINT8  mSetFeatures[QEMU_MAX_TABLE_ROWS];
STATIC UINTN  mSetFeatureCount;

VOID
InitializeDsf (
  VOID
  )
{
  ReadBoardItem (QEMU_DSF_FEATURES_ITEM, mSetFeatures, sizeof (mSetFeatures), &mSetFeatureCount);
  DEBUG ((DEBUG_INFO, "QemuPlatformDxe: %d platform features set\n", mSetFeatureCount));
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
