/** @file
  UefiLib: the named-event signal, carried by a protocol install and removal.
**/
#include <Uefi.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>

/**
  Signals every driver that registered a protocol notification for Name:
  installs a NULL interface under Name on a new handle, which runs the
  notifications, and then removes it again.

  @param[in] Name  The GUID that names the event.

  @retval EFI_SUCCESS  The event was signalled and the handle removed.
  @retval others       The installation failed (nothing was removed), or the
                       removal failed.
**/
EFI_STATUS
EfiNamedEventSignal (
  IN CONST EFI_GUID  *Name
  )
{
  EFI_STATUS  Status;
  EFI_HANDLE  Handle;

  Handle = NULL;
  Status = gBS->InstallProtocolInterface (
                  &Handle,
                  (EFI_GUID *)Name,
                  EFI_NATIVE_INTERFACE,
                  NULL
                  );
  if (EFI_ERROR (Status)) {
    return Status;
  }

  return gBS->UninstallProtocolInterface (Handle, (EFI_GUID *)Name, NULL);
}
