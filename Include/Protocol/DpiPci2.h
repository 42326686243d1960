/** @file
  DPI_PCI2_PROTOCOL: the platform's tables of NVMe drive ports with their
  backplane bay and slot: direct-connect ports on root ports, and ports below
  PCIe switches named by the root port above them.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef PROTOCOL_DPI_PCI2_H_
#define PROTOCOL_DPI_PCI2_H_

#include <Uefi.h>
#include <Protocol/DevicePath.h>

#define DPI_PCI2_PROTOCOL_GUID \
  { 0xB29D438B, 0xE616, 0x4A3E, { 0x95, 0x30, 0xB8, 0xEA, 0x15, 0xB3, 0x29, 0x8F } }

extern EFI_GUID  gDpiPci2ProtocolGuid;

//
// Bay or slot value meaning "the platform has none for this port".
//
#define DPI_NO_BAY_OR_SLOT  0xFF

typedef struct {
  UINT32                      LocationType;
  UINT8                       Reserved0[4];
  EFI_DEVICE_PATH_PROTOCOL    *DevicePath;
  UINT8                       Reserved1[0x17];
  UINT8                       Bay;
  UINT8                       Slot;
  UINT8                       Reserved2[7];
} DPI_DIRECT_PORT_ENTRY;

STATIC_ASSERT (sizeof (DPI_DIRECT_PORT_ENTRY) == 48, "DPI_DIRECT_PORT_ENTRY layout");
STATIC_ASSERT (OFFSET_OF (DPI_DIRECT_PORT_ENTRY, LocationType) == 0x00, "DPI_DIRECT_PORT_ENTRY layout");
STATIC_ASSERT (OFFSET_OF (DPI_DIRECT_PORT_ENTRY, DevicePath) == 0x08, "DPI_DIRECT_PORT_ENTRY layout");
STATIC_ASSERT (OFFSET_OF (DPI_DIRECT_PORT_ENTRY, Bay) == 0x27, "DPI_DIRECT_PORT_ENTRY layout");
STATIC_ASSERT (OFFSET_OF (DPI_DIRECT_PORT_ENTRY, Slot) == 0x28, "DPI_DIRECT_PORT_ENTRY layout");

typedef struct {
  UINT32    LocationId;
  UINT8     Reserved0[8];
  UINT8     Index;
  UINT8     RootPortSegment;
  UINT8     RootPortBus;
  UINT8     RootPortDevice;
  UINT8     RootPortFunction;
  UINT8     Bay;
  UINT8     Slot;
  UINT8     Reserved1[5];
} DPI_SWITCH_PORT_ENTRY;

STATIC_ASSERT (sizeof (DPI_SWITCH_PORT_ENTRY) == 24, "DPI_SWITCH_PORT_ENTRY layout");
STATIC_ASSERT (OFFSET_OF (DPI_SWITCH_PORT_ENTRY, LocationId) == 0x00, "DPI_SWITCH_PORT_ENTRY layout");
STATIC_ASSERT (OFFSET_OF (DPI_SWITCH_PORT_ENTRY, Index) == 0x0C, "DPI_SWITCH_PORT_ENTRY layout");
STATIC_ASSERT (OFFSET_OF (DPI_SWITCH_PORT_ENTRY, RootPortSegment) == 0x0D, "DPI_SWITCH_PORT_ENTRY layout");
STATIC_ASSERT (OFFSET_OF (DPI_SWITCH_PORT_ENTRY, RootPortBus) == 0x0E, "DPI_SWITCH_PORT_ENTRY layout");
STATIC_ASSERT (OFFSET_OF (DPI_SWITCH_PORT_ENTRY, RootPortDevice) == 0x0F, "DPI_SWITCH_PORT_ENTRY layout");
STATIC_ASSERT (OFFSET_OF (DPI_SWITCH_PORT_ENTRY, RootPortFunction) == 0x10, "DPI_SWITCH_PORT_ENTRY layout");
STATIC_ASSERT (OFFSET_OF (DPI_SWITCH_PORT_ENTRY, Bay) == 0x11, "DPI_SWITCH_PORT_ENTRY layout");
STATIC_ASSERT (OFFSET_OF (DPI_SWITCH_PORT_ENTRY, Slot) == 0x12, "DPI_SWITCH_PORT_ENTRY layout");

typedef struct _DPI_PCI2_PROTOCOL DPI_PCI2_PROTOCOL;

/**
  Gives the number of entries of the direct-connect table (one per drive port
  on a root port), or one entry of it.

  @param[in]  This   The protocol.
  @param[in]  Index  The entry to fill; ignored when Entry is NULL.
  @param[out] Entry  NULL to ask for the count only, else the entry to fill;
                     its DevicePath stays valid and writable while the
                     caller's map build runs.
  @param[out] Count  Receives the number of entries, with or without Entry.

  @retval EFI_SUCCESS  *Count is written, and with Entry the entry is filled.
  @return              An error status for an Index not below the count, or
                       when the table is missing; the bay/slot driver takes
                       a count of 0 the same way.
**/
typedef
EFI_STATUS
(EFIAPI *DPI_PCI2_GET_DIRECT_PORT_ENTRY)(
  IN  DPI_PCI2_PROTOCOL      *This,
  IN  UINT16                 Index,
  OUT DPI_DIRECT_PORT_ENTRY  *Entry,
  OUT UINT16                 *Count
  );

/**
  Gives the number of entries of the switch table (one per drive port below
  a PCIe switch), or one entry of it.

  @param[in]  This   The protocol.
  @param[in]  Index  The entry to fill; ignored when Entry is NULL.
  @param[out] Entry  NULL to ask for the count only, else the entry to fill.
  @param[out] Count  Receives the number of entries, with or without Entry.

  @retval EFI_SUCCESS  *Count is written, and with Entry the entry is filled.
  @return              An error status for an Index not below the count, or
                       when the table is missing; the bay/slot driver takes
                       a count of 0 the same way.
**/
typedef
EFI_STATUS
(EFIAPI *DPI_PCI2_GET_SWITCH_PORT_ENTRY)(
  IN  DPI_PCI2_PROTOCOL      *This,
  IN  UINT16                 Index,
  OUT DPI_SWITCH_PORT_ENTRY  *Entry,
  OUT UINT16                 *Count
  );

//
// Only members 1 and 8 are called; the others are the platform's.
//
struct _DPI_PCI2_PROTOCOL {
  VOID                              *Member0;
  DPI_PCI2_GET_DIRECT_PORT_ENTRY    GetDirectPortEntry;
  VOID                              *Member2;
  VOID                              *Member3;
  VOID                              *Member4;
  VOID                              *Member5;
  VOID                              *Member6;
  VOID                              *Member7;
  DPI_PCI2_GET_SWITCH_PORT_ENTRY    GetSwitchPortEntry;
};

STATIC_ASSERT (OFFSET_OF (DPI_PCI2_PROTOCOL, GetDirectPortEntry) == 1 * 8, "DPI_PCI2_PROTOCOL member positions");
STATIC_ASSERT (OFFSET_OF (DPI_PCI2_PROTOCOL, GetSwitchPortEntry) == 8 * 8, "DPI_PCI2_PROTOCOL member positions");

#endif
