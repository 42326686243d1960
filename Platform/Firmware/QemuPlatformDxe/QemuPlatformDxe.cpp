/** @file
  Entry point of the stand-in platform driver: reads the board description
  and installs the platform protocols that the bay/slot driver consumes.
**/
#include "QemuPlatformDxe.h"

/**
  Installs DPI_PCI2, DPI_NVME, OskanIpmiTransport, DSF and
  PLATFORM_SETTING on one new handle.

  @retval EFI_SUCCESS  The protocols are installed.
  @retval others       Reading the board description or the installation failed.
**/
EFI_STATUS
EFIAPI
QemuPlatformDxeEntryPoint (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  EFI_STATUS  Status;
  EFI_HANDLE  Handle;

  Status = InitializeDpiPci2 ();
  if (EFI_ERROR (Status)) {
    return Status;
  }

  InitializeDpiNvme ();
  InitializeDsf ();

  Handle = NULL;
  Status = gBS->InstallMultipleProtocolInterfaces (
                  &Handle,
                  &gDpiPci2ProtocolGuid,
                  &mQemuDpiPci2,
                  &gDpiNvmeProtocolGuid,
                  &mQemuDpiNvme,
                  &gOskanIpmiTransportProtocolGuid,
                  &mQemuKcsIpmiTransport,
                  &gDsfProtocolGuid,
                  &mQemuDsf,
                  &gPlatformSettingProtocolGuid,
                  &mQemuPlatformSetting,
                  NULL
                  );
  DEBUG ((DEBUG_INFO, "QemuPlatformDxe: platform protocols installed: %r\n", Status));
  return Status;
}
