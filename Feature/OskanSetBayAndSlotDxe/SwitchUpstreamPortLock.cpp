/** @file
  Lock and unlock of the platform's PCIe switch upstream ports. A switch is
  unlocked for the BMC exchange only when a hot-plug capable downstream port
  of its own sits on its secondary bus, and is locked again afterwards.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "OskanSetBayAndSlotDxe.h"

#include <Library/OskanNvmeLib.h>

//
// Vendor-specific port lock register of the switch upstream port (extended
// configuration space); bit 30 set means unlocked.
//
#define SWITCH_PORT_LOCK_REGISTER_OFFSET  0xF60
#define SWITCH_PORT_LOCK_UNLOCKED         BIT30

/**
  TRUE when the function behind PciIo is an upstream port of one of the
  platform's own switches: port type 5, a platform subsystem vendor ID and a
  switch vendor ID. Tests the header type, reads the location and looks for
  the PCI Express capability first, in that order.

  @param[in]  PciIo     The function.
  @param[out] Segment   Its segment.
  @param[out] Bus       Its bus.
  @param[out] Device    Its device.
  @param[out] Function  Its function.

  @retval TRUE   An upstream port of a platform switch.
  @retval FALSE  Any other function.
**/
STATIC
BOOLEAN
IsPlatformSwitchUpstreamPort (
  IN  EFI_PCI_IO_PROTOCOL  *PciIo,
  OUT UINTN                *Segment,
  OUT UINTN                *Bus,
  OUT UINTN                *Device,
  OUT UINTN                *Function
  )
{
  UINT8                    HeaderType;
  UINT8                    PcieCapOffset;
  UINT16                   VendorId;
  PCI_REG_PCIE_CAPABILITY  PcieCapabilities;
  BOOLEAN                  PlatformSubsystemVendor;

  HeaderType = 0;
  PciIo->Pci.Read (PciIo, EfiPciIoWidthUint8, PCI_HEADER_TYPE_OFFSET, 1, &HeaderType);
  if (HeaderType == 0) {
    return FALSE;
  }

  //
  // A location that cannot be had reads as 0000:00:00.0, never as stack bytes.
  //
  *Segment  = 0;
  *Bus      = 0;
  *Device   = 0;
  *Function = 0;
  PciIo->GetLocation (PciIo, Segment, Bus, Device, Function);

  PcieCapOffset = FindPciCapability (PciIo, EFI_PCI_CAPABILITY_ID_PCIEXP);
  if (PcieCapOffset == 0) {
    return FALSE;
  }

  VendorId                = 0;
  PcieCapabilities.Uint16 = 0;
  PciIo->Pci.Read (PciIo, EfiPciIoWidthUint16, PCI_VENDOR_ID_OFFSET, 1, &VendorId);
  PciIo->Pci.Read (PciIo, EfiPciIoWidthUint16, PcieCapOffset + OFFSET_OF (PCI_CAPABILITY_PCIEXP, Capability), 1, &PcieCapabilities.Uint16);
  //
  // Without the capability there is no subsystem vendor, so the port is
  // none of the platform's even when PLATFORM_PCI_VENDOR_ID is 0.
  //
  PlatformSubsystemVendor = IsPlatformSubsystemVendor (PciIo);

  if (PcieCapabilities.Bits.DevicePortType != PCIE_DEVICE_PORT_TYPE_UPSTREAM_PORT) {
    return FALSE;
  }

  if (!PlatformSubsystemVendor) {
    return FALSE;
  }

  return (BOOLEAN)((VendorId == PLX_PCI_VENDOR_ID) || (VendorId == LSI_PCI_VENDOR_ID));
}

/**
  TRUE when function 0 of Device on (Segment, SecondaryBus) is a switch
  downstream port whose Slot Capabilities report Hot-Plug Capable. The
  capability pointers are followed as read; the walk stops at a pointer
  outside the capability area (0x40..0xFC, so an absent device's 0xFF ends it
  at once), at an ID of 0, at the PCI Express capability, or after as many
  steps as a well-formed list can have. A PCI Express capability whose Slot
  Capabilities would reach past 0xFF is not believed.

  @param[in] Segment       The segment.
  @param[in] SecondaryBus  The upstream port's secondary bus.
  @param[in] Device        The device on that bus.

  @retval TRUE   A hot-plug capable switch downstream port.
  @retval FALSE  Any other function, or none there.
**/
STATIC
BOOLEAN
IsHotPlugDownstreamPort (
  IN UINTN  Segment,
  IN UINT8  SecondaryBus,
  IN UINT8  Device
  )
{
  UINT8                         Pointer;
  UINT8                         CapabilityId;
  PCI_REG_PCIE_CAPABILITY       PortType;
  PCI_REG_PCIE_SLOT_CAPABILITY  SlotCapabilities;
  UINTN                         Steps;

  if (PciSegmentRead8 (PCI_SEGMENT_LIB_ADDRESS (Segment, SecondaryBus, Device, 0, PCI_HEADER_TYPE_OFFSET)) == 0) {
    return FALSE;
  }

  Pointer = PciSegmentRead8 (PCI_SEGMENT_LIB_ADDRESS (Segment, SecondaryBus, Device, 0, PCI_CAPBILITY_POINTER_OFFSET));
  for (Steps = 0; Steps < PCI_MAX_CAPABILITY_LIST_ENTRIES; Steps++) {
    if ((Pointer < PCI_CAPABILITY_LIST_FIRST) || (Pointer > PCI_CAPABILITY_LIST_LAST)) {
      return FALSE;
    }

    CapabilityId = PciSegmentRead8 (PCI_SEGMENT_LIB_ADDRESS (Segment, SecondaryBus, Device, 0, Pointer));
    if (CapabilityId == 0) {
      return FALSE;
    }

    if (CapabilityId == EFI_PCI_CAPABILITY_ID_PCIEXP) {
      if ((UINTN)Pointer + OFFSET_OF (PCI_CAPABILITY_PCIEXP, SlotCapability) + sizeof (UINT32) > PCI_MAX_CONFIG_OFFSET) {
        return FALSE;
      }

      //
      // The Device/Port Type is bits 7:4: the low byte of the register holds it.
      //
      PortType.Uint16 = PciSegmentRead8 (
                          PCI_SEGMENT_LIB_ADDRESS (Segment, SecondaryBus, Device, 0, Pointer + OFFSET_OF (PCI_CAPABILITY_PCIEXP, Capability))
                          );
      if (PortType.Bits.DevicePortType != PCIE_DEVICE_PORT_TYPE_DOWNSTREAM_PORT) {
        return FALSE;
      }

      SlotCapabilities.Uint32 = PciSegmentRead32 (
                                  PCI_SEGMENT_LIB_ADDRESS (Segment, SecondaryBus, Device, 0, Pointer + OFFSET_OF (PCI_CAPABILITY_PCIEXP, SlotCapability))
                                  );
      return (BOOLEAN)(SlotCapabilities.Bits.HotPlugCapable != 0);
    }

    Pointer = PciSegmentRead8 (PCI_SEGMENT_LIB_ADDRESS (Segment, SecondaryBus, Device, 0, Pointer + 1));
  }

  return FALSE;
}

/**
  Sets (Unlock) or clears bit 30 of the port lock register, keeping the other
  bits, and logs what the register holds afterwards. Nothing is written when
  the register cannot be read.

  @param[in] PciIo   The switch upstream port.
  @param[in] Unlock  TRUE sets the bit, FALSE clears it.
  @param[in] Bus     The port's bus, for the log line.
**/
STATIC
VOID
WriteSwitchPortLock (
  IN EFI_PCI_IO_PROTOCOL  *PciIo,
  IN BOOLEAN              Unlock,
  IN UINTN                Bus
  )
{
  EFI_STATUS  Status;
  UINT32      Value;
  UINT32      ReadBack;

  Value  = 0;
  Status = PciIo->Pci.Read (PciIo, EfiPciIoWidthUint32, SWITCH_PORT_LOCK_REGISTER_OFFSET, 1, &Value);
  if (EFI_ERROR (Status)) {
    return;
  }

  if (Unlock == TRUE) {
    Value |= SWITCH_PORT_LOCK_UNLOCKED;
  } else {
    Value &= ~SWITCH_PORT_LOCK_UNLOCKED;
  }

  PciIo->Pci.Write (PciIo, EfiPciIoWidthUint32, SWITCH_PORT_LOCK_REGISTER_OFFSET, 1, &Value);

  ReadBack = 0;
  PciIo->Pci.Read (PciIo, EfiPciIoWidthUint32, SWITCH_PORT_LOCK_REGISTER_OFFSET, 1, &ReadBack);
  if ((ReadBack & SWITCH_PORT_LOCK_UNLOCKED) != 0) {
    DEBUG ((DEBUG_INFO, "PLX at Bus 0x%x is set unlocked now\n", (UINT32)Bus));
  } else {
    DEBUG ((DEBUG_INFO, "PLX at Bus 0x%x is set locked now. \n", (UINT32)Bus));
  }
}

/**
  Unlocks or locks the upstream port of every platform switch that has a
  hot-plug capable downstream port (function 0 of a device on its secondary
  bus). Each switch is judged by its own downstream ports.

  @param[in] Unlock  TRUE (1) sets bit 30 of register 0xF60 (unlocked); any
                     other value clears it (locked).

  @retval EFI_SUCCESS    Every PCI I/O handle was looked at, whether or not a
                         switch was written, and the last handle's PCI I/O
                         was opened.
  @retval EFI_NOT_FOUND  There is no PCI I/O handle; nothing was touched.
  @retval others         LocateHandleBuffer failed, and nothing was touched;
                         or the status of the last handle's PCI I/O lookup.
**/
EFI_STATUS
ConfigureSwitchUpstreamPortLock (
  IN BOOLEAN  Unlock
  )
{
  EFI_STATUS           Status;
  EFI_STATUS           LookupStatus;
  UINTN                HandleCount;
  EFI_HANDLE           *HandleBuffer;
  UINTN                Index;
  EFI_PCI_IO_PROTOCOL  *PciIo;
  UINTN                Segment;
  UINTN                Bus;
  UINTN                Device;
  UINTN                Function;
  UINT8                SecondaryBus;
  UINT8                DownstreamDevice;
  BOOLEAN              HotPlugPortFound;

  Status = LocatePciIoHandles (&HandleCount, &HandleBuffer);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  LookupStatus = EFI_SUCCESS;
  for (Index = 0; Index < HandleCount; Index++) {
    LookupStatus = gBS->HandleProtocol (HandleBuffer[Index], &gEfiPciIoProtocolGuid, (VOID **)&PciIo);
    if (EFI_ERROR (LookupStatus) || (PciIo == NULL)) {
      continue;
    }

    if (!IsPlatformSwitchUpstreamPort (PciIo, &Segment, &Bus, &Device, &Function)) {
      continue;
    }

    DEBUG ((DEBUG_INFO, "Found Oskan switch at Bus 0x%x\n", (UINT32)Bus));

    SecondaryBus     = PciSegmentRead8 (PCI_SEGMENT_LIB_ADDRESS (Segment, Bus, Device, Function, PCI_BRIDGE_SECONDARY_BUS_REGISTER_OFFSET));
    HotPlugPortFound = FALSE;
    for (DownstreamDevice = 0; DownstreamDevice <= PCI_MAX_DEVICE; DownstreamDevice++) {
      if (IsHotPlugDownstreamPort (Segment, SecondaryBus, DownstreamDevice)) {
        HotPlugPortFound = TRUE;
        DEBUG ((
          DEBUG_INFO,
          "This down stream port is hotplug capable at Bus 0x%x Dev 0x%x which is under 0x%x\n",
          (UINT32)SecondaryBus,
          (UINT32)DownstreamDevice,
          (UINT32)Bus
          ));
      }
    }

    if (HotPlugPortFound) {
      WriteSwitchPortLock (PciIo, Unlock, Bus);
    }
  }

  //
  // The caller learns how the lookup of the last handle went; every handle
  // of the buffer carries PCI I/O, so only a failing platform makes it fail.
  //
  FreePool (HandleBuffer);
  return LookupStatus;
}
