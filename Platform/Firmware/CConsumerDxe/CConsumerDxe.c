/** @file
  A C consumer of the bay/slot package: reports each drive port of the map
  through the library classes, reads the backplane CPLD and asks the BMC
  where the first drive sits.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Uefi.h>
#include <Library/CpldLib.h>
#include <Library/DebugLib.h>
#include <Library/IpmiStorageMappingLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/OskanNvmeLib.h>
#include <Library/PlatformSettingLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/OskanIpmiTransport.h>
#include <Protocol/OskanSetBayAndSlot.h>

//
// The CPLD register this driver reads first: the backplane directory's start.
//
#define CPLD_FIRST_REGISTER  0x0000

/**
  Reports one drive port: its capabilities, its bay and slot as the library
  finds them, and its slot record's type and length.

  @param[in] Entry  The drive port from the map.
**/
STATIC
VOID
ReportDrivePort (
  IN NVME_DRIVE_PORT_ENTRY  *Entry
  )
{
  UINT8               PcieCapOffset;
  UINT8               BayId;
  UINT8               SlotId;
  UINT8               SlotLength;
  PCIE_SSD_SLOT_INFO  Record;

  PcieCapOffset = FindPciCapability (Entry->PciIo, EFI_PCI_CAPABILITY_ID_PCIEXP);
  DEBUG ((
    DEBUG_INFO,
    "CConsumer: bus 0x%x vendor 0x%04x class 0x%02x PCIe cap 0x%x hot-plug %d\n",
    Entry->Bus,
    NvmePciIoRead16 (Entry->PciIo, PCI_VENDOR_ID_OFFSET),
    NvmePciIoRead8 (Entry->PciIo, PCI_CLASSCODE_OFFSET + 2),
    PcieCapOffset,
    IsPortHotPlugCapable (Entry->PciIo)
    ));

  BayId  = NVME_UNKNOWN_BAY;
  SlotId = NVME_UNKNOWN_SLOT;
  if (!EFI_ERROR (GetNVMeBaySlotFromBusNumber (Entry->Segment, Entry->Bus, &BayId, &SlotId))) {
    DEBUG ((DEBUG_INFO, "CConsumer: bay %d slot %d E3 %d\n", BayId, CustomizeSsdSlotId (SlotId), IsE3Backplane (BayId)));
  }

  if (!EFI_ERROR (GetBaySlotIdAndSlotLength (Entry->Segment, Entry->Bus, 0, &BayId, &SlotId, &SlotLength))) {
    ZeroMem (&Record, sizeof (Record));
    Record.SlotLength = SlotLength;
    if ((PcieCapOffset != 0) && !EFI_ERROR (GetSsdSlotType (Entry->PciIo, &Record, PcieCapOffset))) {
      DEBUG ((DEBUG_INFO, "CConsumer: slot type 0x%x length 0x%x\n", Record.SlotType, Record.SlotLength));
    }
  }

  //
  // 256 bytes, the size the bay/slot driver gives its ports.
  //
  SetPortMaxPayloadSize (Entry->PciIo, PCIE_MAX_PAYLOAD_SIZE_256B);
}

/**
  Reads the CPLD's backplane identities: its registers a byte, a run and a bit
  field at a time, then the bay-to-backplane table.
**/
STATIC
VOID
ReportBackplanes (
  VOID
  )
{
  UINT16  BpIdTable[NVME_BP_ID_TABLE_ENTRIES];
  UINT8   Bytes[2];
  UINT8   Low;

  if (!EFI_ERROR (CpldReadBytes (CPLD_FIRST_REGISTER, sizeof (Bytes), Bytes)) &&
      !EFI_ERROR (CpldReadByte (CPLD_FIRST_REGISTER, &Bytes[0])) &&
      !EFI_ERROR (CpldReadBits (CPLD_FIRST_REGISTER, 0, 4, &Low)))
  {
    DEBUG ((DEBUG_INFO, "CConsumer: CPLD 0x%02x 0x%02x, low nibble 0x%x\n", Bytes[0], Bytes[1], Low));
  }

  if (!EFI_ERROR (NVMeSledBackplaneNumber (BpIdTable, sizeof (BpIdTable))) &&
      !EFI_ERROR (NVMeBackplaneIdentify (BpIdTable, sizeof (BpIdTable))))
  {
    DEBUG ((DEBUG_INFO, "CConsumer: bay 0 backplane 0x%04x\n", BpIdTable[0]));
  }
}

/**
  Asks the BMC where the drive on Bus sits, and sends the map's first
  connector and bay messages as they stand.

  @param[in] Map  The bus-to-bay/slot map; it holds at least one drive port.
**/
STATIC
VOID
ReportBmcView (
  IN NVME_BUS_BAY_SLOT_MAP  *Map
  )
{
  EFI_STATUS                       Status;
  OSKAN_IPMI_TRANSPORT_PROTOCOL    *Transport;
  GET_SYSTEM_STORAGE_MAPPING_DATA  Get;
  SET_DRIVE_MAP_QUERY_DATA         Query;
  SET_DRIVE_SLOT_BUS_MAP_DATA      BusMap;
  IPMI_OEM_COMMAND_INFO            Info;
  UINT8                            *Request;
  UINT8                            *Response;

  Status = gBS->LocateProtocol (&gOskanIpmiTransportProtocolGuid, NULL, (VOID **)&Transport);
  if (EFI_ERROR (Status)) {
    return;
  }

  ZeroMem (&Get, sizeof (Get));
  Get.Busnum = Map->DrivePorts[0].Bus;
  if (!EFI_ERROR (IpmiCmdGetSystemStorageMapping (Transport, &Get, &Response))) {
    DEBUG ((
      DEBUG_INFO,
      "CConsumer: BMC has bus 0x%x at bay %d slot %d\n",
      Get.Busnum,
      Response[GET_SYSTEM_STORAGE_MAPPING_RESPONSE_BAY_OFFSET],
      Response[GET_SYSTEM_STORAGE_MAPPING_RESPONSE_SLOT_OFFSET]
      ));
    FreePool (Response);
  }

  ZeroMem (&Query, sizeof (Query));
  Query.PayloadSize           = SET_DRIVE_MAP_QUERY_LENGTH;
  Query.Drive[0].ValidEntry   = 1;
  Query.Drive[0].Busnum       = Map->DrivePorts[0].Bus;
  if (!EFI_ERROR (IpmiCmdSetDriveMappingQuery (Transport, &Query, &Response))) {
    FreePool (Response);
  }

  ZeroMem (&BusMap, sizeof (BusMap));
  BusMap.PayloadSize    = SET_DRIVE_SLOT_BUS_MAP_LENGTH;
  BusMap.Bay            = Map->DrivePorts[0].Bay;
  BusMap.Drive[0].Bus   = Map->DrivePorts[0].Bus;
  BusMap.Drive[0].Slot  = Map->DrivePorts[0].Slot;
  BusMap.Drive[0].Valid = 1;
  if (!EFI_ERROR (IpmiCmdSetDriveSlotBusMappingCommand (Transport, &BusMap, &Response))) {
    FreePool (Response);
  }

  //
  // The buffers a caller-built command would need, for the largest request.
  //
  Info.NetFn        = IPMI_NETFN_OEM_STORAGE;
  Info.Lun          = IPMI_OEM_STORAGE_LUN;
  Info.Command      = IPMI_CMD_OEM_STORAGE_MAPPING;
  Info.RequestSize  = SET_DRIVE_SLOT_BUS_MAP_REQUEST_SIZE;
  Info.ResponseSize = SET_DRIVE_SLOT_BUS_MAP_RESPONSE_SIZE;
  if (!EFI_ERROR (IpmiCmdAllocateBuffers (&Info, &Request, &Response))) {
    FreePool (Request);
    FreePool (Response);
  }
}

/**
  Locates the bay/slot protocol, has it build the map, and reports what the
  library classes find for it.

  @param[in] ImageHandle  The image handle of this driver.
  @param[in] SystemTable  The EFI system table.

  @retval EFI_SUCCESS  The report is done.
  @return              The status of LocateProtocol when the protocol is absent.
**/
EFI_STATUS
EFIAPI
CConsumerDxeEntryPoint (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  EFI_STATUS                       Status;
  OSKAN_SET_BAY_AND_SLOT_PROTOCOL  *BaySlot;
  NVME_BUS_BAY_SLOT_MAP            *Map;
  UINTN                            Index;

  Status = gBS->LocateProtocol (&gOskanSetBayAndSlotProtocolGuid, NULL, (VOID **)&BaySlot);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  DEBUG ((
    DEBUG_INFO,
    "CConsumer: bay/slot protocol revision %Lu, setting %d\n",
    BaySlot->Revision,
    IsSettingStringEqual (SSD_SLOT_ID_SETTING_NAME, SSD_SLOT_ID_SETTING_ENABLED, NULL)
    ));

  ReportBackplanes ();

  if (EFI_ERROR (BaySlot->PrepareNVMeBusToBaySlotMap ()) ||
      EFI_ERROR (BaySlot->GetNVMeBaySlotMap (&Map)) ||
      (Map->DrivePortCount == 0))
  {
    return EFI_SUCCESS;
  }

  for (Index = 0; Index < Map->DrivePortCount; Index++) {
    ReportDrivePort (&Map->DrivePorts[Index]);
  }

  ReportBmcView (Map);
  return EFI_SUCCESS;
}
