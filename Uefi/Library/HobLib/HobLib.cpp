/** @file
  HobLib: finds the HOB list in the system table's configuration table and
  hands it out.
**/
#include <Uefi.h>
#include <Guid/HobList.h>
#include <Library/BaseMemoryLib.h>
#include <Library/HobLib.h>

STATIC VOID  *mHobList = NULL;

/**
  Looks up gEfiHobListGuid in SystemTable's configuration table and keeps the
  table it names.

  @param[in] ImageHandle  The handle of this image.
  @param[in] SystemTable  The UEFI system table.

  @retval EFI_SUCCESS    The HOB list was found and stored.
  @retval EFI_NOT_FOUND  The configuration table carries no HOB list (or
                         there is no system table); what GetHobList gives is
                         left unchanged.
**/
EFI_STATUS
HobLibConstructor (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  UINTN  Index;

  if ((SystemTable == NULL) || (SystemTable->ConfigurationTable == NULL)) {
    return EFI_NOT_FOUND;
  }

  for (Index = 0; Index < SystemTable->NumberOfTableEntries; Index++) {
    if (CompareGuid (&gEfiHobListGuid, &SystemTable->ConfigurationTable[Index].VendorGuid)) {
      mHobList = SystemTable->ConfigurationTable[Index].VendorTable;
      return EFI_SUCCESS;
    }
  }

  return EFI_NOT_FOUND;
}

/**
  The HOB list stored by HobLibConstructor.

  @return The start of the HOB list, or NULL when the constructor found none.
**/
VOID *
GetHobList (
  VOID
  )
{
  return mHobList;
}
