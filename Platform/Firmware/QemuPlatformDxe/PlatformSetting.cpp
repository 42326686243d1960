/** @file
  PLATFORM_SETTING_PROTOCOL of the stand-in: a setting is the UEFI variable
  of the same name under the setting's namespace GUID.
**/
#include "QemuPlatformDxe.h"

#include <Library/MemoryAllocationLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

/**
  GetSettingValue: a pool copy of the setting's bytes, which the caller frees.

  @param This       The protocol.
  @param Namespace  Namespace GUID (the variable's vendor GUID).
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
  EFI_STATUS  Status;
  UINTN       DataSize;
  VOID        *Data;

  if ((Namespace == NULL) || (Name == NULL) || (Size == NULL) || (Value == NULL)) {
    return EFI_INVALID_PARAMETER;
  }

  DataSize = 0;
  Status   = gRT->GetVariable (Name, Namespace, NULL, &DataSize, NULL);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return EFI_ERROR (Status) ? Status : EFI_NOT_FOUND;
  }

  if (DataSize > MAX_UINT16) {
    return EFI_BAD_BUFFER_SIZE;
  }

  Data = AllocatePool (DataSize);
  if (Data == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }

  Status = gRT->GetVariable (Name, Namespace, NULL, &DataSize, Data);
  if (EFI_ERROR (Status)) {
    FreePool (Data);
    return Status;
  }

  *Size  = (UINT16)DataSize;
  *Value = Data;
  return EFI_SUCCESS;
}

PLATFORM_SETTING_PROTOCOL  mQemuPlatformSetting = {
  1,
  QemuGetSettingValue
};
