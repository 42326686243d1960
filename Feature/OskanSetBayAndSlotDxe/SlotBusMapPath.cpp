/** @file
  The slot-bus map path: tells the BMC the (bus, slot) pairs of every bay
  with Set Drive Slot Bus Map (0x54), and writes each drive port's bay and
  slot into its Physical Slot Number.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "OskanSetBayAndSlotDxe.h"

#include <Library/IpmiStorageMappingLib.h>

//
// The slot field of a 0x54 element is 7 bits wide.
//
#define SLOT_BUS_MAP_SLOT_MASK  0x7F

/**
  Sends the payload as it stands, with the elements after the first
  FilledCount cleared, and frees the response unread.

  @param Transport    The IPMI transport.
  @param Payload      The message; Bay and the first FilledCount elements are set.
  @param FilledCount  1 to MAX_DRIVES_PER_BAY_MESSAGE.

  @return  The status of the 0x54 exchange.
**/
STATIC
EFI_STATUS
SendBayMessage (
  IN OSKAN_IPMI_TRANSPORT_PROTOCOL  *Transport,
  IN SET_DRIVE_SLOT_BUS_MAP_DATA    *Payload,
  IN UINTN                          FilledCount
  )
{
  EFI_STATUS  Status;
  UINT8       *Response;

  DEBUG ((DEBUG_INFO, "Sending the IPMI command for bay = %d \n", Payload->Bay));

  ZeroMem (
    &Payload->Drive[FilledCount],
    (MAX_DRIVES_PER_BAY_MESSAGE - FilledCount) * sizeof (SET_DRIVE_SLOT_BUS_MAP_DRIVE)
    );
  ZeroMem (Payload->Reserved, sizeof (Payload->Reserved));

  Response = NULL;
  Status   = IpmiCmdSetDriveSlotBusMappingCommand (Transport, Payload, &Response);
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_INFO, "SendBaySlotDataToBrovik: IpmiCmdSetDriveSlotBusMappingCommand Failed with Status %r\n", Status));
  }

  if (Response != NULL) {
    FreePool (Response);
  }

  return Status;
}

/**
  Sends the map to the BMC: one 0x54 message per run of consecutive drive-port
  records of one bay, in map order, one element per record. A run longer than
  one message holds goes out as several messages of the same bay. A failed
  message does not stop the walk.

  @param Map        The bus-to-bay/slot map; only its drive ports are read.
  @param Transport  The IPMI transport.

  @retval EFI_SUCCESS            No message was sent, or the last one succeeded.
  @retval EFI_INVALID_PARAMETER  Map is NULL, or it counts drive ports without a table.
  @return                        Otherwise the status of the last message.
**/
EFI_STATUS
SendBaySlotDataToBrovik (
  IN NVME_BUS_BAY_SLOT_MAP          *Map,
  IN OSKAN_IPMI_TRANSPORT_PROTOCOL  *Transport
  )
{
  EFI_STATUS                   Status;
  SET_DRIVE_SLOT_BUS_MAP_DATA  Payload;
  NVME_DRIVE_PORT_ENTRY        *Record;
  UINTN                        Index;
  UINTN                        Element;
  BOOLEAN                      RunEnds;

  if ((Map == NULL) || ((Map->DrivePortCount > 0) && (Map->DrivePorts == NULL))) {
    return EFI_INVALID_PARAMETER;
  }

  DEBUG ((DEBUG_INFO, "Enter SendBaySlotDataToBrovik\n"));

  Status = EFI_SUCCESS;
  ZeroMem (&Payload, sizeof (Payload));
  Payload.PayloadSize = SET_DRIVE_SLOT_BUS_MAP_LENGTH;
  Element             = 0;

  for (Index = 0; Index < Map->DrivePortCount; Index++) {
    Record                       = &Map->DrivePorts[Index];
    Payload.Bay                  = Record->Bay;
    Payload.Drive[Element].Bus   = Record->Bus;
    Payload.Drive[Element].Slot  = Record->Slot & SLOT_BUS_MAP_SLOT_MASK;
    Payload.Drive[Element].Valid = 1;
    DEBUG ((DEBUG_INFO, "SendBaySlotDataToBrovik: Bay %d, BusNUm %d SlotNum %d\n", Record->Bay, Record->Bus, Record->Slot));

    RunEnds = (BOOLEAN)((Index + 1 == Map->DrivePortCount) ||
                        (Map->DrivePorts[Index + 1].Bay != Record->Bay));
    if (!RunEnds && (Element + 1 < MAX_DRIVES_PER_BAY_MESSAGE)) {
      Element++;
      continue;
    }

    //
    // The run ends here, or the message is full and the run goes on in the
    // next message under the same bay number.
    //
    Status  = SendBayMessage (Transport, &Payload, Element + 1);
    Element = 0;
  }

  DEBUG ((DEBUG_INFO, "Exit SendBaySlotDataToBrovik\n"));
  return Status;
}

/**
  Writes every drive port's bay and slot into its Physical Slot Number.
  Ports without PCI I/O, without a PCI Express capability or whose register
  cannot be read keep theirs; the others are still written.

  @param Map  The bus-to-bay/slot map; NULL, or one that counts drive ports
              without a table, does nothing.
**/
VOID
SetSlotNumUsingBaySlot (
  IN NVME_BUS_BAY_SLOT_MAP  *Map
  )
{
  UINTN  Index;

  if ((Map == NULL) || ((Map->DrivePortCount > 0) && (Map->DrivePorts == NULL))) {
    return;
  }

  DEBUG ((DEBUG_INFO, "Enter SetSlotNumUsingBaySlot\n"));

  for (Index = 0; Index < Map->DrivePortCount; Index++) {
    UpdatePhysicalSlotNumber (
      Map->DrivePorts[Index].PciIo,
      Map->DrivePorts[Index].Bay,
      Map->DrivePorts[Index].Slot
      );
  }
}
