/** @file
  Capability-list search and the hot-plug test of a PCI Express port.

  The list comes from the device, so the walk trusts none of it: it is bounded
  in length, stays inside the standard capability area, and refuses a PCI
  Express capability too close to the end of that area for the registers that
  callers later read and write through it.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Library/OskanNvmeLib.h>

//
// Bytes of the PCI Express capability that callers touch: up to the end of
// Slot Capabilities, which lies beyond Device Control.
//
#define PCIE_CAPABILITY_USED_BYTES  (OFFSET_OF (PCI_CAPABILITY_PCIEXP, SlotCapability) + sizeof (UINT32))

/**
  Offset of the first capability with CapabilityId in the function's standard
  capability list.

  The list pointer is taken from register 0x14 for a CardBus bridge and from
  0x34 otherwise; pointers are followed with their two low bits cleared. The
  walk ends at a zero pointer, after an ID of 0xFF (a function reading all
  ones), at a pointer outside 0x40..0xFC, and after 48 capabilities. A PCI
  Express capability whose Slot Capabilities would reach past 0xFF counts as
  absent.

  @param[in] PciIo         The function's PCI I/O.
  @param[in] CapabilityId  The capability ID sought.

  @return The capability's configuration offset, or 0 when there is none.
**/
UINT8
FindPciCapability (
  IN EFI_PCI_IO_PROTOCOL  *PciIo,
  IN UINT8                CapabilityId
  )
{
  UINT8   HeaderType;
  UINT8   Pointer;
  UINT8   LastId;
  UINT32  Examined;

  HeaderType = NvmePciIoRead8 (PciIo, PCI_HEADER_TYPE_OFFSET);
  if ((HeaderType & HEADER_LAYOUT_CODE) == HEADER_TYPE_CARDBUS_BRIDGE) {
    Pointer = NvmePciIoRead8 (PciIo, EFI_PCI_CARDBUS_BRIDGE_CAPABILITY_PTR);
  } else {
    Pointer = NvmePciIoRead8 (PciIo, PCI_CAPBILITY_POINTER_OFFSET);
  }

  Pointer &= PCI_CAPABILITY_POINTER_MASK;
  LastId   = 0;

  for (Examined = 0; Examined < PCI_MAX_CAPABILITY_LIST_ENTRIES; Examined++) {
    if ((Pointer == 0) || (LastId == MAX_UINT8)) {
      return 0;
    }

    if ((Pointer < PCI_CAPABILITY_LIST_FIRST) || (Pointer > PCI_CAPABILITY_LIST_LAST)) {
      return 0;
    }

    LastId = NvmePciIoRead8 (PciIo, Pointer);
    if (LastId == CapabilityId) {
      //
      // The first capability with the ID is the function's: one too close
      // to the end is not passed over for another further down the list.
      //
      if ((CapabilityId == EFI_PCI_CAPABILITY_ID_PCIEXP) &&
          ((UINTN)Pointer + PCIE_CAPABILITY_USED_BYTES > PCI_MAX_CONFIG_OFFSET))
      {
        return 0;
      }

      return Pointer;
    }

    Pointer = NvmePciIoRead8 (PciIo, (UINT32)Pointer + 1) & PCI_CAPABILITY_POINTER_MASK;
  }

  return 0;
}

/**
  Whether the function's PCI Express Slot Capabilities report Hot-Plug Capable.

  @param[in] PciIo  The port's PCI I/O.

  @retval TRUE   Slot Capabilities bit 6 is set.
  @retval FALSE  It is clear, or the function has no PCI Express capability.
**/
BOOLEAN
IsPortHotPlugCapable (
  IN EFI_PCI_IO_PROTOCOL  *PciIo
  )
{
  UINT8                         PcieCap;
  PCI_REG_PCIE_SLOT_CAPABILITY  SlotCapabilities;

  PcieCap = FindPciCapability (PciIo, EFI_PCI_CAPABILITY_ID_PCIEXP);
  if (PcieCap == 0) {
    return FALSE;
  }

  //
  // Hot-Plug Capable is bit 6: the low byte of Slot Capabilities holds it.
  //
  SlotCapabilities.Uint32 = NvmePciIoRead8 (PciIo, (UINT32)PcieCap + OFFSET_OF (PCI_CAPABILITY_PCIEXP, SlotCapability));
  return (BOOLEAN)(SlotCapabilities.Bits.HotPlugCapable != 0);
}
