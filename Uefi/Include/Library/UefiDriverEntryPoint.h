/** @file
  UefiDriverEntryPoint: the image entry glue. The module supplies the three
  lists (its constructors, its entry point, its destructors).
**/
#ifndef UEFI_DRIVER_ENTRY_POINT_H_
#define UEFI_DRIVER_ENTRY_POINT_H_

#include <Uefi.h>

/**
  The image entry: runs the library constructors, then the module's entry
  point, then (only if that failed) the library destructors.
**/
extern "C"
EFI_STATUS
EFIAPI
_ModuleEntryPoint (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  );

VOID
ProcessLibraryConstructorList (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  );

EFI_STATUS
ProcessModuleEntryPointList (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  );

VOID
ProcessLibraryDestructorList (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  );

#endif
