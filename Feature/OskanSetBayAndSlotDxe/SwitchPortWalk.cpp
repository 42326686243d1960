/** @file
  The map builder's switch walk: drive ports below PCIe switches. The
  platform's switch table names only the root port above each drive port, so
  the live ports are walked in handle-buffer order and paired, per root port,
  with the table's entries in index order.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "NvmeMapBuilder.h"

//
// One bit per index of the switch table, whose index is 16 bits wide. Kept
// in static storage so that the walk needs no allocation.
//
#define SWITCH_ENTRY_INDEXES      0x10000u
#define SWITCH_ENTRY_SET_WORDS    (SWITCH_ENTRY_INDEXES / 64)
#define SWITCH_ENTRY_WORD(Index)  ((Index) / 64)
#define SWITCH_ENTRY_BIT(Index)   (1ULL << ((Index) % 64))

STATIC UINT64  mUsedSwitchEntries[SWITCH_ENTRY_SET_WORDS];

/**
  The root port above a candidate port, with its PCI I/O and location.
**/
typedef struct {
  EFI_PCI_IO_PROTOCOL    *PciIo;
  UINTN                  Segment;
  UINTN                  Bus;
  UINTN                  Device;
  UINTN                  Function;
} SWITCH_WALK_ROOT_PORT;

/**
  Finds the root port above the port on Handle.

  @param[in]  Handle    The port's PCI I/O handle.
  @param[out] RootPort  The root port's location and PCI I/O.

  @retval TRUE   RootPort is filled.
  @retval FALSE  No root port was found, or it has no PCI I/O.
**/
STATIC
BOOLEAN
GetRootPortOf (
  IN  EFI_HANDLE             Handle,
  OUT SWITCH_WALK_ROOT_PORT  *RootPort
  )
{
  EFI_STATUS  Status;
  EFI_HANDLE  RootHandle;

  RootHandle = GetRootPortHandle (Handle);
  if (RootHandle == NULL) {
    return FALSE;
  }

  RootPort->PciIo = NULL;
  Status          = gBS->HandleProtocol (RootHandle, &gEfiPciIoProtocolGuid, (VOID **)&RootPort->PciIo);
  if (EFI_ERROR (Status) || (RootPort->PciIo == NULL)) {
    return FALSE;
  }

  RootPort->Segment  = 0;
  RootPort->Bus      = 0;
  RootPort->Device   = 0;
  RootPort->Function = 0;
  RootPort->PciIo->GetLocation (RootPort->PciIo, &RootPort->Segment, &RootPort->Bus, &RootPort->Device, &RootPort->Function);
  return TRUE;
}

/**
  TRUE when a switch-table entry names RootPort; every byte is compared with
  the full value of the location.

  @param[in] Entry     The switch-table entry.
  @param[in] RootPort  The root port's location.

  @retval TRUE   Segment, bus, device and function all match.
  @retval FALSE  Otherwise.
**/
STATIC
BOOLEAN
EntryNamesRootPort (
  IN CONST DPI_SWITCH_PORT_ENTRY  *Entry,
  IN CONST SWITCH_WALK_ROOT_PORT  *RootPort
  )
{
  return (BOOLEAN)(((UINTN)Entry->RootPortSegment == RootPort->Segment) &&
                   ((UINTN)Entry->RootPortBus == RootPort->Bus) &&
                   ((UINTN)Entry->RootPortDevice == RootPort->Device) &&
                   ((UINTN)Entry->RootPortFunction == RootPort->Function));
}

/**
  Pairs one candidate port with the lowest-indexed switch entry not yet taken
  that names its root port, and records the drive port and the root port.
  The loop bound follows the count that the latest call wrote. A candidate
  that matches no entry gets nothing.

  @param[in]      DpiPci2       The located DPI_PCI2_PROTOCOL.
  @param[in, out] Count         The switch table's count, as the latest call wrote it.
  @param[in, out] Build         The map build.
  @param[in]      PciIo         The candidate port.
  @param[in]      SecondaryBus  Its secondary bus: the drive's bus.
  @param[in]      RootPort      The root port above it.
**/
STATIC
VOID
PairWithSwitchEntry (
  IN     DPI_PCI2_PROTOCOL            *DpiPci2,
  IN OUT UINT16                       *Count,
  IN OUT NVME_MAP_BUILD               *Build,
  IN     EFI_PCI_IO_PROTOCOL          *PciIo,
  IN     UINT8                        SecondaryBus,
  IN     CONST SWITCH_WALK_ROOT_PORT  *RootPort
  )
{
  EFI_STATUS             Status;
  UINT32                 Index;
  DPI_SWITCH_PORT_ENTRY  Entry;

  for (Index = 0; Index < *Count; Index++) {
    if ((mUsedSwitchEntries[SWITCH_ENTRY_WORD (Index)] & SWITCH_ENTRY_BIT (Index)) != 0) {
      continue;
    }

    ZeroMem (&Entry, sizeof (Entry));
    Status = DpiPci2->GetSwitchPortEntry (DpiPci2, (UINT16)Index, &Entry, Count);
    if (EFI_ERROR (Status) || !EntryNamesRootPort (&Entry, RootPort)) {
      continue;
    }

    AppendDrivePort (Build, (UINT8)RootPort->Segment, SecondaryBus, PciIo, Entry.Bay, Entry.Slot);
    AppendRootPortUnlessRepeated (Build, (UINT8)RootPort->Bus, RootPort->PciIo);
    DEBUG ((
      DEBUG_INFO,
      "Index %d, Location ID: %d, RootPortBus: %d, SecBus: %d, Bay %d, Slot %d \n",
      (UINT32)Entry.Index,
      Entry.LocationId,
      (UINT32)RootPort->Bus,
      (UINT32)SecondaryBus,
      (UINT32)Entry.Bay,
      (UINT32)Entry.Slot
      ));
    mUsedSwitchEntries[SWITCH_ENTRY_WORD (Index)] |= SWITCH_ENTRY_BIT (Index);
    return;
  }
}

/**
  Visits one PCI I/O handle of the walk: qualifies the port, applies the
  pass-over rule, records a switch-link port or pairs a drive port.

  @param[in]      DpiPci2         The located DPI_PCI2_PROTOCOL.
  @param[in, out] Count           The switch table's count, as the latest call wrote it.
  @param[in, out] Build           The map build.
  @param[in]      Handle          The PCI I/O handle.
  @param[in]      PassOverActive  GetSwitchPortsToPassOver returned TRUE.
  @param[in]      PassOverCount   The ports to pass over.
  @param[in, out] PassedOver      Ports passed over so far in this walk.
**/
STATIC
VOID
VisitSwitchWalkHandle (
  IN     DPI_PCI2_PROTOCOL  *DpiPci2,
  IN OUT UINT16             *Count,
  IN OUT NVME_MAP_BUILD     *Build,
  IN     EFI_HANDLE         Handle,
  IN     BOOLEAN            PassOverActive,
  IN     UINT8              PassOverCount,
  IN OUT UINT64             *PassedOver
  )
{
  EFI_STATUS             Status;
  EFI_PCI_IO_PROTOCOL    *PciIo;
  DRIVE_PORT_FACTS       Facts;
  UINT8                  SecondaryBus;
  SWITCH_WALK_ROOT_PORT  RootPort;

  PciIo  = NULL;
  Status = gBS->HandleProtocol (Handle, &gEfiPciIoProtocolGuid, (VOID **)&PciIo);
  if (EFI_ERROR (Status) || (PciIo == NULL)) {
    return;
  }

  if (!ReadDrivePortFacts (PciIo, &Facts)) {
    return;
  }

  if (PassOverVendorPort (&Facts, PassOverActive, PassOverCount, PassedOver)) {
    return;
  }

  if (!IsDriveCandidatePort (&Facts)) {
    return;
  }

  SecondaryBus = NvmePciIoRead8 (PciIo, PCI_BRIDGE_SECONDARY_BUS_REGISTER_OFFSET);
  if (IsUpstreamPortBehind (Facts.Segment, SecondaryBus)) {
    AppendSwitchLinkPort (Build, SecondaryBus, PciIo);
    return;
  }

  if (!GetRootPortOf (Handle, &RootPort)) {
    return;
  }

  PairWithSwitchEntry (DpiPci2, Count, Build, PciIo, SecondaryBus, &RootPort);
}

/**
  The switch walk: drive ports below PCIe switches, in PCI I/O handle order,
  paired with the platform's switch table through the root port above them;
  switch-link ports and root ports are recorded on the way.

  @param[in]     DpiPci2  The located DPI_PCI2_PROTOCOL.
  @param[in,out] Build    The build's counts.

  @retval EFI_SUCCESS    The walk ran.
  @retval EFI_NOT_FOUND  The switch table is missing or empty, there are no
                         PCI I/O handles, or DPI_NVME_PROTOCOL is missing.
  @retval others         The status of a failed PCI I/O handle search.
**/
EFI_STATUS
NvmeMapSwitchPortWalk (
  IN     DPI_PCI2_PROTOCOL  *DpiPci2,
  IN OUT NVME_MAP_BUILD     *Build
  )
{
  EFI_STATUS         Status;
  UINT16             Count;
  UINTN              HandleCount;
  EFI_HANDLE         *Handles;
  UINTN              HandleIndex;
  DPI_NVME_PROTOCOL  *DpiNvme;
  BOOLEAN            PassOverActive;
  UINT8              PassOverCount;
  UINT64             PassedOver;

  DEBUG ((DEBUG_INFO, "GetNVMeBusToBaySlotMapping - NVMe Table Switch \n"));

  Count  = 0;
  Status = DpiPci2->GetSwitchPortEntry (DpiPci2, 0, NULL, &Count);
  DEBUG ((DEBUG_INFO, "Pci Ports DpiPCI switch entries: %d \n", (UINT32)Count));
  if ((Status != EFI_SUCCESS) || (Count == 0)) {
    DEBUG ((DEBUG_INFO, "GetNVMeBusToBaySlotMapping - No switch slots found \n"));
    return EFI_NOT_FOUND;
  }

  HandleCount = 0;
  Handles     = NULL;
  Status      = gBS->LocateHandleBuffer (ByProtocol, &gEfiPciIoProtocolGuid, NULL, &HandleCount, &Handles);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  if (HandleCount == 0) {
    if (Handles != NULL) {
      gBS->FreePool (Handles);
    }

    return EFI_NOT_FOUND;
  }

  DpiNvme = NULL;
  Status  = gBS->LocateProtocol (&gDpiNvmeProtocolGuid, NULL, (VOID **)&DpiNvme);
  if (EFI_ERROR (Status) || (DpiNvme == NULL)) {
    DEBUG ((DEBUG_INFO, "Couldnt locate DPI NVMe \n"));
    gBS->FreePool (Handles);
    return EFI_NOT_FOUND;
  }

  PassOverCount  = 0;
  PassOverActive = GetSwitchPortsToPassOver (DpiNvme, &PassOverCount);
  PassedOver     = 0;
  ZeroMem (mUsedSwitchEntries, sizeof (mUsedSwitchEntries));

  for (HandleIndex = 0; HandleIndex < HandleCount; HandleIndex++) {
    VisitSwitchWalkHandle (DpiPci2, &Count, Build, Handles[HandleIndex], PassOverActive, PassOverCount, &PassedOver);
  }

  gBS->FreePool (Handles);
  return EFI_SUCCESS;
}
