/** @file
  A reference SMBIOS producer for the bay/slot driver's slot records: when
  a publication of the bay/slot data has ended (the named event
  gNvmeLegacyBaySlotDataAvailableGuid), it calls GetPcieSsdSlotInfoList
  once, adds one System Slots (Type 9) structure per record with
  EFI_SMBIOS_PROTOCOL.Add, and frees the records. An integrator copies this
  module into a platform; SlotStructure.cpp turns a record into bytes.

  The structure follows the SMBIOS version that EFI_SMBIOS_PROTOCOL reports
  (its MajorVersion and MinorVersion): Length 0x11 up to 3.1, 0x13 at 3.2
  and 3.3, 0x17 at 3.4, 0x18 from 3.5 on (DMTF SMBIOS Reference
  Specification 7.10). The choices this producer makes:
  - Slot Designation (7.10.1) is string 1, "Bay B Slot S" with the record's
    bay and slot number in decimal: the pair the BMC's storage mapping and
    the chassis labels of a drive backplane use, so that a decoder's line
    names the bay an operator pulls the drive from.
  - Data Bus Width (7.10, offset 11h, 3.2) is the number of lanes that the
    record's Slot Data Bus Width names (x4 gives 4), 0 for a width without
    lanes: the field is the electrical width of the slot's own device.
  - Peer groups: none, Peer Grouping Count 0 (7.10.9). A drive bay is fed
    by one port of its own; peer groups describe further devices that
    share the slot's lanes, and a bay has none. With count 0 the 3.4
    fields start at 13h, not at the record's 18h.
  - Slot Information (7.10.10, 3.4) is the record's: the PCI Express
    generation of the port, its Max Link Speed code.
  - Slot Physical Width (7.10.11, 3.4) is the record's Slot Data Bus Width:
    a drive connector carries exactly the lanes of its port.
  - Slot Pitch (7.10.12, 3.4) is the record's: 2352 (23.52 mm) for an E3
    bay, otherwise 0, "not given".
  - Slot Height (7.10.13, 3.5) is 00h, "not applicable": the field is the
    height of an add-in card slot, and a drive bay takes no card.
  - The handle is left to EFI_SMBIOS_PROTOCOL.Add (SMBIOS_HANDLE_PI_RESERVED).

  The structures are added once per boot, at the first publication; a
  publication that ends at TPL_CALLBACK (as in a ReadyToBoot notification)
  has them added when that notification returns.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "SlotStructure.h"

extern "C" {
#include <Protocol/Smbios.h>
}

STATIC EFI_HANDLE  mImageHandle;
STATIC VOID        *mRegistration;

/**
  Adds one structure per record of GetPcieSsdSlotInfoList and frees the
  records; runs once.
**/
STATIC
VOID
EFIAPI
PublishSlotRecords (
  IN EFI_EVENT  Event,
  IN VOID       *Context
  )
{
  EFI_STATUS                       Status;
  EFI_SMBIOS_PROTOCOL              *Smbios;
  OSKAN_SET_BAY_AND_SLOT_PROTOCOL  *BaySlot;
  PCIE_SSD_SLOT_INFO               *List;
  PCIE_SSD_SLOT_INFO               *Record;
  EFI_SMBIOS_HANDLE                Handle;
  UINT8                            Structure[SLOT_STRUCTURE_MAX_SIZE];

  gBS->CloseEvent (Event);
  Status = gBS->LocateProtocol (&gEfiSmbiosProtocolGuid, NULL, (VOID **)&Smbios);
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "SmbiosSlotDxe: no SMBIOS protocol: %r\n", Status));
    return;
  }

  Status = gBS->LocateProtocol (&gOskanSetBayAndSlotProtocolGuid, NULL, (VOID **)&BaySlot);
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "SmbiosSlotDxe: no bay/slot protocol: %r\n", Status));
    return;
  }

  List   = NULL;
  Status = BaySlot->GetPcieSsdSlotInfoList (&List);
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "SmbiosSlotDxe: GetPcieSsdSlotInfoList: %r\n", Status));
    return;
  }

  while (List != NULL) {
    Record = List;
    List   = Record->Next;
    BuildSlotStructure (Record, Smbios->MajorVersion, Smbios->MinorVersion, Structure);
    Handle = SMBIOS_HANDLE_PI_RESERVED;
    Status = Smbios->Add (Smbios, mImageHandle, &Handle, (EFI_SMBIOS_TABLE_HEADER *)Structure);
    DEBUG ((
      DEBUG_INFO,
      "SmbiosSlotDxe: SMBIOS %d.%d Type 9 bay %d slot %d handle 0x%x: %r\n",
      Smbios->MajorVersion,
      Smbios->MinorVersion,
      Record->BayId,
      Record->SlotID,
      Handle,
      Status
      ));
    FreePool (Record);
  }
}

/**
  Entry point: waits for the first publication of the bay/slot data.

  @retval EFI_SUCCESS  The notification is registered.
  @retval others       CreateEvent's or RegisterProtocolNotify's failure.
**/
extern "C"
EFI_STATUS
EFIAPI
SmbiosSlotDxeEntryPoint (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  EFI_STATUS  Status;
  EFI_EVENT   Event;

  mImageHandle = ImageHandle;
  Status       = gBS->CreateEvent (EVT_NOTIFY_SIGNAL, TPL_CALLBACK, PublishSlotRecords, NULL, &Event);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  Status = gBS->RegisterProtocolNotify (&gNvmeLegacyBaySlotDataAvailableGuid, Event, &mRegistration);
  if (EFI_ERROR (Status)) {
    gBS->CloseEvent (Event);
  }

  return Status;
}
