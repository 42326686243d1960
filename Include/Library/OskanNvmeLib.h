/** @file
  OskanNvmeLib: PCI capability search, hot-plug test, max payload setter,
  bay/slot lookup through the published protocol, SMBIOS slot facts, and
  backplane identification from the CPLD.

  The library reaches the bus-to-bay/slot map only through
  OSKAN_SET_BAY_AND_SLOT_PROTOCOL, so it works linked into any driver.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef OSKAN_NVME_LIB_H_
#define OSKAN_NVME_LIB_H_

#include <OskanUefi.h>

#ifdef __cplusplus
extern "C" {
#endif

//
// Bay and slot values that mean "position unknown".
//
#define NVME_UNKNOWN_BAY   0xFE
#define NVME_UNKNOWN_SLOT  0xFE

//
// Number of bays a backplane table covers; higher bays are never E3.S.
//
#define NVME_BP_ID_TABLE_ENTRIES  8

/**
  One configuration byte read through a function's PCI I/O. The status is
  not examined; a failed read yields 0.

  @param[in] PciIo   The function's PCI I/O.
  @param[in] Offset  The configuration offset.

  @return The byte, or 0 when the read failed.
**/
STATIC inline UINT8
NvmePciIoRead8 (
  IN EFI_PCI_IO_PROTOCOL  *PciIo,
  IN UINT32               Offset
  )
{
  UINT8  Value;

  Value = 0;
  PciIo->Pci.Read (PciIo, EfiPciIoWidthUint8, Offset, 1, &Value);
  return Value;
}

/**
  One configuration word read through a function's PCI I/O, as NvmePciIoRead8.

  @param[in] PciIo   The function's PCI I/O.
  @param[in] Offset  The configuration offset.

  @return The word, or 0 when the read failed.
**/
STATIC inline UINT16
NvmePciIoRead16 (
  IN EFI_PCI_IO_PROTOCOL  *PciIo,
  IN UINT32               Offset
  )
{
  UINT16  Value;

  Value = 0;
  PciIo->Pci.Read (PciIo, EfiPciIoWidthUint16, Offset, 1, &Value);
  return Value;
}

/**
  Offset of the first capability with CapabilityId in the function's standard
  capability list, or 0 when there is none (or the list is malformed).

  @param[in] PciIo         The function's PCI I/O.
  @param[in] CapabilityId  The capability ID sought.

  @return The capability's configuration offset, or 0 when there is none.
**/
UINT8
FindPciCapability (
  IN EFI_PCI_IO_PROTOCOL  *PciIo,
  IN UINT8                CapabilityId
  );

/**
  TRUE when the function's PCI Express Slot Capabilities report Hot-Plug Capable.

  @param[in] PciIo  The port's PCI I/O.

  @retval TRUE   Slot Capabilities bit 6 is set.
  @retval FALSE  It is clear, or the function has no PCI Express capability.
**/
BOOLEAN
IsPortHotPlugCapable (
  IN EFI_PCI_IO_PROTOCOL  *PciIo
  );

/**
  Sets Max_Payload_Size (Device Control bits 7:5) of one port. A port
  without a PCI Express capability, or whose Device Control cannot be read,
  is passed over.

  @param[in] PciIo           The port.
  @param[in] MaxPayloadSize  3-bit encoding: 0 = 128 bytes, 1 = 256, ... 5 = 4096.

  @retval EFI_INVALID_PARAMETER  PciIo is NULL.
  @retval EFI_SUCCESS            Otherwise.
**/
EFI_STATUS
SetPortMaxPayloadSize (
  IN EFI_PCI_IO_PROTOCOL  *PciIo,
  IN UINT8                MaxPayloadSize
  );

/**
  Looks (Segment, Bus) up in the bus-to-bay/slot map, first match wins.

  @param[in]  Segment  Low 8 bits of the drive's PCI segment.
  @param[in]  Bus      The drive's bus (its port's secondary bus).
  @param[out] BayId    The record's bay.
  @param[out] SlotId   The record's slot.

  @retval EFI_SUCCESS            Found; *BayId and *SlotId written.
  @retval EFI_INVALID_PARAMETER  No map, or the pair is not in it; outputs untouched.
**/
EFI_STATUS
GetNVMeBaySlotFromBusNumber (
  IN  UINT8  Segment,
  IN  UINT8  Bus,
  OUT UINT8  *BayId,
  OUT UINT8  *SlotId
  );

/**
  Bay, slot and SMBIOS slot length of the drive on (Segment, Bus). The bay
  and slot keep the caller's values when the pair is not in the map.

  @param[in]     Segment     Low 8 bits of the drive's PCI segment.
  @param[in]     Bus         The drive's bus.
  @param[in]     Reserved    Not used; callers pass 0.
  @param[in,out] BayId       The bay, when found.
  @param[in,out] SlotId      The slot, when found.
  @param[out]    SlotLength  1 (other) for an unknown position, 3 (short) for
                             an E3.S bay, else 5 (2.5-inch drive form factor).

  @retval EFI_SUCCESS            The length is set.
  @retval EFI_INVALID_PARAMETER  An output pointer is NULL.
**/
EFI_STATUS
GetBaySlotIdAndSlotLength (
  IN  UINT8  Segment,
  IN  UINT8  Bus,
  IN  UINT8  Reserved,
  OUT UINT8  *BayId,
  OUT UINT8  *SlotId,
  OUT UINT8  *SlotLength
  );

/**
  SMBIOS slot type, data bus width, slot information and pitch of a port.

  @param[in]     PciIo          The port (root port or switch downstream port).
  @param[in,out] Record         The port's record.
  @param[in]     PcieCapOffset  Offset of the port's PCI Express capability.

  @retval EFI_INVALID_PARAMETER  PciIo or Record is NULL.
  @retval EFI_SUCCESS            The fields are filled.
  @retval other                  A configuration read failed; the record is
                                 unchanged.
**/
EFI_STATUS
GetSsdSlotType (
  IN EFI_PCI_IO_PROTOCOL  *PciIo,
  IN PCIE_SSD_SLOT_INFO   *Record,
  IN UINT8                PcieCapOffset
  );

/**
  Fills BpIdTable[bay] with the BP ID of each backplane payload in the CPLD.

  @param[out] BpIdTable   Table of 8 BP IDs, indexed by bay.
  @param[in]  BufferSize  Size of the table in bytes; BufferSize / 2 must be 8.

  @retval EFI_BAD_BUFFER_SIZE  BufferSize / 2 is not 8.
  @retval EFI_SUCCESS          Otherwise.
**/
EFI_STATUS
NVMeBackplaneIdentify (
  OUT UINT16  *BpIdTable,
  IN  UINT16  BufferSize
  );

/**
  Checks the size of a backplane ID table; reads and changes nothing in it.

  @param[in] BpIdTable   Table of 8 BP IDs.
  @param[in] BufferSize  Size of the table in bytes; BufferSize / 2 must be 8.

  @retval EFI_BAD_BUFFER_SIZE  BufferSize / 2 is not 8.
  @retval EFI_SUCCESS          Otherwise.
**/
EFI_STATUS
NVMeSledBackplaneNumber (
  IN UINT16  *BpIdTable,
  IN UINT16  BufferSize
  );

/**
  TRUE when the backplane serving BayId is an E3.S backplane.

  @param[in] BayId  Drive bay, 0 to 7; any higher bay is never E3.S.

  @retval TRUE   The bay's BP ID is in the E3.S list.
  @retval FALSE  It is not, or no payload names the bay (BP ID 0).
**/
BOOLEAN
IsE3Backplane (
  IN UINT8  BayId
  );

#ifdef __cplusplus
}
#endif

#endif
