/** @file
  Configuration writes as the registers take them: Pci.Write of every PCI
  root bridge is wrapped while the steps run (every PCI I/O write reaches a
  function through its root bridge), and each register written is printed
  with what it held before, the value written and what it holds after, as
  read through the same root bridge.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "BaySlotTestDxe.h"

extern "C" {
#include <Protocol/PciRootBridgeIo.h>
}

//
// Most root bridges followed (the q35 board's own and its extra root buses).
//
#define MAX_WATCHED_ROOT_BRIDGES  16

//
// Elements of one write printed with their registers; the driver writes one.
//
#define MAX_WATCHED_ELEMENTS  64

//
// EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH: the element size is in bits 1:0,
// the FIFO and fill forms follow the four plain ones.
//
#define PCI_WIDTH_SIZE_MASK    0x3
#define PCI_WIDTH_FIFO_FIRST   EfiPciWidthFifoUint8
#define PCI_WIDTH_FILL_FIRST   EfiPciWidthFillUint8

//
// EFI_PCI_ADDRESS fields of a configuration address.
//
#define PCI_ADDRESS_REGISTER(Address)           ((UINT32)((Address) & 0xFF))
#define PCI_ADDRESS_FUNCTION(Address)           ((UINT32)(((Address) >> 8) & 0xFF))
#define PCI_ADDRESS_DEVICE(Address)             ((UINT32)(((Address) >> 16) & 0xFF))
#define PCI_ADDRESS_BUS(Address)                ((UINT32)(((Address) >> 24) & 0xFF))
#define PCI_ADDRESS_EXTENDED_REGISTER(Address)  ((UINT32)RShiftU64 ((Address), 32))

typedef struct {
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL           *RootBridge;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM    OriginalWrite;
} WATCHED_ROOT_BRIDGE;

STATIC WATCHED_ROOT_BRIDGE  mWatched[MAX_WATCHED_ROOT_BRIDGES];
STATIC UINTN                mWatchedCount;

/**
  Reads one register of Size bytes at Address through the root bridge.
**/
STATIC
UINT64
ReadRegister (
  IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL  *RootBridge,
  IN UINTN                            WidthCode,
  IN UINT64                           Address
  )
{
  UINT64  Value;

  Value = 0;
  RootBridge->Pci.Read (RootBridge, (EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH)WidthCode, Address, 1, &Value);
  return Value;
}

/**
  The configuration address of element Index of a write.
**/
STATIC
UINT64
ElementAddress (
  IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH  Width,
  IN UINT64                                 Address,
  IN UINTN                                  Index
  )
{
  UINTN  Size;

  Size = (UINTN)1 << (Width & PCI_WIDTH_SIZE_MASK);
  if ((Width >= PCI_WIDTH_FIFO_FIRST) && (Width < PCI_WIDTH_FILL_FIRST)) {
    return Address;
  }

  if (PCI_ADDRESS_EXTENDED_REGISTER (Address) != 0) {
    return Address + LShiftU64 (Index * Size, 32);
  }

  return Address + Index * Size;
}

/**
  Pci.Write wrapper: reads every register the write reaches, writes, reads
  them again and prints one line per register.
**/
STATIC
EFI_STATUS
EFIAPI
WatchedPciWrite (
  IN     EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL        *This,
  IN     EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH  Width,
  IN     UINT64                                 Address,
  IN     UINTN                                  Count,
  IN OUT VOID                                   *Buffer
  )
{
  UINT64                                  Before[MAX_WATCHED_ELEMENTS];
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM  Original;
  EFI_STATUS                              Status;
  UINTN                                   WidthCode;
  UINTN                                   Size;
  UINTN                                   Index;
  UINTN                                   Watched;
  UINT64                                  Element;
  UINT64                                  Value;
  UINT32                                  Offset;

  Original = NULL;
  for (Index = 0; Index < mWatchedCount; Index++) {
    if (mWatched[Index].RootBridge == This) {
      Original = mWatched[Index].OriginalWrite;
    }
  }

  if ((Original == NULL) || (Width >= EfiPciWidthMaximum) || (Buffer == NULL)) {
    return (Original == NULL) ? EFI_UNSUPPORTED : EFI_INVALID_PARAMETER;
  }

  WidthCode = Width & PCI_WIDTH_SIZE_MASK;
  Size      = (UINTN)1 << WidthCode;
  Watched   = MIN (Count, ARRAY_SIZE (Before));
  for (Index = 0; Index < Watched; Index++) {
    Before[Index] = ReadRegister (This, WidthCode, ElementAddress (Width, Address, Index));
  }

  Status = Original (This, Width, Address, Count, Buffer);
  for (Index = 0; Index < Watched; Index++) {
    Element = ElementAddress (Width, Address, Index);
    Value   = 0;
    CopyMem (&Value, (UINT8 *)Buffer + ((Width >= PCI_WIDTH_FILL_FIRST) ? 0 : Index * Size), Size);
    Offset = (PCI_ADDRESS_EXTENDED_REGISTER (Element) != 0) ? PCI_ADDRESS_EXTENDED_REGISTER (Element) : PCI_ADDRESS_REGISTER (Element);
    DEBUG ((
      DEBUG_INFO,
      "%a write 0x%x:0x%x:0x%x.0x%x offset=0x%x width=%d before=0x%lx value=0x%lx after=0x%lx\n",
      RESULT_TAG,
      This->SegmentNumber,
      PCI_ADDRESS_BUS (Element),
      PCI_ADDRESS_DEVICE (Element),
      PCI_ADDRESS_FUNCTION (Element),
      Offset,
      Size,
      Before[Index],
      Value,
      ReadRegister (This, WidthCode, Element)
      ));
  }

  return Status;
}

VOID
StartConfigWriteWatch (
  VOID
  )
{
  EFI_HANDLE                       *Handles;
  UINTN                            HandleCount;
  UINTN                            Index;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL  *RootBridge;

  mWatchedCount = 0;
  if (EFI_ERROR (gBS->LocateHandleBuffer (ByProtocol, &gEfiPciRootBridgeIoProtocolGuid, NULL, &HandleCount, &Handles))) {
    return;
  }

  for (Index = 0; (Index < HandleCount) && (mWatchedCount < MAX_WATCHED_ROOT_BRIDGES); Index++) {
    if (EFI_ERROR (gBS->HandleProtocol (Handles[Index], &gEfiPciRootBridgeIoProtocolGuid, (VOID **)&RootBridge))) {
      continue;
    }

    mWatched[mWatchedCount].RootBridge    = RootBridge;
    mWatched[mWatchedCount].OriginalWrite = RootBridge->Pci.Write;
    RootBridge->Pci.Write                 = WatchedPciWrite;
    mWatchedCount++;
  }

  FreePool (Handles);
}

VOID
StopConfigWriteWatch (
  VOID
  )
{
  UINTN  Index;

  for (Index = 0; Index < mWatchedCount; Index++) {
    mWatched[Index].RootBridge->Pci.Write = mWatched[Index].OriginalWrite;
  }

  mWatchedCount = 0;
}
