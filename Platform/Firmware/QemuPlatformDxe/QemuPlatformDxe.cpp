/** @file
  Entry point of the stand-in platform driver: reads the board description
  and installs the platform protocols that the bay/slot driver consumes,
  each on a handle of its own, as separate platform drivers would.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "QemuPlatformDxe.h"

typedef struct {
  UINT8       Bit;
  EFI_GUID    *Guid;
  VOID        *Interface;
} STAND_IN_PROTOCOL;

/**
  Installs the protocols whose bits the board's protocol file sets (all
  five when it is absent).

  @retval EFI_SUCCESS  The protocols are installed.
  @retval others       Reading the board description or an installation failed.
**/
EFI_STATUS
EFIAPI
QemuPlatformDxeEntryPoint (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  STAND_IN_PROTOCOL  Protocols[] = {
    { BOARD_PROTOCOL_DPI_NVME,         &gDpiNvmeProtocolGuid,            &mQemuDpiNvme          },
    { BOARD_PROTOCOL_DPI_PCI2,         &gDpiPci2ProtocolGuid,            &mQemuDpiPci2          },
    { BOARD_PROTOCOL_IPMI_TRANSPORT,   &gOskanIpmiTransportProtocolGuid, &mQemuKcsIpmiTransport },
    { BOARD_PROTOCOL_DSF,              &gDsfProtocolGuid,                &mQemuDsf              },
    { BOARD_PROTOCOL_PLATFORM_SETTING, &gPlatformSettingProtocolGuid,    &mQemuPlatformSetting  },
  };
  EFI_STATUS         Status;
  UINT8              Installed;
  UINTN              DataSize;
  UINTN              Index;
  EFI_HANDLE         Handle;

  Status = InitializeDpiPci2 ();
  if (!EFI_ERROR (Status)) {
    Status = InitializeDpiNvme ();
  }

  if (!EFI_ERROR (Status)) {
    Status = InitializeDsf ();
  }

  if (!EFI_ERROR (Status)) {
    Status = InitializeE3sBay ();
  }

  if (EFI_ERROR (Status)) {
    return Status;
  }

  if (EFI_ERROR (ReadSmallBoardFile (BOARD_FILE_PROTOCOLS, &Installed, sizeof (Installed), &DataSize)) ||
      (DataSize != sizeof (Installed)))
  {
    Installed = BOARD_PROTOCOL_ALL;
  }

  for (Index = 0; Index < ARRAY_SIZE (Protocols); Index++) {
    if ((Installed & Protocols[Index].Bit) == 0) {
      continue;
    }

    Handle = NULL;
    Status = gBS->InstallProtocolInterface (&Handle, Protocols[Index].Guid, EFI_NATIVE_INTERFACE, Protocols[Index].Interface);
    if (EFI_ERROR (Status)) {
      return Status;
    }
  }

  DEBUG ((DEBUG_INFO, "QemuPlatformDxe: platform protocols 0x%x installed\n", Installed));
  return EFI_SUCCESS;
}
