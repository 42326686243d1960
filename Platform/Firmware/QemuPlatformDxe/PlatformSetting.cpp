/** @file
  PLATFORM_SETTING_PROTOCOL of the stand-in: a setting of the platform's
  settings namespace is the board file opt/oskan/setting/<its name>, whose
  bytes are the setting's value.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "QemuPlatformDxe.h"

/**
  Writes the fw_cfg name of setting Name into ItemName.

  @retval TRUE   Written.
  @retval FALSE  Name has a character outside printable ASCII or is too long
                 for a fw_cfg name, so no board file can hold it.
**/
STATIC
BOOLEAN
SettingItemName (
  IN  CONST CHAR16  *Name,
  OUT CHAR8         ItemName[BOARD_FILE_MAX_NAME]
  )
{
  UINTN  Length;
  UINTN  Index;

  Length = AsciiStrLen (BOARD_FILE_SETTING_PREFIX);
  CopyMem (ItemName, BOARD_FILE_SETTING_PREFIX, Length);
  for (Index = 0; Name[Index] != 0; Index++) {
    if ((Length + 1 >= BOARD_FILE_MAX_NAME) || (Name[Index] < L' ') || (Name[Index] > L'~')) {
      return FALSE;
    }

    ItemName[Length++] = (CHAR8)Name[Index];
  }

  ItemName[Length] = '\0';
  return TRUE;
}

/**
  GetSettingValue: a pool copy of the setting's bytes, which the caller frees.

  @param This       The protocol.
  @param Namespace  Namespace GUID; only the platform's settings namespace has settings.
  @param Name       Setting name.
  @param Size       Receives the value's size.
  @param Value      Receives the value.

  @retval EFI_SUCCESS            *Size and *Value written.
  @retval EFI_INVALID_PARAMETER  A pointer argument is NULL.
  @retval EFI_NOT_FOUND          No such setting.
  @retval EFI_BAD_BUFFER_SIZE    The value does not fit the 16-bit size.
  @retval EFI_OUT_OF_RESOURCES   No pool for the copy.
**/
STATIC
EFI_STATUS
EFIAPI
QemuGetSettingValue (
  IN  PLATFORM_SETTING_PROTOCOL  *This,
  IN  EFI_GUID                   *Namespace,
  IN  CHAR16                     *Name,
  OUT UINT16                     *Size,
  OUT VOID                       **Value
  )
{
  CHAR8       ItemName[BOARD_FILE_MAX_NAME];
  EFI_STATUS  Status;
  UINTN       DataSize;
  VOID        *Data;

  if ((Namespace == NULL) || (Name == NULL) || (Size == NULL) || (Value == NULL)) {
    return EFI_INVALID_PARAMETER;
  }

  if (!CompareGuid (Namespace, &gPlatformSettingNamespaceGuid) || !SettingItemName (Name, ItemName)) {
    return EFI_NOT_FOUND;
  }

  Status = ReadBoardFile (ItemName, &Data, &DataSize);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  if (DataSize > MAX_UINT16) {
    FreePool (Data);
    return EFI_BAD_BUFFER_SIZE;
  }

  *Size  = (UINT16)DataSize;
  *Value = Data;
  return EFI_SUCCESS;
}

PLATFORM_SETTING_PROTOCOL  mQemuPlatformSetting = {
  1,
  QemuGetSettingValue
};
