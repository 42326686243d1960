/** @file
  The test driver's run: at ReadyToBoot, when PCI enumeration is long done,
  the configuration space of every PCI function, then the steps of the board
  file between two selections of the window file (which QEMU's fw_cfg trace
  shows, so that its configuration-write trace can be cut to the steps),
  the configuration space again, the map as the driver hands it out after
  the steps, the SMBIOS table once the notifications the steps queued have
  run, and the power-off that ends the QEMU run.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "BaySlotTestDxe.h"

extern "C" {
#include <Library/QemuFwCfgLib.h>
}

//
// Without a steps file: the steps a board runs by default, the publication,
// the slot records and the max payload size.
//
STATIC CONST UINT8  mDefaultSteps[] = {
  BOARD_SERVICE_SET_BAY_AND_SLOT,
  BOARD_SERVICE_GET_SLOT_INFO_LIST,
  BOARD_SERVICE_CONFIGURE_PAYLOAD
};

//
// The step that loads the driver is the board's step 0: the DXE core
// dispatched the driver long before this run.
//
#define FIRST_CALLED_STEP  1

/**
  Selects the window file, as the steps begin or end, and prints its key.

  @retval TRUE  The board has a window file.
**/
STATIC
BOOLEAN
MarkWindow (
  IN CONST CHAR8  *Edge
  )
{
  FIRMWARE_CONFIG_ITEM  Item;
  UINTN                 Size;

  if (RETURN_ERROR (QemuFwCfgFindFile (BOARD_FILE_TEST_WINDOW, &Item, &Size))) {
    DEBUG ((DEBUG_ERROR, "%a error window file absent\n", RESULT_TAG));
    return FALSE;
  }

  QemuFwCfgSelectItem (Item);
  DEBUG ((DEBUG_INFO, "%a window %a key=0x%x\n", RESULT_TAG, Edge, Item));
  return TRUE;
}

/**
  Runs the board's steps, each with a begin line and its result lines.
**/
STATIC
VOID
RunSteps (
  IN OSKAN_SET_BAY_AND_SLOT_PROTOCOL  *BaySlot
  )
{
  UINT8       Steps[MAX_TEST_CALLS];
  CONST UINT8 *Calls;
  UINTN       Count;
  UINTN       Index;
  CHAR8       Kind[16];

  Calls = Steps;
  if (EFI_ERROR (ReadSmallBoardFile (BOARD_FILE_TEST_STEPS, Steps, sizeof (Steps), &Count))) {
    Calls = mDefaultSteps;
    Count = ARRAY_SIZE (mDefaultSteps);
  }

  for (Index = 0; Index < Count; Index++) {
    AsciiSPrint (Kind, sizeof (Kind), "step %d", Index + FIRST_CALLED_STEP);
    DEBUG ((DEBUG_INFO, "%a %a %a begin\n", RESULT_TAG, Kind, CallName (Calls[Index])));
    MakeCall (BaySlot, Kind, Calls[Index], TRUE);
  }
}

/**
  The whole run; without the bay/slot protocol or the event registration it
  prints an error line instead.
**/
STATIC
VOID
RunBoard (
  VOID
  )
{
  EFI_STATUS                       Status;
  OSKAN_SET_BAY_AND_SLOT_PROTOCOL  *BaySlot;
  NVME_BUS_BAY_SLOT_MAP            *Map;

  Status = gBS->LocateProtocol (&gOskanSetBayAndSlotProtocolGuid, NULL, (VOID **)&BaySlot);
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "%a error protocol %r\n", RESULT_TAG, Status));
    return;
  }

  DEBUG ((DEBUG_INFO, "%a protocol revision=%ld\n", RESULT_TAG, BaySlot->Revision));
  DumpConfigSpaces ("before");
  Status = WatchNamedEvents (BaySlot);
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "%a error events %r\n", RESULT_TAG, Status));
    return;
  }

  if (!MarkWindow ("begin")) {
    return;
  }

  StartConfigWriteWatch ();
  StartIpmiWatch ();
  RunSteps (BaySlot);
  StopIpmiWatch ();
  StopConfigWriteWatch ();
  MarkWindow ("end");
  StopListening ();
  DumpConfigSpaces ("after");

  //
  // The map as a caller would get it after the steps, for the report of a
  // board whose steps never asked for it.
  //
  Map    = NULL;
  Status = BaySlot->GetNVMeBaySlotMap (&Map);
  DEBUG ((DEBUG_INFO, "%a probe status=0x%lx\n", RESULT_TAG, Status));
  if (!EFI_ERROR (Status) && (Map != NULL)) {
    PrintMap (Map);
  }
}

/**
  After the run: the SMBIOS table, then power-off. Signalled at the end of
  the ReadyToBoot notification, this runs after every TPL_CALLBACK
  notification that the run's named events queued, the SMBIOS producer's
  among them.
**/
STATIC
VOID
EFIAPI
FinishRun (
  IN EFI_EVENT  Event,
  IN VOID       *Context
  )
{
  if (Event != NULL) {
    gBS->CloseEvent (Event);
  }

  PrintSmbiosTable ();
  DEBUG ((DEBUG_INFO, "%a done\n", RESULT_TAG));
  gRT->ResetSystem (EfiResetShutdown, EFI_SUCCESS, 0, NULL);
}

/**
  ReadyToBoot notification: the run, once, then its end. ReadyToBoot is
  signalled again for every boot option tried, so the event is closed first.
**/
STATIC
VOID
EFIAPI
RunAtReadyToBoot (
  IN EFI_EVENT  Event,
  IN VOID       *Context
  )
{
  EFI_EVENT  Finish;

  gBS->CloseEvent (Event);
  RunBoard ();
  if (EFI_ERROR (gBS->CreateEvent (EVT_NOTIFY_SIGNAL, TPL_CALLBACK, FinishRun, NULL, &Finish))) {
    FinishRun (NULL, NULL);
    return;
  }

  gBS->SignalEvent (Finish);
}

EFI_STATUS
EFIAPI
BaySlotTestDxeEntryPoint (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  EFI_EVENT  ReadyToBoot;

  return EfiCreateEventReadyToBootEx (TPL_CALLBACK, RunAtReadyToBoot, NULL, &ReadyToBoot);
}
