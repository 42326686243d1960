/** @file
  Constructor and destructor lists shared by the platform-side images (the
  stand-in platform driver and the test application): both link the same
  library classes. Each image supplies its own ProcessModuleEntryPointList.
**/
#include <Uefi.h>
#include <Library/SerialPortLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiDriverEntryPoint.h>
#include <Library/UefiRuntimeServicesTableLib.h>

/**
  Runs the constructors of the serial port and the two table libraries.
**/
VOID
ProcessLibraryConstructorList (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  SerialPortInitialize ();
  UefiBootServicesTableLibConstructor (ImageHandle, SystemTable);
  UefiRuntimeServicesTableLibConstructor (ImageHandle, SystemTable);
}

/**
  None of the linked libraries keeps anything that a failed entry must undo.
**/
VOID
ProcessLibraryDestructorList (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
}
