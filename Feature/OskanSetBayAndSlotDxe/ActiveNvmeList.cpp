/** @file
  Turns the bus-to-bay/slot map into the legacy path's ACTIVE_NVME_LIST: every
  drive port under one connector, in the order the platform's swizzle leaves,
  and the release of such a list.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "OskanSetBayAndSlotDxe.h"

//
// The one connector that a list built from the map has.
//
#define MAP_LIST_CONNECTOR_COUNT  1
#define MAP_LIST_CONNECTOR_NUM    0
#define MAP_LIST_CONNECTOR_TYPE   1

/**
  Frees Buffer unless it is NULL.

  @param[in] Buffer  A pool buffer, or NULL.
**/
STATIC
VOID
FreeBlock (
  IN VOID  *Buffer
  )
{
  if (Buffer != NULL) {
    FreePool (Buffer);
  }
}

/**
  Builds an ACTIVE_NVME_LIST from the map's drive ports: one connector
  (number 0, type 1) holding every drive port as a valid entry, in map order,
  then reordered in place by the DPI NVMe protocol's SwizzleNvmeEntries. Every
  DspSlotNum is 0. The list is handed out even when the swizzle failed or
  could not run; the caller releases it with FreeActiveNvmeList.

  @param Map   The bus-to-bay/slot map, with 1 to MAX_NVME_MAP_ENTRIES drive ports.
  @param List  Receives the list.

  @retval EFI_SUCCESS            The list is handed out, swizzled.
  @retval EFI_INVALID_PARAMETER  Map or List is NULL, or the map has no drive
                                 port table or a count outside 1..50; no list.
  @retval EFI_OUT_OF_RESOURCES   An allocation failed; nothing stays allocated,
                                 *List is untouched.
  @return                        Otherwise the status of LocateProtocol or of
                                 the swizzle; the list is handed out.
**/
EFI_STATUS
PopulateActiveNvmeList (
  IN  NVME_BUS_BAY_SLOT_MAP  *Map,
  OUT ACTIVE_NVME_LIST       **List
  )
{
  EFI_STATUS             Status;
  UINTN                  DriveCount;
  UINTN                  Index;
  ACTIVE_NVME_LIST       *Header;
  ACTIVE_NVME_CONNECTOR  *Connector;
  ACTIVE_NVME_ENTRY      *Entries;
  UINT8                  *DspSlotNums;
  DPI_NVME_PROTOCOL      *DpiNvme;

  if ((Map == NULL) || (List == NULL) || (Map->DrivePorts == NULL) ||
      (Map->DrivePortCount == 0) || (Map->DrivePortCount > MAX_NVME_MAP_ENTRIES))
  {
    return EFI_INVALID_PARAMETER;
  }

  DEBUG ((DEBUG_INFO, "PopulateActiveNvmeList Enter\n"));

  //
  // Allocations stop at the first failure, and the ones made are released.
  //
  DriveCount  = Map->DrivePortCount;
  Connector   = NULL;
  Entries     = NULL;
  DspSlotNums = NULL;
  Header      = (ACTIVE_NVME_LIST *)AllocateZeroPool (sizeof (ACTIVE_NVME_LIST));
  if (Header != NULL) {
    Connector = (ACTIVE_NVME_CONNECTOR *)AllocateZeroPool (sizeof (ACTIVE_NVME_CONNECTOR));
  }

  if (Connector != NULL) {
    Entries = (ACTIVE_NVME_ENTRY *)AllocateZeroPool (DriveCount * sizeof (ACTIVE_NVME_ENTRY));
  }

  if (Entries != NULL) {
    DspSlotNums = (UINT8 *)AllocateZeroPool (DriveCount * sizeof (UINT8));
  }

  if (DspSlotNums == NULL) {
    FreeBlock (Entries);
    FreeBlock (Connector);
    FreeBlock (Header);
    return EFI_OUT_OF_RESOURCES;
  }

  Header->ConnectorCount = MAP_LIST_CONNECTOR_COUNT;
  Header->DriveCount     = (UINT8)DriveCount;
  Header->Connectors     = Connector;

  Connector->ConnectorNum        = MAP_LIST_CONNECTOR_NUM;
  Connector->EntriesPerConnector = (UINT8)DriveCount;
  Connector->ConnectorType       = MAP_LIST_CONNECTOR_TYPE;
  Connector->ConnectorContext    = 0;

  for (Index = 0; Index < DriveCount; Index++) {
    Entries[Index].Busnum     = Map->DrivePorts[Index].Bus;
    Entries[Index].PciIo      = Map->DrivePorts[Index].PciIo;
    Entries[Index].ValidEntry = 1;
  }

  DpiNvme = NULL;
  Status  = gBS->LocateProtocol (&gDpiNvmeProtocolGuid, NULL, (VOID **)&DpiNvme);
  if (EFI_ERROR (Status) || (DpiNvme == NULL)) {
    DEBUG ((DEBUG_INFO, "Couldnt locate DPI NVMe, Swizzle failed \n"));
  } else {
    Status = DpiNvme->SwizzleNvmeEntries (DriveCount, Entries);
  }

  Header->Entries     = Entries;
  Header->DspSlotNums = DspSlotNums;
  *List               = Header;

  DEBUG ((DEBUG_INFO, "PopulateActiveNvmeList Exit\n"));
  return Status;
}

/**
  Releases a list that PopulateActiveNvmeList handed out: its connector
  array, entry array, DspSlotNums array and the header itself.

  @param List  The list; NULL does nothing.
**/
VOID
FreeActiveNvmeList (
  IN ACTIVE_NVME_LIST  *List
  )
{
  if (List == NULL) {
    return;
  }

  FreeBlock (List->Connectors);
  FreeBlock (List->Entries);
  FreeBlock (List->DspSlotNums);
  FreePool (List);
}
