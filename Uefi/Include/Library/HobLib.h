/** @file
  HobLib: the HOB list handed over by the platform, found in the system
  table's configuration table.
**/
#ifndef HOB_LIB_H_
#define HOB_LIB_H_

#include <Uefi.h>

VOID *
GetHobList (
  VOID
  );

EFI_STATUS
HobLibConstructor (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  );

#endif
