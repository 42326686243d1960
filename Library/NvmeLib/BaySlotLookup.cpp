/** @file
  Bay and slot of a drive from the bus-to-bay/slot map, and the SMBIOS slot
  length that follows from them. The map is reached only through the
  published protocol's GetNVMeBaySlotMap, as any other driver would reach it,
  so this code works linked into any image.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Library/OskanNvmeLib.h>

/**
  Gets the map through the published protocol.

  @param[out] Found  TRUE when the map was handed out.
  @param[out] Map    The map's address.

  @retval EFI_UNSUPPORTED  The protocol is not installed.
  @retval other            GetNVMeBaySlotMap's status.
**/
STATIC
EFI_STATUS
LocateNVMeBaySlotMap (
  OUT BOOLEAN                *Found,
  OUT NVME_BUS_BAY_SLOT_MAP  **Map
  )
{
  EFI_STATUS                       Status;
  OSKAN_SET_BAY_AND_SLOT_PROTOCOL  *BaySlot;

  *Found  = FALSE;
  BaySlot = NULL;
  Status  = gBS->LocateProtocol (&gOskanSetBayAndSlotProtocolGuid, NULL, (VOID **)&BaySlot);
  if (EFI_ERROR (Status) || (BaySlot == NULL)) {
    return EFI_UNSUPPORTED;
  }

  Status = BaySlot->GetNVMeBaySlotMap (Map);
  if (Status == EFI_SUCCESS) {
    *Found = TRUE;
  }

  return Status;
}

/**
  Looks (Segment, Bus) up in the drive ports of the bus-to-bay/slot map; the
  first matching record wins.

  @param[in]  Segment  Low 8 bits of the drive's PCI segment.
  @param[in]  Bus      The drive's bus (its port's secondary bus).
  @param[out] BayId    The record's bay.
  @param[out] SlotId   The record's slot.

  @retval EFI_SUCCESS            Found; *BayId and *SlotId written.
  @retval EFI_INVALID_PARAMETER  An output is NULL, the map is unavailable, or
                                 the pair is not in it; outputs untouched.
**/
EFI_STATUS
GetNVMeBaySlotFromBusNumber (
  IN  UINT8  Segment,
  IN  UINT8  Bus,
  OUT UINT8  *BayId,
  OUT UINT8  *SlotId
  )
{
  EFI_STATUS             Status;
  BOOLEAN                Found;
  NVME_BUS_BAY_SLOT_MAP  *Map;
  NVME_DRIVE_PORT_ENTRY  *Record;
  UINTN                  Index;

  DEBUG ((DEBUG_INFO, "--OskanNvmeLib GetNVMeBaySlotFromBusNumber Entry--\n"));

  if ((BayId == NULL) || (SlotId == NULL)) {
    return EFI_INVALID_PARAMETER;
  }

  Map    = NULL;
  Status = LocateNVMeBaySlotMap (&Found, &Map);
  if ((Status != EFI_SUCCESS) || (Map == NULL) || (Map->DrivePorts == NULL)) {
    return EFI_INVALID_PARAMETER;
  }

  DEBUG ((DEBUG_INFO, "Received Active NVMe Mapping List\n"));

  for (Index = 0; Index < Map->DrivePortCount; Index++) {
    Record = &Map->DrivePorts[Index];
    DEBUG ((DEBUG_INFO, "Bus:%d Bay:%d Slot:%d\n", Record->Bus, Record->Bay, Record->Slot));
    if ((Record->Segment == Segment) && (Record->Bus == Bus)) {
      *BayId  = Record->Bay;
      *SlotId = Record->Slot;
      return EFI_SUCCESS;
    }
  }

  return EFI_INVALID_PARAMETER;
}

/**
  Bay, slot and SMBIOS slot length of the drive on (Segment, Bus). When the
  pair is not in the map, *BayId and *SlotId keep the caller's values and are
  classified as they stand: bay 0xFE with slot 0xFE is unknown (length 1).

  @param[in]     Segment     Low 8 bits of the drive's PCI segment.
  @param[in]     Bus         The drive's bus.
  @param[in]     Reserved    Not used; callers pass 0.
  @param[in,out] BayId       The bay, when found.
  @param[in,out] SlotId      The slot, when found.
  @param[out]    SlotLength  1 (other) for an unknown position, 3 (short) for
                             an E3.S bay, else 5 (2.5-inch drive form factor).

  @retval EFI_INVALID_PARAMETER  An output is NULL.
  @retval EFI_SUCCESS            Otherwise, found or not.
**/
EFI_STATUS
GetBaySlotIdAndSlotLength (
  IN  UINT8  Segment,
  IN  UINT8  Bus,
  IN  UINT8  Reserved,
  OUT UINT8  *BayId,
  OUT UINT8  *SlotId,
  OUT UINT8  *SlotLength
  )
{
  DEBUG ((DEBUG_INFO, "Enter GetBaySlotIdAndSlotLength\n"));

  if ((BayId == NULL) || (SlotId == NULL) || (SlotLength == NULL)) {
    return EFI_INVALID_PARAMETER;
  }

  GetNVMeBaySlotFromBusNumber (Segment, Bus, BayId, SlotId);

  if ((*BayId == NVME_UNKNOWN_BAY) && (*SlotId == NVME_UNKNOWN_SLOT)) {
    *SlotLength = SlotLengthOther;
  } else if ((*BayId < NVME_BP_ID_TABLE_ENTRIES) && IsE3Backplane (*BayId)) {
    *SlotLength = SlotLengthShort;
  } else {
    *SlotLength = SMBIOS_SLOT_LENGTH_2_5_DRIVE_FORM_FACTOR;
  }

  DEBUG ((DEBUG_INFO, "Exit GetBaySlotIdAndSlotLength\n"));
  return EFI_SUCCESS;
}
