/** @file
  An E3.S bay on the QEMU board. The driver recognises an E3.S bay by the
  backplane CPLD's identify page, and QEMU has no CPLD, so every bay of a
  QEMU run is a U.2 bay. For the SMBIOS producer's E3.S structure, a board
  file names one bay whose slot records the stand-in turns into an E3.S
  bay's, as the driver fills them when the CPLD says E3: slot type 0xC6,
  slot length 3 (short) and a pitch of 23.52 mm.

  The stand-in wraps GetPcieSsdSlotInfoList only once the first publication
  has ended: its notification of gNvmeLegacyBaySlotDataAvailableGuid was
  registered before the producer's (this driver has no depex, the producer
  waits for the SMBIOS protocol), so it runs first, and the calls of the
  test's steps, before it, are the driver's alone.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "QemuPlatformDxe.h"

STATIC UINT8                              mE3sBay;
STATIC VOID                               *mE3sRegistration;
STATIC OSKAN_GET_PCIE_SSD_SLOT_INFO_LIST  mDriverGetSlotInfoList;

/**
  The driver's service 2, then each record of the board's E3.S bay as an
  E3.S bay's.
**/
STATIC
EFI_STATUS
EFIAPI
GetSlotInfoListWithE3sBay (
  OUT PCIE_SSD_SLOT_INFO  **SlotInfoList
  )
{
  EFI_STATUS          Status;
  PCIE_SSD_SLOT_INFO  *Record;

  Status = mDriverGetSlotInfoList (SlotInfoList);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  for (Record = *SlotInfoList; Record != NULL; Record = Record->Next) {
    if (Record->BayId == mE3sBay) {
      Record->SlotType   = SlotTypeEnterpriseandDatacenter3E3FormFactorSlot;
      Record->SlotLength = SlotLengthShort;
      Record->SlotPitch  = SMBIOS_SLOT_PITCH_E3_FORM_FACTOR;
    }
  }

  return Status;
}

/**
  The first publication has ended: wraps service 2 of the bay/slot protocol.
**/
STATIC
VOID
EFIAPI
WrapAfterPublication (
  IN EFI_EVENT  Event,
  IN VOID       *Context
  )
{
  OSKAN_SET_BAY_AND_SLOT_PROTOCOL  *BaySlot;

  gBS->CloseEvent (Event);
  if (EFI_ERROR (gBS->LocateProtocol (&gOskanSetBayAndSlotProtocolGuid, NULL, (VOID **)&BaySlot))) {
    return;
  }

  mDriverGetSlotInfoList          = BaySlot->GetPcieSsdSlotInfoList;
  BaySlot->GetPcieSsdSlotInfoList = GetSlotInfoListWithE3sBay;
  DEBUG ((DEBUG_INFO, "QemuPlatformDxe: bay %d reads as an E3.S bay from now on\n", mE3sBay));
}

EFI_STATUS
InitializeE3sBay (
  VOID
  )
{
  EFI_STATUS  Status;
  EFI_EVENT   Event;
  UINTN       Size;

  if (EFI_ERROR (ReadSmallBoardFile (BOARD_FILE_E3S_BAY, &mE3sBay, sizeof (mE3sBay), &Size)) ||
      (Size != sizeof (mE3sBay)))
  {
    return EFI_SUCCESS;
  }

  Status = gBS->CreateEvent (EVT_NOTIFY_SIGNAL, TPL_CALLBACK, WrapAfterPublication, NULL, &Event);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  Status = gBS->RegisterProtocolNotify (&gNvmeLegacyBaySlotDataAvailableGuid, Event, &mE3sRegistration);
  if (EFI_ERROR (Status)) {
    gBS->CloseEvent (Event);
  }

  return Status;
}
