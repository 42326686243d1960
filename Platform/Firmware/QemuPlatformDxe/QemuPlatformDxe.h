/** @file
  Stand-in platform driver for the QEMU q35 board. A real board's platform
  drivers provide these protocols from their own data; this one takes the
  board description from QEMU's firmware configuration (fw_cfg) files that
  the run passes with -fw_cfg (../Common/BoardFiles.h), so that one firmware
  image serves every emulated board. It is dispatched from the firmware
  volume, before any caller of the bay/slot driver runs.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef QEMU_PLATFORM_DXE_H_
#define QEMU_PLATFORM_DXE_H_

#include "../Common/BoardFiles.h"

/**
  Reads the direct-connect and switch tables, with the device path of every
  direct-connect entry.

  @retval EFI_SUCCESS           Tables read (absent ones stay absent).
  @retval EFI_OUT_OF_RESOURCES  No pool for a table.
**/
EFI_STATUS
InitializeDpiPci2 (
  VOID
  );

/**
  Reads the pass-over count, the drive list and the swizzle of DPI NVMe.

  @retval EFI_SUCCESS           Read (absent ones make their member fail).
  @retval EFI_OUT_OF_RESOURCES  No pool for the drive list.
**/
EFI_STATUS
InitializeDpiNvme (
  VOID
  );

/**
  Reads the set feature numbers of DSF_PROTOCOL.

  @retval EFI_SUCCESS           Read (an absent file sets none).
  @retval EFI_OUT_OF_RESOURCES  No pool for them.
**/
EFI_STATUS
InitializeDsf (
  VOID
  );

/**
  Entry point: installs the platform protocols the board file names. The
  module's generated AutoGen.c calls it by its C name.
**/
extern "C"
/**
  With the board's E3.S bay file: after the first publication of the
  bay/slot data, the bay/slot protocol's slot records of that bay come out
  as an E3.S backplane's, for the SMBIOS producer that runs then.

  @retval EFI_SUCCESS  Registered, or the board names no such bay.
  @retval others       CreateEvent's or RegisterProtocolNotify's failure.
**/
EFI_STATUS
InitializeE3sBay (
  VOID
  );

EFI_STATUS
EFIAPI
QemuPlatformDxeEntryPoint (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  );

extern DPI_PCI2_PROTOCOL              mQemuDpiPci2;
extern DPI_NVME_PROTOCOL              mQemuDpiNvme;
extern DSF_PROTOCOL                   mQemuDsf;
extern OSKAN_IPMI_TRANSPORT_PROTOCOL  mQemuKcsIpmiTransport;
extern PLATFORM_SETTING_PROTOCOL      mQemuPlatformSetting;

#endif
