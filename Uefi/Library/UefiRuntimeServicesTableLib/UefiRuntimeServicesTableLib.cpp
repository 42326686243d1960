/** @file
  UefiRuntimeServicesTableLib: the runtime-services table of the running image.
**/
#include <Uefi.h>
#include <Library/DebugLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

EFI_RUNTIME_SERVICES  *gRT = NULL;

/**
  Stores SystemTable->RuntimeServices in gRT.

  @param[in] ImageHandle  The handle of this image.
  @param[in] SystemTable  The UEFI system table.

  @retval EFI_SUCCESS  Always; a NULL table is an assertion.
**/
EFI_STATUS
UefiRuntimeServicesTableLibConstructor (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  ASSERT (SystemTable != NULL);

  gRT = (SystemTable != NULL) ? SystemTable->RuntimeServices : NULL;
  ASSERT (gRT != NULL);

  return EFI_SUCCESS;
}
