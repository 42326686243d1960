/** @file
  Test driver of the bay/slot driver on the QEMU board: at ReadyToBoot, as
  the board's other drivers would, it calls the services the board file
  lists, runs the listeners of the driver's two named events, and prints
  everything a caller, the BMC and the registers see, one "BAYSLOT-TEST"
  line per fact, for bayslot-sim, which turns the lines into a run's trace
  (Tools/Qemu/README.md has the lines); then it powers the machine off.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef BAY_SLOT_TEST_DXE_H_
#define BAY_SLOT_TEST_DXE_H_

#include "../Common/BoardFiles.h"

extern "C" {
#include <Library/UefiRuntimeServicesTableLib.h>
}

//
// Every result line starts with this tag.
//
#define RESULT_TAG  "BAYSLOT-TEST"

//
// Most steps and listener calls the board files may give.
//
#define MAX_TEST_CALLS  64

//
// Pool use of one watched call, through the boot-services table.
//
typedef struct {
  UINTN    Allocations;
  UINTN    Frees;
  UINTN    FreesOfOlderBuffers;  ///< frees of buffers allocated before the watch
  UINTN    OutstandingBytes;     ///< allocated during the watch and not freed
  UINTN    Unmatched;            ///< allocations beyond the watch's table
} POOL_USE;

/**
  Wraps AllocatePool and FreePool of the boot-services table and starts
  counting from zero.
**/
VOID
StartPoolWatch (
  VOID
  );

/**
  Restores the two table entries.

  @param Use  Receives the pool use since StartPoolWatch.
**/
VOID
StopPoolWatch (
  OUT POOL_USE  *Use
  );

/**
  Reads the listener calls from their board file and registers one
  notification per named event, which prints an "event" line each time the
  event is signalled and makes that event's listener calls.

  @retval EFI_SUCCESS  Both are registered.
  @retval others       CreateEvent's or RegisterProtocolNotify's failure.
**/
EFI_STATUS
WatchNamedEvents (
  IN OSKAN_SET_BAY_AND_SLOT_PROTOCOL  *BaySlot
  );

/**
  Ends the listeners: a signal after this prints nothing and calls nothing.
**/
VOID
StopListening (
  VOID
  );

/**
  Makes one call of the bay/slot protocol and prints its result line, and
  the map or the slot records it hands out.

  @param BaySlot    The located protocol.
  @param Kind       "step N" or "listener", the start of the result line.
  @param Call       A BOARD_TEST_CALL byte.
  @param WatchPool  Whether to watch and print the call's pool use.
  @return           The service's status.
**/
EFI_STATUS
MakeCall (
  IN OSKAN_SET_BAY_AND_SLOT_PROTOCOL  *BaySlot,
  IN CONST CHAR8                      *Kind,
  IN UINT8                            Call,
  IN BOOLEAN                          WatchPool
  );

/**
  The name of the service a BOARD_TEST_CALL byte calls.
**/
CONST CHAR8 *
CallName (
  IN UINT8  Call
  );

/**
  Prints the map's three tables, with the location and PCI Express
  capability offset of every port.
**/
VOID
PrintMap (
  IN CONST NVME_BUS_BAY_SLOT_MAP  *Map
  );

/**
  Prints each slot record's bytes (the Next link as zeros), and frees the
  records unless Keep is set.
**/
VOID
PrintSlotInfoList (
  IN PCIE_SSD_SLOT_INFO  *List,
  IN BOOLEAN             Keep
  );

/**
  Prints every PCI I/O handle in buffer order with its location, and the
  rows of its configuration space that the driver's registers live in.

  @param Stage  "before" or "after".
**/
VOID
DumpConfigSpaces (
  IN CONST CHAR8  *Stage
  );

/**
  Wraps Pci.Write of every PCI root bridge: each write is printed with the
  register before, the value and the register after.
**/
VOID
StartConfigWriteWatch (
  VOID
  );

/**
  Restores every root bridge's Pci.Write.
**/
VOID
StopConfigWriteWatch (
  VOID
  );

/**
  Wraps SendIpmiCommand of the IPMI transport, when there is one: each
  exchange is printed with its request, status and response buffer.
**/
VOID
StartIpmiWatch (
  VOID
  );

/**
  Restores SendIpmiCommand.
**/
VOID
StopIpmiWatch (
  VOID
  );

/**
  Prints Size bytes as lower-case hex digits after Prefix, on one line.
**/
VOID
PrintHexLine (
  IN CONST CHAR8  *Prefix,
  IN CONST UINT8  *Bytes,
  IN UINTN        Size
  );

/**
  Prints the SMBIOS entry point of the EFI configuration table (the 64-bit
  one when there is one) and its structure table, as "smbios entry" and
  "smbios table" lines.
**/
VOID
PrintSmbiosTable (
  VOID
  );

/**
  Entry point: registers the run for ReadyToBoot. The module's generated
  AutoGen.c calls it by its C name.

  @retval EFI_SUCCESS  The run is registered.
  @retval others       The event could not be created.
**/
extern "C"
EFI_STATUS
EFIAPI
BaySlotTestDxeEntryPoint (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  );

#endif
