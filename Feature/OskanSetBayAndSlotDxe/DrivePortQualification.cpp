/** @file
  Which PCI functions are NVMe drive ports: the facts read from a port, the
  vendor and candidate tests, the platform's pass-over rule for its first
  switch downstream ports, and the probe for a further switch behind a port.

  The map builder's switch walk and the slot-information list both use these,
  so the two services agree on which ports are drive ports; the switch lock
  shares the subsystem vendor test.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "NvmeMapBuilder.h"

#include <Library/OskanNvmeLib.h>

/**
  Whether the function's bridge subsystem vendor ID capability names the
  platform's vendor or 0x1000. A function without the capability has no
  subsystem vendor and matches neither, whatever PLATFORM_PCI_VENDOR_ID is.

  @param[in] PciIo  The function's PCI I/O.

  @retval TRUE   The subsystem vendor ID is PLATFORM_PCI_VENDOR_ID or 0x1000.
  @retval FALSE  It is another value, or there is no such capability.
**/
BOOLEAN
IsPlatformSubsystemVendor (
  IN EFI_PCI_IO_PROTOCOL  *PciIo
  )
{
  UINT8   SsidCap;
  UINT16  SubsystemVendorId;

  SsidCap = FindPciCapability (PciIo, EFI_PCI_CAPABILITY_ID_SSID);
  if (SsidCap == 0) {
    return FALSE;
  }

  SubsystemVendorId = NvmePciIoRead16 (PciIo, (UINT32)SsidCap + PCI_SSID_CAPABILITY_SUBSYSTEM_VENDOR_ID_OFFSET);
  return (BOOLEAN)((SubsystemVendorId == PLATFORM_PCI_VENDOR_ID) || (SubsystemVendorId == LSI_PCI_VENDOR_ID));
}

/**
  Reads the header type, location, PCI Express capability, port type,
  subsystem vendor and hot-plug bit of one function, in that order.

  @param[in]  PciIo  The function's PCI I/O.
  @param[out] Facts  What was read; complete only when TRUE is returned.

  @retval TRUE   Facts holds the port's facts.
  @retval FALSE  The function is passed over before qualification: a zero
                 header type or no PCI Express capability.
**/
BOOLEAN
ReadDrivePortFacts (
  IN  EFI_PCI_IO_PROTOCOL  *PciIo,
  OUT DRIVE_PORT_FACTS     *Facts
  )
{
  PCI_REG_PCIE_CAPABILITY       PcieCapabilities;
  PCI_REG_PCIE_SLOT_CAPABILITY  SlotCapabilities;

  //
  // A zero header type is a single-function endpoint, never a port.
  //
  if (NvmePciIoRead8 (PciIo, PCI_HEADER_TYPE_OFFSET) == HEADER_TYPE_DEVICE) {
    return FALSE;
  }

  Facts->Segment  = 0;
  Facts->Bus      = 0;
  Facts->Device   = 0;
  Facts->Function = 0;
  PciIo->GetLocation (PciIo, &Facts->Segment, &Facts->Bus, &Facts->Device, &Facts->Function);

  Facts->PcieCapOffset = FindPciCapability (PciIo, EFI_PCI_CAPABILITY_ID_PCIEXP);
  if (Facts->PcieCapOffset == 0) {
    return FALSE;
  }

  PcieCapabilities.Uint16 = NvmePciIoRead16 (PciIo, (UINT32)Facts->PcieCapOffset + OFFSET_OF (PCI_CAPABILITY_PCIEXP, Capability));
  Facts->PortType         = (UINT8)PcieCapabilities.Bits.DevicePortType;

  Facts->PlatformSubsystemVendor = IsPlatformSubsystemVendor (PciIo);

  //
  // Hot-Plug Capable is bit 6: the low byte of Slot Capabilities holds it.
  //
  SlotCapabilities.Uint32 = NvmePciIoRead8 (PciIo, (UINT32)Facts->PcieCapOffset + OFFSET_OF (PCI_CAPABILITY_PCIEXP, SlotCapability));
  Facts->HotPlugCapable   = (BOOLEAN)(SlotCapabilities.Bits.HotPlugCapable != 0);
  return TRUE;
}

/**
  A hot-plug switch downstream port of the platform's subsystem vendor.

  @param[in] Facts  The port's facts from ReadDrivePortFacts.

  @retval TRUE   Port type 6, hot-plug capable, subsystem vendor matches.
  @retval FALSE  Otherwise.
**/
BOOLEAN
IsVendorDownstreamPort (
  IN CONST DRIVE_PORT_FACTS  *Facts
  )
{
  return (BOOLEAN)((Facts->PortType == PCIE_DEVICE_PORT_TYPE_DOWNSTREAM_PORT) &&
                   Facts->HotPlugCapable &&
                   Facts->PlatformSubsystemVendor);
}

/**
  A port that can hold a drive: a vendor downstream port, or a hot-plug root
  port whose own bus is not 0 (root ports on bus 0 feed no drive bay).

  @param[in] Facts  The port's facts from ReadDrivePortFacts.

  @retval TRUE   The port is a drive candidate.
  @retval FALSE  Otherwise.
**/
BOOLEAN
IsDriveCandidatePort (
  IN CONST DRIVE_PORT_FACTS  *Facts
  )
{
  if (IsVendorDownstreamPort (Facts)) {
    return TRUE;
  }

  return (BOOLEAN)((Facts->PortType == PCIE_DEVICE_PORT_TYPE_ROOT_PORT) &&
                   Facts->HotPlugCapable &&
                   (Facts->Bus != 0));
}

/**
  Asks the platform once how many vendor downstream ports to pass over.

  @param[in]  DpiNvme        The located DPI_NVME_PROTOCOL.
  @param[out] PassOverCount  The first byte of the port-information record.

  @retval TRUE   GetDpiPortInfo succeeded; *PassOverCount set.
  @retval FALSE  It failed; no port is passed over.
**/
BOOLEAN
GetSwitchPortsToPassOver (
  IN  DPI_NVME_PROTOCOL  *DpiNvme,
  OUT UINT8              *PassOverCount
  )
{
  EFI_STATUS  Status;
  VOID        *Info;

  Info   = NULL;
  Status = DpiNvme->GetDpiPortInfo (0, &Info);
  if (EFI_ERROR (Status)) {
    return FALSE;
  }

  //
  // A success without a record is still a success: the walks log each vendor
  // port as for any count. The count is not read through NULL, though; no
  // record passes no port over.
  //
  *PassOverCount = (Info == NULL) ? 0 : ((DPI_NVME_PORT_INFO *)Info)->SwitchPortsToPassOver;
  return TRUE;
}

/**
  The pass-over rule for one port: while the platform's pass-over count is
  active, the first PassOverCount vendor downstream ports of the walk are
  passed over. Logs "Entered  work around loop" for every vendor downstream
  port it sees and "Reached 2 DS count, no skip rest" for each one passed over.

  @param[in]     Facts           The port's facts.
  @param[in]     PassOverActive  GetSwitchPortsToPassOver returned TRUE.
  @param[in]     PassOverCount   Its count.
  @param[in,out] PassedOver      Ports passed over so far in this walk.

  @retval TRUE   The port is passed over.
  @retval FALSE  The port goes on to qualification.
**/
BOOLEAN
PassOverVendorPort (
  IN     CONST DRIVE_PORT_FACTS  *Facts,
  IN     BOOLEAN                 PassOverActive,
  IN     UINT8                   PassOverCount,
  IN OUT UINT64                  *PassedOver
  )
{
  if (!PassOverActive || !IsVendorDownstreamPort (Facts)) {
    return FALSE;
  }

  DEBUG ((DEBUG_INFO, "Entered  work around loop\n"));
  if (*PassedOver == PassOverCount) {
    return FALSE;
  }

  *PassedOver += 1;
  DEBUG ((DEBUG_INFO, "Reached 2 DS count, no skip rest\n"));
  return TRUE;
}

/**
  Whether function 0 of device 0 on (Segment, SecondaryBus) is a switch
  upstream port, found by walking its capability list through memory-mapped
  configuration space. Pointers are used as read; the walk ends at an ID of
  0, at a pointer outside 0x40..0xFC (an empty slot reads 0xFF), and after
  48 capabilities. A PCI Express capability too close to 0xFF for its Slot
  Capabilities counts as absent.

  @param[in] Segment       PCI segment of the port.
  @param[in] SecondaryBus  The port's secondary bus.

  @retval TRUE   A switch upstream port sits behind the port; logged.
  @retval FALSE  Otherwise.
**/
BOOLEAN
IsUpstreamPortBehind (
  IN UINTN  Segment,
  IN UINT8  SecondaryBus
  )
{
  UINT8                    Pointer;
  UINT8                    CapabilityId;
  PCI_REG_PCIE_CAPABILITY  PortType;
  UINT32                   Examined;
  BOOLEAN                  Found;

  Found   = FALSE;
  Pointer = PciSegmentRead8 (PCI_SEGMENT_LIB_ADDRESS (Segment, SecondaryBus, 0, 0, PCI_CAPBILITY_POINTER_OFFSET));

  for (Examined = 0; Examined < PCI_MAX_CAPABILITY_LIST_ENTRIES; Examined++) {
    if ((Pointer < PCI_CAPABILITY_LIST_FIRST) || (Pointer > PCI_CAPABILITY_LIST_LAST)) {
      break;
    }

    CapabilityId = PciSegmentRead8 (PCI_SEGMENT_LIB_ADDRESS (Segment, SecondaryBus, 0, 0, Pointer));
    if (CapabilityId == 0) {
      break;
    }

    if ((CapabilityId == EFI_PCI_CAPABILITY_ID_PCIEXP) &&
        ((UINTN)Pointer + NVME_PCIE_CAPABILITY_USED_BYTES <= PCI_MAX_CONFIG_OFFSET))
    {
      //
      // The Device/Port Type is bits 7:4: the low byte of the register holds it.
      //
      PortType.Uint16 = PciSegmentRead8 (PCI_SEGMENT_LIB_ADDRESS (Segment, SecondaryBus, 0, 0, (UINT32)Pointer + OFFSET_OF (PCI_CAPABILITY_PCIEXP, Capability)));
      if (PortType.Bits.DevicePortType == PCIE_DEVICE_PORT_TYPE_UPSTREAM_PORT) {
        DEBUG ((DEBUG_INFO, "A upstream port bridge is found at Bus 0x%x, skip!\n", (UINT32)SecondaryBus));
        Found = TRUE;
      }
    }

    Pointer = PciSegmentRead8 (PCI_SEGMENT_LIB_ADDRESS (Segment, SecondaryBus, 0, 0, (UINT32)Pointer + 1));
  }

  return Found;
}
