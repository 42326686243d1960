/** @file
  Constructor of UefiBootServicesTableLib: keeps the image handle, the system
  table and the boot-services table of the running image.
**/
#include <Uefi.h>
#include <Library/DebugLib.h>
#include <Library/UefiBootServicesTableLib.h>

/**
  Stores ImageHandle, SystemTable and SystemTable->BootServices in
  gImageHandle, gST and gBS.

  @param[in] ImageHandle  The handle of this image.
  @param[in] SystemTable  The UEFI system table.

  @retval EFI_SUCCESS  Always; a NULL argument is an assertion.
**/
EFI_STATUS
UefiBootServicesTableLibConstructor (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  gImageHandle = ImageHandle;
  ASSERT (gImageHandle != NULL);

  gST = SystemTable;
  ASSERT (gST != NULL);

  gBS = (SystemTable != NULL) ? SystemTable->BootServices : NULL;
  ASSERT (gBS != NULL);

  return EFI_SUCCESS;
}
