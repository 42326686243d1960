/** @file
  DPI_NVME_PROTOCOL of the stand-in. The drive list is the board's live
  view: every hot-plug root or downstream port with an NVMe endpoint behind
  it, in PCI I/O handle order, under one connector. The swizzle keeps that
  order, and the pass-over count comes from a board-description file.
**/
#include "QemuPlatformDxe.h"
#include "../Common/PciIoCapability.h"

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
// The class code's base class and sub-class bytes.
//
#define PCI_CLASS_CODE_BASE_OFFSET  (PCI_CLASSCODE_OFFSET + 2)
#define PCI_CLASS_CODE_SUB_OFFSET   (PCI_CLASSCODE_OFFSET + 1)

STATIC DPI_NVME_PORT_INFO     mPortInfo;
STATIC ACTIVE_NVME_LIST       *mDriveList;

VOID
InitializeDpiNvme (
  VOID
  )
{
  UINTN  DataSize;

  mPortInfo.SwitchPortsToPassOver = 0;
  ReadBoardItem (QEMU_PASS_OVER_ITEM, &mPortInfo.SwitchPortsToPassOver, sizeof (mPortInfo.SwitchPortsToPassOver), &DataSize);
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
  UINT8                         PcieCap;
  PCI_REG_PCIE_CAPABILITY       Capabilities;
  PCI_REG_PCIE_SLOT_CAPABILITY  SlotCapabilities;
  UINTN                         Segment;
  UINTN                         Bus;
  UINTN                         Device;
  UINTN                         Function;
  UINT64                        Drive;

  PcieCap = PciIoFindCapability (PciIo, EFI_PCI_CAPABILITY_ID_PCIEXP);
  if (PcieCap == 0) {
    return FALSE;
  }

  PciIo->Pci.Read (PciIo, EfiPciIoWidthUint16, PcieCap + OFFSET_OF (PCI_CAPABILITY_PCIEXP, Capability), 1, &Capabilities.Uint16);
  if ((Capabilities.Bits.DevicePortType != PCIE_DEVICE_PORT_TYPE_ROOT_PORT) &&
      (Capabilities.Bits.DevicePortType != PCIE_DEVICE_PORT_TYPE_DOWNSTREAM_PORT))
  {
    return FALSE;
  }

  PciIo->Pci.Read (PciIo, EfiPciIoWidthUint32, PcieCap + OFFSET_OF (PCI_CAPABILITY_PCIEXP, SlotCapability), 1, &SlotCapabilities.Uint32);
  if (SlotCapabilities.Bits.HotPlugCapable == 0) {
    return FALSE;
  }

  PciIo->Pci.Read (PciIo, EfiPciIoWidthUint8, PCI_BRIDGE_SECONDARY_BUS_REGISTER_OFFSET, 1, SecondaryBus);
  PciIo->GetLocation (PciIo, &Segment, &Bus, &Device, &Function);
  Drive = PCI_SEGMENT_LIB_ADDRESS (Segment, *SecondaryBus, 0, 0, 0);
  return (BOOLEAN)((PciSegmentRead8 (Drive + PCI_CLASS_CODE_BASE_OFFSET) == PCI_CLASS_MASS_STORAGE) &&
                   (PciSegmentRead8 (Drive + PCI_CLASS_CODE_SUB_OFFSET) == PCI_CLASS_MASS_STORAGE_SOLID_STATE));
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
