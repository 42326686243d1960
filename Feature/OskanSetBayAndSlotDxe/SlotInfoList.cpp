/** @file
  GetPcieSsdSlotInfoList: one SMBIOS Type 9 based PCIE_SSD_SLOT_INFO record
  per PCIe port that feeds a hot-plug NVMe drive bay, linked in handle-buffer
  order and owned by the caller.

  Ports are qualified by the same helpers as the map builder's switch walk,
  so both agree on which ports are drive ports.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "OskanSetBayAndSlotDxe.h"

#include <Library/OskanNvmeLib.h>
#include <Library/PlatformSettingLib.h>

//
// What an absent function answers at register 0.
//
#define PCI_ABSENT_FUNCTION_ID  0xFFFFFFFFu

/**
  Releases every record of a list.

  @param[in] Head  The list's first record, or NULL.
**/
STATIC
VOID
FreeSlotInfoList (
  IN PCIE_SSD_SLOT_INFO  *Head
  )
{
  PCIE_SSD_SLOT_INFO  *Next;

  while (Head != NULL) {
    Next = Head->Next;
    FreePool (Head);
    Head = Next;
  }
}

/**
  Builds the record of one qualifying port.

  @param[in]  PciIo   The port.
  @param[in]  Facts   What qualification read of it.
  @param[out] Record  The new record, zero-filled apart from what is measured.

  @retval EFI_SUCCESS           *Record is a new record.
  @retval EFI_NOT_FOUND         A switch upstream port sits behind the port;
                                its downstream ports are handles of their own.
  @retval EFI_OUT_OF_RESOURCES  No record could be allocated.
**/
STATIC
EFI_STATUS
BuildSlotRecord (
  IN  EFI_PCI_IO_PROTOCOL     *PciIo,
  IN  CONST DRIVE_PORT_FACTS  *Facts,
  OUT PCIE_SSD_SLOT_INFO      **Record
  )
{
  PCIE_SSD_SLOT_INFO  *Slot;
  UINT8               SecondaryBus;
  UINT32              DeviceId;
  UINT8               BayId;
  UINT8               SlotId;
  UINT8               SlotLength;

  Slot = (PCIE_SSD_SLOT_INFO *)AllocateZeroPool (sizeof (PCIE_SSD_SLOT_INFO));
  if (Slot == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }

  Slot->SegmentGroupNum = (UINT8)Facts->Segment;
  GetSsdSlotType (PciIo, Slot, Facts->PcieCapOffset);

  SecondaryBus = 0;
  PciIo->Pci.Read (PciIo, EfiPciIoWidthUint8, PCI_BRIDGE_SECONDARY_BUS_REGISTER_OFFSET, 1, &SecondaryBus);

  DeviceId = PciSegmentRead32 (PCI_SEGMENT_LIB_ADDRESS (Facts->Segment, SecondaryBus, 0, 0, PCI_VENDOR_ID_OFFSET));
  if (IsUpstreamPortBehind (Facts->Segment, SecondaryBus)) {
    FreePool (Slot);
    return EFI_NOT_FOUND;
  }

  Slot->BusNum       = SecondaryBus;
  Slot->CurrentUsage = (DeviceId == PCI_ABSENT_FUNCTION_ID) ? SlotUsageAvailable : SlotUsageInUse;

  //
  // A bus the map does not know keeps these: an unknown position, length 1.
  //
  BayId      = NVME_UNKNOWN_BAY;
  SlotId     = NVME_UNKNOWN_SLOT;
  SlotLength = SlotLengthOther;
  GetBaySlotIdAndSlotLength ((UINT8)Facts->Segment, SecondaryBus, 0, &BayId, &SlotId, &SlotLength);
  if (IsSettingStringEqual (SSD_SLOT_ID_SETTING_NAME, SSD_SLOT_ID_SETTING_ENABLED, NULL)) {
    SlotId = CustomizeSsdSlotId (SlotId);
  }

  Slot->SlotID                = SlotId;
  Slot->BayId                 = BayId;
  Slot->SlotLength            = SlotLength;
  Slot->SlotCharacteristics1 |= SMBIOS_SLOT_CHARACTERISTICS1_PROVIDES_3_3_VOLTS;
  Slot->SlotCharacteristics2 |= SMBIOS_SLOT_CHARACTERISTICS2_HOT_PLUG;
  Slot->Next                  = NULL;

  *Record = Slot;
  return EFI_SUCCESS;
}

/**
  Service 2: builds one PCIE_SSD_SLOT_INFO record per hot-plug drive port (a
  root port off bus 0, or a switch downstream port of the platform's
  subsystem vendor), after passing over the first switch ports that the DPI
  port information names. The caller owns every record and frees each with
  FreePool.

  @param[out] SlotInfoList  Head of the list, NULL when no port qualified;
                            written only when the walk completes.

  @retval EFI_SUCCESS            The walk completed, and the last handle's PCI
                                 I/O was opened.
  @retval EFI_INVALID_PARAMETER  SlotInfoList is NULL.
  @retval EFI_NOT_FOUND          No PCI I/O handle, or no DPI NVMe protocol.
  @retval EFI_OUT_OF_RESOURCES   A record could not be allocated; the records
                                 built so far are released.
  @retval other                  The handle search failed (nothing written);
                                 or the walk completed and this is the status
                                 of the last handle's PCI I/O lookup.
**/
EFI_STATUS
EFIAPI
GetPcieSsdSlotInfoList (
  OUT PCIE_SSD_SLOT_INFO  **SlotInfoList
  )
{
  EFI_STATUS           Status;
  EFI_STATUS           LookupStatus;
  UINTN                HandleCount;
  EFI_HANDLE           *HandleBuffer;
  DPI_NVME_PROTOCOL    *DpiNvme;
  BOOLEAN              PassOverActive;
  UINT8                PassOverCount;
  UINT64               PassedOver;
  UINTN                Index;
  EFI_PCI_IO_PROTOCOL  *PciIo;
  DRIVE_PORT_FACTS     Facts;
  PCIE_SSD_SLOT_INFO   *Head;
  PCIE_SSD_SLOT_INFO   *Tail;
  PCIE_SSD_SLOT_INFO   *Record;

  if (SlotInfoList == NULL) {
    return EFI_INVALID_PARAMETER;
  }

  Status = LocatePciIoHandles (&HandleCount, &HandleBuffer);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  DpiNvme = NULL;
  Status  = gBS->LocateProtocol (&gDpiNvmeProtocolGuid, NULL, (VOID **)&DpiNvme);
  if (EFI_ERROR (Status) || (DpiNvme == NULL)) {
    DEBUG ((DEBUG_INFO, "Couldnt locate DPI NVMe \n"));
    FreePool (HandleBuffer);
    return EFI_NOT_FOUND;
  }

  PassOverCount  = 0;
  PassOverActive = GetSwitchPortsToPassOver (DpiNvme, &PassOverCount);
  PassedOver     = 0;
  Head           = NULL;
  Tail           = NULL;
  LookupStatus   = EFI_SUCCESS;

  for (Index = 0; Index < HandleCount; Index++) {
    PciIo        = NULL;
    LookupStatus = gBS->HandleProtocol (HandleBuffer[Index], &gEfiPciIoProtocolGuid, (VOID **)&PciIo);
    if (EFI_ERROR (LookupStatus) || (PciIo == NULL)) {
      continue;
    }

    if (!ReadDrivePortFacts (PciIo, &Facts)) {
      continue;
    }

    if (PassOverVendorPort (&Facts, PassOverActive, PassOverCount, &PassedOver)) {
      continue;
    }

    if (!IsDriveCandidatePort (&Facts)) {
      continue;
    }

    Record = NULL;
    Status = BuildSlotRecord (PciIo, &Facts, &Record);
    if (Status == EFI_OUT_OF_RESOURCES) {
      FreeSlotInfoList (Head);
      FreePool (HandleBuffer);
      return EFI_OUT_OF_RESOURCES;
    }

    if (EFI_ERROR (Status)) {
      continue;
    }

    if (Tail == NULL) {
      Head = Record;
    } else {
      Tail->Next = Record;
    }

    Tail = Record;
  }

  //
  // The list is handed out either way; the status tells how the lookup of
  // the last handle went (only a failing platform makes it fail).
  //
  FreePool (HandleBuffer);
  *SlotInfoList = Head;
  return LookupStatus;
}
