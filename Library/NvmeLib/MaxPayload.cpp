/** @file
  Sets the PCI Express Max_Payload_Size of one port (Device Control bits 7:5).

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Library/OskanNvmeLib.h>

/**
  Sets Max_Payload_Size of one port to MaxPayloadSize. Only the low byte of
  Device Control is read and written; its bits 4:0 are kept. A port already
  at the size is not written. A port without a PCI Express capability has no
  such field and is passed over.

  @param[in] PciIo           The port.
  @param[in] MaxPayloadSize  3-bit encoding: 0 = 128 bytes, 1 = 256, ... 5 = 4096.

  A port whose Device Control cannot be read is passed over too: writing back
  a byte that was never read would change bits the port did not have.

  @retval EFI_INVALID_PARAMETER  PciIo is NULL.
  @retval EFI_SUCCESS            The port holds the size, or was passed over.
**/
EFI_STATUS
SetPortMaxPayloadSize (
  IN EFI_PCI_IO_PROTOCOL  *PciIo,
  IN UINT8                MaxPayloadSize
  )
{
  EFI_STATUS                   Status;
  UINT8                        PcieCapOffset;
  UINT32                       DeviceControlOffset;
  PCI_REG_PCIE_DEVICE_CONTROL  DeviceControl;
  UINT8                        Current;

  if (PciIo == NULL) {
    return EFI_INVALID_PARAMETER;
  }

  //
  // Offset 0 would make the write land on the Revision ID.
  //
  PcieCapOffset = FindPciCapability (PciIo, EFI_PCI_CAPABILITY_ID_PCIEXP);
  if (PcieCapOffset == 0) {
    return EFI_SUCCESS;
  }

  DeviceControlOffset = (UINT32)PcieCapOffset + OFFSET_OF (PCI_CAPABILITY_PCIEXP, DeviceControl);
  //
  // Max_Payload_Size is bits 7:5: the register's low byte is read and written.
  //
  DeviceControl.Uint16 = 0;
  Status               = PciIo->Pci.Read (PciIo, EfiPciIoWidthUint8, DeviceControlOffset, 1, &DeviceControl.Uint16);
  if (EFI_ERROR (Status)) {
    return EFI_SUCCESS;
  }

  Current = (UINT8)DeviceControl.Bits.MaxPayloadSize;
  DEBUG ((DEBUG_INFO, "MaxPayload of port default = %d \n", Current));
  if (Current == MaxPayloadSize) {
    return EFI_SUCCESS;
  }

  DeviceControl.Bits.MaxPayloadSize = MaxPayloadSize;
  DEBUG ((DEBUG_INFO, "MaxPayloadSize of port set to  = %d \n", MaxPayloadSize));
  PciIo->Pci.Write (PciIo, EfiPciIoWidthUint8, DeviceControlOffset, 1, &DeviceControl.Uint16);
  return EFI_SUCCESS;
}
