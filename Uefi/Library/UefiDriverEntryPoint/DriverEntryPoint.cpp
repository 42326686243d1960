/** @file
  Entry glue of a DXE driver image: library constructors, the module's entry
  point, and the library destructors when the entry point fails.
**/
#include <Uefi.h>
#include <Library/UefiDriverEntryPoint.h>

/**
  The image entry point the firmware (or the host loader) calls.

  Runs the module's library constructors, then its entry point. A failing
  entry point means the image is unloaded, so the library destructors run to
  undo what the constructors set up.

  @param[in] ImageHandle  The handle of this image.
  @param[in] SystemTable  The UEFI system table.

  @retval EFI_SUCCESS  The module's entry point succeeded.
  @retval others       The module's entry point failed with this status.
**/
extern "C"
EFI_STATUS
EFIAPI
_ModuleEntryPoint (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  EFI_STATUS  Status;

  ProcessLibraryConstructorList (ImageHandle, SystemTable);

  Status = ProcessModuleEntryPointList (ImageHandle, SystemTable);
  if (EFI_ERROR (Status)) {
    ProcessLibraryDestructorList (ImageHandle, SystemTable);
  }

  return Status;
}
