/** @file
  The legacy path's connector walk: per drive connector, tell the BMC the
  drive buses with Set Drive Map Query (0x35), ask it the bay and slot of each
  bus with Get System Storage Mapping (0x37), and write the answers into the
  Physical Slot Numbers of the drives' ports.

  One 0x35 message names at most MAX_DSP_PER_CONNECTOR drives, so a connector
  with more valid entries is handled in groups, each a whole Set, Get and
  override cycle: every Get then follows the Set that named its bus.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "OskanSetBayAndSlotDxe.h"

#include <Library/IpmiStorageMappingLib.h>
#include <Library/PlatformSettingLib.h>

static_assert (MAX_DSP_PER_CONNECTOR_GROUP == MAX_DSP_PER_CONNECTOR, "a working record fills one 0x35 message");

//
// The messages carry 7 bits of the connector number and 1 bit of its type.
//
#define CONNECTOR_NUM_MASK   0x7F
#define CONNECTOR_TYPE_MASK  0x01

/**
  TRUE when Group can be worked on: present, and no more records counted than
  it holds.

  @param[in] Group  The working record of one connector, or NULL.

  @retval TRUE   Group is present and counts no more than it holds.
  @retval FALSE  Otherwise.
**/
STATIC
BOOLEAN
IsGroupUsable (
  IN CONST CONNECTOR_DSP_LIST  *Group
  )
{
  return (BOOLEAN)((Group != NULL) && (Group->DspCount <= MAX_DSP_PER_CONNECTOR_GROUP));
}

/**
  Tells the BMC the drive buses of one group with Set Drive Map Query (0x35).
  Records whose ValidEntry is 0 are skipped; the filled elements come first.

  @param Group      The working record of one connector.
  @param Transport  The IPMI transport.

  @retval EFI_INVALID_PARAMETER  Group is NULL or counts more than
                                 MAX_DSP_PER_CONNECTOR records; nothing sent.
  @return                        Otherwise the status of the 0x35 exchange.
**/
EFI_STATUS
SetBayAndSlotToBrovik (
  IN CONNECTOR_DSP_LIST             *Group,
  IN OSKAN_IPMI_TRANSPORT_PROTOCOL  *Transport
  )
{
  EFI_STATUS                Status;
  SET_DRIVE_MAP_QUERY_DATA  Payload;
  UINTN                     Index;
  UINTN                     Skipped;
  UINT8                     *Response;

  if (!IsGroupUsable (Group)) {
    return EFI_INVALID_PARAMETER;
  }

  DEBUG ((DEBUG_INFO, "Enter SetBayAndSlotToBrovik\n"));

  //
  // Zeroing first leaves the unused elements and the reserved bytes at 0.
  //
  ZeroMem (&Payload, sizeof (Payload));
  Payload.PayloadSize   = SET_DRIVE_MAP_QUERY_LENGTH;
  Payload.ConnectorNum  = Group->ConnectorNum;
  Payload.ConnectorType = Group->ConnectorType;

  Skipped = 0;
  for (Index = 0; Index < Group->DspCount; Index++) {
    if (Group->Dsp[Index].ValidEntry == 0) {
      DEBUG ((DEBUG_INFO, "Skip the invalid entries\n"));
      Skipped++;
      continue;
    }

    Payload.Drive[Index - Skipped].ValidEntry = Group->Dsp[Index].ValidEntry;
    Payload.Drive[Index - Skipped].Busnum     = Group->Dsp[Index].Busnum;
    DEBUG ((DEBUG_INFO, "SetBayAndSlotToBrovik: Bus %d, DspSlotNum %d\n", Group->Dsp[Index].Busnum, Group->Dsp[Index].DspSlotNum));
  }

  DEBUG ((DEBUG_INFO, "Index = %d \n", (UINT32)(Group->DspCount - Skipped)));
  DEBUG ((DEBUG_INFO, "SkipEntryCount = %d \n", (UINT32)Skipped));

  Response = NULL;
  Status   = IpmiCmdSetDriveMappingQuery (Transport, &Payload, &Response);
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_INFO, "SetBayAndSlotToBrovik: IpmiCmdSetDriveMappingQuery Failed with Status %r\n", Status));
  }

  if (Response != NULL) {
    FreePool (Response);
  }

  DEBUG ((DEBUG_INFO, " Exit SetBayAndSlotToBrovik\n"));
  return Status;
}

/**
  Asks the BMC the bay and slot of every record's bus with Get System Storage
  Mapping (0x37) and stores the answers in the records. A failed exchange
  does not stop the others; its record takes what the response buffer holds
  (zeros when the transport wrote nothing). While "ESISSDSettingCust1" is
  "Enabled", each slot number passes through CustomizeSsdSlotId.

  @param Group      The working record of one connector.
  @param Transport  The IPMI transport.

  @retval EFI_SUCCESS            DspCount is 0, or the last exchange succeeded.
  @retval EFI_INVALID_PARAMETER  Group is NULL or counts more than
                                 MAX_DSP_PER_CONNECTOR records; nothing sent.
  @return                        Otherwise the status of the last 0x37 exchange.
**/
EFI_STATUS
GetBayAndSlotIdFromBrovik (
  IN CONNECTOR_DSP_LIST             *Group,
  IN OSKAN_IPMI_TRANSPORT_PROTOCOL  *Transport
  )
{
  EFI_STATUS                       Status;
  GET_SYSTEM_STORAGE_MAPPING_DATA  Payload;
  CONNECTOR_DSP_ENTRY              *Record;
  UINTN                            Index;
  UINT8                            *Response;

  if (!IsGroupUsable (Group)) {
    return EFI_INVALID_PARAMETER;
  }

  Status = EFI_SUCCESS;
  for (Index = 0; Index < Group->DspCount; Index++) {
    Record           = &Group->Dsp[Index];
    Payload.Busnum   = Record->Busnum;
    Payload.Reserved = 0;

    Response = NULL;
    Status   = IpmiCmdGetSystemStorageMapping (Transport, &Payload, &Response);
    if (EFI_ERROR (Status)) {
      DEBUG ((DEBUG_INFO, "GetBayAndSlotIdFromBrovik: IpmiCmdGetSystemStorageMapping Failed with Status %r\n", Status));
    }

    if (Response == NULL) {
      continue;
    }

    DEBUG ((
      DEBUG_INFO,
      "GetBayAndSlotIdFromBrovik: BayID = %d, SlotID = %d\n",
      Response[GET_SYSTEM_STORAGE_MAPPING_RESPONSE_BAY_OFFSET],
      Response[GET_SYSTEM_STORAGE_MAPPING_RESPONSE_SLOT_OFFSET]
      ));
    Record->BayId  = Response[GET_SYSTEM_STORAGE_MAPPING_RESPONSE_BAY_OFFSET];
    Record->SlotId = Response[GET_SYSTEM_STORAGE_MAPPING_RESPONSE_SLOT_OFFSET];

    if (IsSettingStringEqual (SSD_SLOT_ID_SETTING_NAME, SSD_SLOT_ID_SETTING_ENABLED, NULL)) {
      Record->SlotId = CustomizeSsdSlotId (Record->SlotId);
    }

    FreePool (Response);
  }

  return Status;
}

/**
  Writes every record's bay and slot, as the BMC answered them, into the
  Physical Slot Number of the record's port.

  @param Group  The working record of one connector; NULL, or one counting
                more than MAX_DSP_PER_CONNECTOR records, does nothing.
**/
VOID
OverridePhysicalSlotId (
  IN CONNECTOR_DSP_LIST  *Group
  )
{
  UINTN  Index;

  if (!IsGroupUsable (Group)) {
    return;
  }

  DEBUG ((DEBUG_INFO, "Enter OverridePhysicalSlotId\n"));

  for (Index = 0; Index < Group->DspCount; Index++) {
    UpdatePhysicalSlotNumber (Group->Dsp[Index].PciIo, Group->Dsp[Index].BayId, Group->Dsp[Index].SlotId);
  }
}

/**
  One Set, Get and override cycle for the DspCount records gathered in Group
  from Connector.

  @param Group         The working record; its Dsp records are filled.
  @param DspCount      How many are filled, 1 to MAX_DSP_PER_CONNECTOR.
  @param Connector     The connector they belong to.
  @param RunningIndex  The running entry index at this moment (for the log).
  @param Transport     The IPMI transport.

  @return  The status of the Get step.
**/
STATIC
EFI_STATUS
RunConnectorCycle (
  IN CONNECTOR_DSP_LIST             *Group,
  IN UINTN                          DspCount,
  IN CONST ACTIVE_NVME_CONNECTOR    *Connector,
  IN UINTN                          RunningIndex,
  IN OSKAN_IPMI_TRANSPORT_PROTOCOL  *Transport
  )
{
  EFI_STATUS  Status;

  Group->ConnectorNum  = Connector->ConnectorNum & CONNECTOR_NUM_MASK;
  Group->ConnectorType = Connector->ConnectorType & CONNECTOR_TYPE_MASK;
  Group->DspCount      = (UINT8)DspCount;

  DEBUG ((DEBUG_INFO, "DspCount = %d \n", (UINT32)DspCount));
  DEBUG ((DEBUG_INFO, "BusCount = %d \n", (UINT32)RunningIndex));
  DEBUG ((DEBUG_INFO, "ConnectorNum = %d \n", Connector->ConnectorNum));
  DEBUG ((DEBUG_INFO, "ConnectorType = %d \n", Connector->ConnectorType));

  Status = SetBayAndSlotToBrovik (Group, Transport);
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "SetPcieSsdBayAndSlotNumbersToBrovik: IpmiCmdSetDriveMappingQuery returned error with Status = %r\n", Status));
  }

  //
  // The BMC is asked even when it was not told: it may know the buses already.
  //
  Status = GetBayAndSlotIdFromBrovik (Group, Transport);
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "SetPcieSsdBayAndSlotNumbersToBrovik: IpmiCmdGetDriveMappingQuery returned error with Status = %r\n", Status));
  }

  OverridePhysicalSlotId (Group);
  return Status;
}

/**
  Walks the list connector by connector. The valid entries of a connector are
  gathered into the working record and handled in cycles of at most
  MAX_DSP_PER_CONNECTOR drives; a connector without valid entries sends
  nothing. The walk reads no entry beyond the list's DriveCount.

  @param List       The active drive list; only read.
  @param Transport  The IPMI transport.

  @retval EFI_SUCCESS            No connector had a valid entry, or the last
                                 Get step succeeded.
  @retval EFI_INVALID_PARAMETER  List, its Connectors or its Entries is NULL;
                                 nothing is read or sent.
  @return                        Otherwise the status of the last Get step.
**/
EFI_STATUS
SetPcieSsdBayAndSlotNumbersToBrovikHelper (
  IN ACTIVE_NVME_LIST               *List,
  IN OSKAN_IPMI_TRANSPORT_PROTOCOL  *Transport
  )
{
  EFI_STATUS                   Status;
  CONNECTOR_DSP_LIST           Group;
  CONST ACTIVE_NVME_CONNECTOR  *Connector;
  CONST ACTIVE_NVME_ENTRY      *Entry;
  CONNECTOR_DSP_ENTRY          *Record;
  UINTN                        ConnectorIndex;
  UINTN                        EntryInConnector;
  UINTN                        RunningIndex;
  UINTN                        Filled;
  BOOLEAN                      EntriesExhausted;

  if ((List == NULL) || (List->Connectors == NULL) || (List->Entries == NULL)) {
    DEBUG ((DEBUG_ERROR, "SetPcieSsdBayAndSlotNumbersToBrovikHelper: drive list without connectors or entries\n"));
    return EFI_INVALID_PARAMETER;
  }

  Status           = EFI_SUCCESS;
  RunningIndex     = 0;
  EntriesExhausted = FALSE;
  for (ConnectorIndex = 0; (ConnectorIndex < List->ConnectorCount) && !EntriesExhausted; ConnectorIndex++) {
    Connector = &List->Connectors[ConnectorIndex];
    DEBUG ((DEBUG_INFO, "EntriesPerConnector = %d \n", Connector->EntriesPerConnector));
    DEBUG ((DEBUG_INFO, "ConnectorCount = %d \n", List->ConnectorCount));

    ZeroMem (&Group, sizeof (Group));
    Filled = 0;
    for (EntryInConnector = 0; EntryInConnector < Connector->EntriesPerConnector; EntryInConnector++) {
      if (RunningIndex >= List->DriveCount) {
        DEBUG ((
          DEBUG_ERROR,
          "SetPcieSsdBayAndSlotNumbersToBrovikHelper: Connector %d claims more entries than the list's %d\n",
          Connector->ConnectorNum,
          List->DriveCount
          ));
        EntriesExhausted = TRUE;
        break;
      }

      Entry = &List->Entries[RunningIndex];
      DEBUG ((DEBUG_INFO, "ValidEntry status = %d \n", Entry->ValidEntry));
      DEBUG ((DEBUG_INFO, "Busnum = %d \n", Entry->Busnum));

      if (Entry->ValidEntry != 0) {
        if (Filled == MAX_DSP_PER_CONNECTOR_GROUP) {
          Status = RunConnectorCycle (&Group, Filled, Connector, RunningIndex, Transport);
          ZeroMem (&Group, sizeof (Group));
          Filled = 0;
        }

        Record             = &Group.Dsp[Filled];
        Record->PciIo      = Entry->PciIo;
        Record->ValidEntry = 1;
        Record->Busnum     = Entry->Busnum;
        Record->BayId      = 0;
        Record->SlotId     = 0;
        Record->DspSlotNum = (List->DspSlotNums != NULL) ? List->DspSlotNums[RunningIndex] : 0;
        Filled++;
      }

      RunningIndex++;
    }

    if (Filled == 0) {
      DEBUG ((DEBUG_INFO, "No DSP's for Connector %d \n", Connector->ConnectorNum));
      continue;
    }

    Status = RunConnectorCycle (&Group, Filled, Connector, RunningIndex, Transport);
  }

  return Status;
}
