/** @file
  Entry point of the bay/slot driver: publishes OSKAN_SET_BAY_AND_SLOT_PROTOCOL.
  Nothing else happens at load; all work starts when another driver calls a
  service.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "OskanSetBayAndSlotDxe.h"

/**
  Allocates the private record and installs the protocol on a new handle.

  @param[in] ImageHandle  The driver's image handle; the entry glue keeps it.
  @param[in] SystemTable  The EFI system table; the entry glue keeps it.

  @retval EFI_SUCCESS           The protocol is installed.
  @retval EFI_OUT_OF_RESOURCES  The private record could not be allocated.
  @retval EFI_DEVICE_ERROR      The installation failed; the record is freed.
**/
EFI_STATUS
EFIAPI
OskanSetBayAndSlotEntryPoint (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  EFI_STATUS                Status;
  SET_BAY_AND_SLOT_PRIVATE  *Private;

  DEBUG ((DEBUG_INFO, "OskanSetBayAndSlotDxe: Enter OskanSetBayAndSlotEntryPoint\n"));

  //
  // The handle is still NULL here, so the whole database is searched.
  //
  ASSERT_PROTOCOL_ALREADY_INSTALLED (NULL, &gOskanSetBayAndSlotProtocolGuid);

  Private = (SET_BAY_AND_SLOT_PRIVATE *)AllocatePool (sizeof (SET_BAY_AND_SLOT_PRIVATE));
  if (Private == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }

  Private->Signature                                    = SET_BAY_AND_SLOT_PRIVATE_SIGNATURE;
  Private->Handle                                       = NULL;
  Private->Protocol.Revision                            = OSKAN_SET_BAY_AND_SLOT_PROTOCOL_REVISION;
  Private->Protocol.SetPcieSsdBayAndSlotNumbersToBrovik = SetPcieSsdBayAndSlotNumbersToBrovik;
  Private->Protocol.GetPcieSsdSlotInfoList              = GetPcieSsdSlotInfoList;
  Private->Protocol.PrepareNVMeBusToBaySlotMap          = PrepareNVMeBusToBaySlotMap;
  Private->Protocol.GetNVMeBaySlotMap                   = GetNVMeBaySlotMap;
  Private->Protocol.ConfigureMaxPayloadSize             = ConfigureMaxPayloadSize;

  Status = gBS->InstallMultipleProtocolInterfaces (
                  &Private->Handle,
                  &gOskanSetBayAndSlotProtocolGuid,
                  &Private->Protocol,
                  NULL
                  );
  if (EFI_ERROR (Status)) {
    //
    // Callers only learn that the device could not be published.
    //
    FreePool (Private);
    return EFI_DEVICE_ERROR;
  }

  DEBUG ((DEBUG_INFO, "OskanSetBayAndSlotDxe: Exit OskanSetBayAndSlotEntryPoint\n"));
  return Status;
}
