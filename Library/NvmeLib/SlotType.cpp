/** @file
  SMBIOS slot type, data bus width, slot information and slot pitch of a
  drive port, from its PCI Express Link Capabilities and, for E3.S bays, the
  backplane directory.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Library/OskanNvmeLib.h>

typedef struct {
  UINT8    LinkCode;  ///< Max Link Speed code, or Maximum Link Width
  UINT8    Smbios;    ///< the SMBIOS value it maps to
} SLOT_CODE_MAP;

//
// Max Link Speed code to U.2 slot type; any other speed is taken as Gen 3.
//
STATIC CONST SLOT_CODE_MAP  mSlotTypeBySpeed[] = {
  { 2, SlotTypePciExpressGen2Sff_8639 },
  { 3, SlotTypePciExpressGen3Sff_8639 },
  { 4, SlotTypePCIExpressGen4SFF_8639 },
  { 5, SlotTypePCIExpressGen5SFF_8639 },
};

//
// Maximum Link Width (lanes) to slot data bus width.
//
STATIC CONST SLOT_CODE_MAP  mBusWidthByLinkWidth[] = {
  { 1,  SlotDataBusWidth1X  },
  { 2,  SlotDataBusWidth2X  },
  { 4,  SlotDataBusWidth4X  },
  { 8,  SlotDataBusWidth8X  },
  { 12, SlotDataBusWidth12X },
  { 16, SlotDataBusWidth16X },
  { 32, SlotDataBusWidth32X },
};

/**
  The SMBIOS value of LinkCode in Map, or Default when it is not listed.

  @param[in] Map       The table of link codes and their SMBIOS values.
  @param[in] Count     Its entries.
  @param[in] LinkCode  The code to look up.
  @param[in] Default   The value when LinkCode is not in Map.

  @return The SMBIOS value.
**/
STATIC
UINT8
LookUpSlotCode (
  IN CONST SLOT_CODE_MAP  *Map,
  IN UINTN                Count,
  IN UINT32               LinkCode,
  IN UINT8                Default
  )
{
  UINTN  Index;

  for (Index = 0; Index < Count; Index++) {
    if (Map[Index].LinkCode == LinkCode) {
      return Map[Index].Smbios;
    }
  }

  return Default;
}

/**
  Fills SlotType, SlotInformation, SlotDataBusWidth and, for an E3.S bay,
  SlotPitch of a drive port's record. An E3.S bay gets the E3 form-factor
  slot type whatever its link speed.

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
  )
{
  EFI_STATUS                    Status;
  UINTN                         Segment;
  UINTN                         Bus;
  UINTN                         Device;
  UINTN                         Function;
  UINT8                         SecondaryBus;
  PCI_REG_PCIE_LINK_CAPABILITY  LinkCapabilities;
  UINT32                        MaxLinkSpeed;
  UINT32                        MaxLinkWidth;
  UINT8                         BayId;
  UINT8                         SlotId;

  if ((PciIo == NULL) || (Record == NULL)) {
    return EFI_INVALID_PARAMETER;
  }

  Segment = 0;
  PciIo->GetLocation (PciIo, &Segment, &Bus, &Device, &Function);

  Status = PciIo->Pci.Read (PciIo, EfiPciIoWidthUint8, PCI_BRIDGE_SECONDARY_BUS_REGISTER_OFFSET, 1, &SecondaryBus);
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_INFO, "GetSsdSlotType: PciIo->Pci.Read failed with error Status %r\n", Status));
    return Status;
  }

  Status = PciIo->Pci.Read (
                        PciIo,
                        EfiPciIoWidthUint32,
                        (UINT32)PcieCapOffset + OFFSET_OF (PCI_CAPABILITY_PCIEXP, LinkCapability),
                        1,
                        &LinkCapabilities.Uint32
                        );
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_INFO, "GetSsdSlotType: PciIo->Pci.Read failed with error Status %r\n", Status));
    return Status;
  }

  DEBUG ((DEBUG_INFO, "GetSsdSlotTypeAndBusWidth:cae: starting switchcase\n"));

  MaxLinkSpeed     = LinkCapabilities.Bits.MaxLinkSpeed;
  Record->SlotType = LookUpSlotCode (
                       mSlotTypeBySpeed,
                       ARRAY_SIZE (mSlotTypeBySpeed),
                       MaxLinkSpeed,
                       SlotTypePciExpressGen3Sff_8639
                       );
  Record->SlotInformation = (UINT8)MaxLinkSpeed;

  if (!EFI_ERROR (GetNVMeBaySlotFromBusNumber ((UINT8)Segment, SecondaryBus, &BayId, &SlotId)) &&
      (BayId < NVME_BP_ID_TABLE_ENTRIES) &&
      IsE3Backplane (BayId))
  {
    Record->SlotType  = SlotTypeEnterpriseandDatacenter3E3FormFactorSlot;
    Record->SlotPitch = SMBIOS_SLOT_PITCH_E3_FORM_FACTOR;
  }

  MaxLinkWidth             = LinkCapabilities.Bits.MaxLinkWidth;
  Record->SlotDataBusWidth = LookUpSlotCode (
                               mBusWidthByLinkWidth,
                               ARRAY_SIZE (mBusWidthByLinkWidth),
                               MaxLinkWidth,
                               SlotDataBusWidthUnknown
                               );
  return EFI_SUCCESS;
}
