/** @file
  Test driver of the bay/slot driver on the QEMU board: at ReadyToBoot, as a
  platform driver would, it registers for the driver's two named events,
  calls its five services through the located protocol and prints what a
  caller sees, one "BAYSLOT-TEST" line per fact, for the host script that
  checks a QEMU run; then it powers the machine off.
**/
#ifndef BAY_SLOT_TEST_DXE_H_
#define BAY_SLOT_TEST_DXE_H_

#include <OskanUefi.h>

extern "C" {
#include <Library/UefiRuntimeServicesTableLib.h>
}

//
// Every result line starts with this tag.
//
#define RESULT_TAG  "BAYSLOT-TEST"

//
// The two named events, in the order their counts are printed.
//
typedef enum {
  WatchedEventCompleted,
  WatchedEventAvailable,
  WatchedEventCount
} WATCHED_EVENT;

/**
  Creates one notification event per named event and registers it for the
  event's GUID.

  @retval EFI_SUCCESS  Both are registered.
  @retval others       CreateEvent's or RegisterProtocolNotify's failure.
**/
EFI_STATUS
WatchNamedEvents (
  VOID
  );

/**
  How many times the named event has been signalled so far.
**/
UINTN
NamedEventCount (
  IN WATCHED_EVENT  Event
  );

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
  Prints the map's three tables, with the location and PCI Express
  capability offset of every port.
**/
VOID
PrintMap (
  IN CONST NVME_BUS_BAY_SLOT_MAP  *Map
  );

/**
  Prints each slot record's bytes (the Next link as zeros) and frees the list.
**/
VOID
PrintAndFreeSlotInfoList (
  IN PCIE_SSD_SLOT_INFO  *List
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
