/** @file
  Storage of the image handle, system table and boot-services table.

  Kept apart from the constructor so that code which only reads the tables
  (pool, protocol calls) does not drag in the constructor's assertions.
**/
#include <Uefi.h>
#include <Library/UefiBootServicesTableLib.h>

EFI_HANDLE         gImageHandle = NULL;
EFI_SYSTEM_TABLE   *gST         = NULL;
EFI_BOOT_SERVICES  *gBS         = NULL;
