/** @file
  SetPcieSsdBayAndSlotNumbersToBrovik: tells the BMC where the NVMe drives
  sit, between an unlock and a relock of the switch upstream ports, and then
  announces that the data is available.

  The BMC is reached one of three ways: the slot-bus map message when the map
  is there and the backplane supports it, the legacy connector messages on a
  list made from the map when it does not, and the legacy messages on the
  platform's own drive list when there is no map.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "OskanSetBayAndSlotDxe.h"

/**
  Asks the platform's feature flags whether the backplane lacks the bay/slot
  support of the slot-bus map message. Without the flags it is taken to have
  it.

  @retval TRUE   Feature DsfNoTessaroBaySlotSupport is set.
  @retval FALSE  It is clear, or the flags are not installed.
**/
STATIC
BOOLEAN
IsNonTessaroBackplane (
  VOID
  )
{
  EFI_STATUS    Status;
  DSF_PROTOCOL  *Dsf;
  UINT8         NoTessaroSupport;

  Dsf    = NULL;
  Status = gBS->LocateProtocol (&gDsfProtocolGuid, NULL, (VOID **)&Dsf);
  if (EFI_ERROR (Status) || (Dsf == NULL)) {
    return FALSE;
  }

  //
  // One query serves both the log line and the decision, so they cannot
  // disagree.
  //
  NoTessaroSupport = (UINT8)Dsf->IsFeatureSet (DsfNoTessaroBaySlotSupport);
  DEBUG ((DEBUG_INFO, "DsfNoTessaroBaySlotSupport = 0x%x\n", (UINT32)NoTessaroSupport));
  return (BOOLEAN)(NoTessaroSupport != 0);
}

/**
  The legacy path through the map: one connector built from the map's drive
  ports, sent with the 0x35 and 0x37 messages. The list is this driver's own
  and is released here whenever one came back, sent or not.

  @param[in] Map        The published map.
  @param[in] Transport  The IPMI transport.
**/
STATIC
VOID
SendMapAsActiveNvmeList (
  IN NVME_BUS_BAY_SLOT_MAP          *Map,
  IN OSKAN_IPMI_TRANSPORT_PROTOCOL  *Transport
  )
{
  EFI_STATUS        Status;
  ACTIVE_NVME_LIST  *List;

  DEBUG ((DEBUG_INFO, "Non-Tessaro backplane detected, send old Set Drive Map Query (0x35) IPMI command\n"));

  List   = NULL;
  Status = PopulateActiveNvmeList (Map, &List);
  if (!EFI_ERROR (Status)) {
    Status = SetPcieSsdBayAndSlotNumbersToBrovikHelper (List, Transport);
    DEBUG ((
      DEBUG_INFO,
      "SetPcieSsdBayAndSlotNumbersToBrovik: SetPcieSsdBayAndSlotNumbersToBrovikHelper returned with Status = %r\n",
      Status
      ));
  } else {
    DEBUG ((
      DEBUG_ERROR,
      "SetPcieSsdBayAndSlotNumbersToBrovik: PopulateActiveNvmeList returned error with Status = %r\n",
      Status
      ));
  }

  //
  // A failed swizzle still hands the list out.
  //
  if (List != NULL) {
    FreeActiveNvmeList (List);
  }
}

/**
  The slot-bus map path: one 0x54 message per bay, then the Physical Slot
  Number of every drive port, whether the messages went through or not.

  @param[in] Map        The published map.
  @param[in] Transport  The IPMI transport.
**/
STATIC
VOID
SendMapAsSlotBusMap (
  IN NVME_BUS_BAY_SLOT_MAP          *Map,
  IN OSKAN_IPMI_TRANSPORT_PROTOCOL  *Transport
  )
{
  EFI_STATUS  Status;

  DEBUG ((DEBUG_INFO, "Tessaro support detected, send new Set Drive Slot Bus Map (0x54) IPMI command\n"));

  Status = SendBaySlotDataToBrovik (Map, Transport);
  if (EFI_ERROR (Status)) {
    DEBUG ((
      DEBUG_ERROR,
      "SetPcieSsdBayAndSlotNumbersToBrovik: IpmiCmdSetDriveBusSlotMapping returned error with Status = %r\n",
      Status
      ));
  }

  SetSlotNumUsingBaySlot (Map);
}

/**
  The path without a map: the platform's own drive list, sent with the 0x35
  and 0x37 messages. The list belongs to the platform protocol and is left
  to it.

  @param[in] DpiNvme    The located DPI_NVME_PROTOCOL.
  @param[in] Transport  The IPMI transport.
**/
STATIC
VOID
SendPlatformActiveNvmeList (
  IN DPI_NVME_PROTOCOL              *DpiNvme,
  IN OSKAN_IPMI_TRANSPORT_PROTOCOL  *Transport
  )
{
  EFI_STATUS        Status;
  UINT8             DriveCount;
  ACTIVE_NVME_LIST  *List;

  DriveCount = 0;
  List       = NULL;
  Status     = DpiNvme->GetNvmeBusSequence (&DriveCount, &List);
  if (EFI_ERROR (Status) || (DriveCount == 0)) {
    DEBUG ((DEBUG_INFO, "Couldnt get GetNvmeBusSequence \n"));
    return;
  }

  if (List == NULL) {
    DEBUG ((
      DEBUG_ERROR,
      "SetPcieSsdBayAndSlotNumbersToBrovik: GetNvmeBusSequence reported %d drives without a list\n",
      (UINT32)DriveCount
      ));
    return;
  }

  DEBUG ((DEBUG_INFO, "DriveCountCpuDirect = %d \n", (UINT32)DriveCount));
  SetPcieSsdBayAndSlotNumbersToBrovikHelper (List, Transport);
}

/**
  Tells the BMC in which bay and slot each NVMe drive sits and signals
  gNvmeLegacyBaySlotDataAvailableGuid. The switch upstream ports are unlocked
  before the map is asked for and locked again after the send; failures of
  these inner steps are logged and do not stop the flow.

  @retval EFI_NOT_FOUND  The DPI NVMe protocol is not installed, or only with
                         a NULL interface, or the IPMI transport is not
                         installed; nothing was done.
  @retval others         The status of the event signal.
**/
EFI_STATUS
EFIAPI
SetPcieSsdBayAndSlotNumbersToBrovik (
  VOID
  )
{
  EFI_STATUS                     Status;
  DPI_NVME_PROTOCOL              *DpiNvme;
  OSKAN_IPMI_TRANSPORT_PROTOCOL  *Transport;
  BOOLEAN                        NonTessaroBackplane;
  NVME_BUS_BAY_SLOT_MAP          *Map;

  DEBUG ((DEBUG_INFO, "Enter OskanSetBayAndSlotDxe: SetPcieSsdBayAndSlotNumbersToBrovik \n"));

  DpiNvme = NULL;
  Status  = gBS->LocateProtocol (&gDpiNvmeProtocolGuid, NULL, (VOID **)&DpiNvme);
  if (EFI_ERROR (Status) || (DpiNvme == NULL)) {
    DEBUG ((DEBUG_INFO, "Couldnt locate DPI NVMe \n"));
    return EFI_NOT_FOUND;
  }

  //
  // Only a failed lookup stops here. A transport installed with a NULL
  // interface goes down to the message builders, which refuse it; the ports
  // are still unlocked, numbered and locked, and the event signalled.
  //
  Transport = NULL;
  Status    = gBS->LocateProtocol (&gOskanIpmiTransportProtocolGuid, NULL, (VOID **)&Transport);
  if (EFI_ERROR (Status)) {
    DEBUG ((
      DEBUG_INFO,
      "SetPcieSsdBayAndSlotNumbersToBrovik: Locate OskanIpmiTransport failed with error Status %r\n",
      Status
      ));
    return EFI_NOT_FOUND;
  }

  NonTessaroBackplane = IsNonTessaroBackplane ();

  Status = ConfigureSwitchUpstreamPortLock (TRUE);
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_INFO, "Failed to unlock switch upstream port\n"));
  }

  Map = NULL;
  if (GetNVMeBaySlotMap (&Map) == EFI_SUCCESS) {
    DEBUG ((DEBUG_INFO, "Bay Slot info received from Tessaro (DpiPci2) sucessfully\n"));
    if (NonTessaroBackplane) {
      SendMapAsActiveNvmeList (Map, Transport);
    } else {
      SendMapAsSlotBusMap (Map, Transport);
    }
  } else {
    SendPlatformActiveNvmeList (DpiNvme, Transport);
  }

  Status = ConfigureSwitchUpstreamPortLock (FALSE);
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_INFO, "Failed to lock switch upstream port\n"));
  }

  DEBUG ((
    DEBUG_INIT,
    "%a: Calling EfiNamedEventSignal gNvmeLegacyBaySlotDataAvailableGuid %g\n",
    __func__,
    &gNvmeLegacyBaySlotDataAvailableGuid
    ));
  Status = EfiNamedEventSignal (&gNvmeLegacyBaySlotDataAvailableGuid);
  if (EFI_ERROR (Status)) {
    DEBUG ((
      DEBUG_ERROR,
      "%a: ERROR %r from EfiNamedEventSignal gNvmeLegacyBaySlotDataAvailableGuid %g\n",
      __func__,
      Status,
      &gNvmeLegacyBaySlotDataAvailableGuid
      ));
  }

  DEBUG ((DEBUG_INFO, "Exit OskanSetBayAndSlotDxe: SetPcieSsdBayAndSlotNumbersToBrovik\n"));
  return Status;
}
