/** @file
  DPI_NVME_PROTOCOL of the stand-in. The drive list is the board's live
  view: every hot-plug root or downstream port with an NVMe endpoint behind
  it, in PCI I/O handle order, under one connector. The swizzle keeps that
  order, and the pass-over count comes from a board-description variable.
**/
#include "QemuPlatformDxe.h"
#include "PciIoCapability.h"

#include <IndustryStandard/Pci.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PciSegmentLib.h>
#include <Library/UefiBootServicesTableLib.h>

//
// One connector holds at most this many drives.
//
#define QEMU_MAX_DRIVES_PER_CONNECTOR  12

//
// The connector the whole drive list is reported under.
//
#define QEMU_DRIVE_CONNECTOR_NUMBER  1
#define QEMU_DRIVE_CONNECTOR_TYPE    0

//
// Class code of an NVMe controller: mass storage, non-volatile memory, NVMe.
//
#define PCI_CLASS_MASS_STORAGE           0x01
#define PCI_SUBCLASS_NON_VOLATILE_MEMORY 0x08
#define PCI_CLASS_CODE_BASE_OFFSET       0x0B
#define PCI_CLASS_CODE_SUB_OFFSET        0x0A

STATIC DPI_NVME_PORT_INFO     mPortInfo;
STATIC ACTIVE_NVME_LIST       *mDriveList;

VOID
InitializeDpiNvme (
  VOID
  )
{
  UINTN  DataSize;

  mPortInfo.SwitchPortsToPassOver = 0;
  ReadBoardVariable (QEMU_PASS_OVER_VARIABLE, &mPortInfo.SwitchPortsToPassOver, sizeof (mPortInfo.SwitchPortsToPassOver), &DataSize);
}

/**
  TRUE when PciIo is a hot-plug root or downstream port with an NVMe
  controller at device 0, function 0 of its secondary bus.

  @param SecondaryBus  Receives the port's secondary bus.
**/
STATIC
BOOLEAN
IsNvmeDrivePort (
  IN  EFI_PCI_IO_PROTOCOL  *PciIo,
  OUT UINT8                *SecondaryBus
  )
{
  UINT8   PcieCap;
  UINT16  Capabilities;
  UINT32  SlotCapabilities;
  UINT8   PortType;
  UINTN   Segment;
  UINTN   Bus;
  UINTN   Device;
  UINTN   Function;
  UINT64  Drive;

  PcieCap = PciIoFindCapability (PciIo, EFI_PCI_CAPABILITY_ID_PCIEXP);
  if (PcieCap == 0) {
    return FALSE;
  }

  PciIo->Pci.Read (PciIo, EfiPciIoWidthUint16, PcieCap + PCI_EXPRESS_CAPABILITIES_OFFSET, 1, &Capabilities);
  PortType = (UINT8)((Capabilities >> PCIE_CAPABILITIES_PORT_TYPE_SHIFT) & PCIE_CAPABILITIES_PORT_TYPE_MASK);
  if ((PortType != PCIE_DEVICE_PORT_TYPE_ROOT_PORT) && (PortType != PCIE_DEVICE_PORT_TYPE_DOWNSTREAM_PORT)) {
    return FALSE;
  }

  PciIo->Pci.Read (PciIo, EfiPciIoWidthUint32, PcieCap + PCI_EXPRESS_SLOT_CAPABILITIES_OFFSET, 1, &SlotCapabilities);
  if ((SlotCapabilities & PCIE_SLOT_CAPABILITIES_HOT_PLUG_CAPABLE) == 0) {
    return FALSE;
  }

  PciIo->Pci.Read (PciIo, EfiPciIoWidthUint8, PCI_BRIDGE_SECONDARY_BUS_OFFSET, 1, SecondaryBus);
  PciIo->GetLocation (PciIo, &Segment, &Bus, &Device, &Function);
  Drive = PCI_SEGMENT_LIB_ADDRESS (Segment, *SecondaryBus, 0, 0, 0);
  return (BOOLEAN)((PciSegmentRead8 (Drive + PCI_CLASS_CODE_BASE_OFFSET) == PCI_CLASS_MASS_STORAGE) &&
                   (PciSegmentRead8 (Drive + PCI_CLASS_CODE_SUB_OFFSET) == PCI_SUBCLASS_NON_VOLATILE_MEMORY));
}

/**
  Builds the drive list once: header, one connector, the entries and their
  (zero) downstream-port slot numbers.

  @retval EFI_SUCCESS           mDriveList holds the list.
  @retval EFI_OUT_OF_RESOURCES  Pool ran out; nothing is kept.
  @retval others                The PCI I/O handle search failed.
**/
STATIC
EFI_STATUS
BuildDriveList (
  VOID
  )
{
  EFI_STATUS             Status;
  EFI_HANDLE             *Handles;
  UINTN                  HandleCount;
  UINTN                  Index;
  EFI_PCI_IO_PROTOCOL    *PciIo;
  UINT8                  SecondaryBus;
  ACTIVE_NVME_LIST       *List;
  ACTIVE_NVME_CONNECTOR  *Connector;
  ACTIVE_NVME_ENTRY      *Entries;
  UINT8                  *DspSlotNums;
  UINT8                  Count;

  Status = gBS->LocateHandleBuffer (ByProtocol, &gEfiPciIoProtocolGuid, NULL, &HandleCount, &Handles);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  List        = (ACTIVE_NVME_LIST *)AllocateZeroPool (sizeof (ACTIVE_NVME_LIST));
  Connector   = (ACTIVE_NVME_CONNECTOR *)AllocateZeroPool (sizeof (ACTIVE_NVME_CONNECTOR));
  Entries     = (ACTIVE_NVME_ENTRY *)AllocateZeroPool (sizeof (ACTIVE_NVME_ENTRY) * QEMU_MAX_DRIVES_PER_CONNECTOR);
  DspSlotNums = (UINT8 *)AllocateZeroPool (QEMU_MAX_DRIVES_PER_CONNECTOR);
  if ((List == NULL) || (Connector == NULL) || (Entries == NULL) || (DspSlotNums == NULL)) {
    if (List != NULL) {
      FreePool (List);
    }

    if (Connector != NULL) {
      FreePool (Connector);
    }

    if (Entries != NULL) {
      FreePool (Entries);
    }

    if (DspSlotNums != NULL) {
      FreePool (DspSlotNums);
    }

    FreePool (Handles);
    return EFI_OUT_OF_RESOURCES;
  }

  Count = 0;
  for (Index = 0; (Index < HandleCount) && (Count < QEMU_MAX_DRIVES_PER_CONNECTOR); Index++) {
    if (EFI_ERROR (gBS->HandleProtocol (Handles[Index], &gEfiPciIoProtocolGuid, (VOID **)&PciIo))) {
      continue;
    }

    if (IsNvmeDrivePort (PciIo, &SecondaryBus)) {
      Entries[Count].Busnum     = SecondaryBus;
      Entries[Count].PciIo      = PciIo;
      Entries[Count].ValidEntry = 1;
      Count++;
    }
  }

  FreePool (Handles);

  Connector->ConnectorNum        = QEMU_DRIVE_CONNECTOR_NUMBER;
  Connector->EntriesPerConnector = Count;
  Connector->ConnectorType       = QEMU_DRIVE_CONNECTOR_TYPE;
  List->ConnectorCount           = 1;
  List->Connectors               = Connector;
  List->DriveCount               = Count;
  List->Entries                  = Entries;
  List->DspSlotNums              = DspSlotNums;
  mDriveList                     = List;
  DEBUG ((DEBUG_INFO, "QemuPlatformDxe: %d NVMe drive ports\n", Count));
  return EFI_SUCCESS;
}

/**
  SwizzleNvmeEntries: the board's connector order is its handle order, so
  the entries stay as they are.

  @retval EFI_SUCCESS            Always, for a non-NULL array.
  @retval EFI_INVALID_PARAMETER  Entries is NULL while Count is not 0.
**/
STATIC
EFI_STATUS
EFIAPI
QemuSwizzleNvmeEntries (
  IN     UINTN              Count,
  IN OUT ACTIVE_NVME_ENTRY  *Entries
  )
{
  return ((Entries == NULL) && (Count != 0)) ? EFI_INVALID_PARAMETER : EFI_SUCCESS;
}

/**
  GetNvmeBusSequence: the live drive list, built on first use and kept for
  the rest of the boot (callers do not free it).

  @retval EFI_SUCCESS            *DriveCount and *List written.
  @retval EFI_INVALID_PARAMETER  An OUT pointer is NULL.
  @retval others                 Building the list failed; *DriveCount is 0.
**/
STATIC
EFI_STATUS
EFIAPI
QemuGetNvmeBusSequence (
  OUT UINT8             *DriveCount,
  OUT ACTIVE_NVME_LIST  **List
  )
{
  EFI_STATUS  Status;

  if ((DriveCount == NULL) || (List == NULL)) {
    return EFI_INVALID_PARAMETER;
  }

  *DriveCount = 0;
  if (mDriveList == NULL) {
    Status = BuildDriveList ();
    if (EFI_ERROR (Status)) {
      return Status;
    }
  }

  *DriveCount = mDriveList->DriveCount;
  *List       = mDriveList;
  return EFI_SUCCESS;
}

/**
  GetDpiPortInfo: the record whose first byte is the pass-over count.

  @retval EFI_SUCCESS            *Info points at the record.
  @retval EFI_INVALID_PARAMETER  Info is NULL.
**/
STATIC
EFI_STATUS
EFIAPI
QemuGetDpiPortInfo (
  IN  UINTN  Index,
  OUT VOID   **Info
  )
{
  if (Info == NULL) {
    return EFI_INVALID_PARAMETER;
  }

  *Info = &mPortInfo;
  return EFI_SUCCESS;
}

DPI_NVME_PROTOCOL  mQemuDpiNvme = {
  NULL,
  NULL,
  QemuSwizzleNvmeEntries,
  QemuGetNvmeBusSequence,
  NULL,
  NULL,
  NULL,
  QemuGetDpiPortInfo
};
