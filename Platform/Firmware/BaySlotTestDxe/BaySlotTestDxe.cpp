/** @file
  The test driver's run: at ReadyToBoot, when PCI enumeration is long done,
  the five services in the order a platform would call them (the map build
  twice, to see the once-only guard), each with its status, the event counts
  and its pool use; then the machine is powered off, which ends the QEMU run.
**/
#include "BaySlotTestDxe.h"

/**
  Prints one service's result line: its status, the event counts so far and
  the pool use of the call.
**/
STATIC
VOID
PrintCall (
  IN CONST CHAR8     *Name,
  IN EFI_STATUS      Status,
  IN CONST POOL_USE  *Use
  )
{
  DEBUG ((
    DEBUG_INFO,
    "%a call %a status=0x%lx completed=%d available=%d allocations=%d frees=%d olderfrees=%d outstanding=%d unmatched=%d\n",
    RESULT_TAG,
    Name,
    Status,
    NamedEventCount (WatchedEventCompleted),
    NamedEventCount (WatchedEventAvailable),
    Use->Allocations,
    Use->Frees,
    Use->FreesOfOlderBuffers,
    Use->OutstandingBytes,
    Use->Unmatched
    ));
}

/**
  Locates the bay/slot protocol and runs every service once; without the
  protocol or the event registration it prints an error line instead.
**/
STATIC
VOID
RunServices (
  VOID
  )
{
  EFI_STATUS                       Status;
  OSKAN_SET_BAY_AND_SLOT_PROTOCOL  *BaySlot;
  NVME_BUS_BAY_SLOT_MAP            *Map;
  PCIE_SSD_SLOT_INFO               *SlotInfoList;
  POOL_USE                         Use;

  Status = WatchNamedEvents ();
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "%a error events %r\n", RESULT_TAG, Status));
    return;
  }

  Status = gBS->LocateProtocol (&gOskanSetBayAndSlotProtocolGuid, NULL, (VOID **)&BaySlot);
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "%a error protocol %r\n", RESULT_TAG, Status));
    return;
  }

  DEBUG ((DEBUG_INFO, "%a protocol revision=%ld\n", RESULT_TAG, BaySlot->Revision));

  StartPoolWatch ();
  Status = BaySlot->PrepareNVMeBusToBaySlotMap ();
  StopPoolWatch (&Use);
  PrintCall ("PrepareNVMeBusToBaySlotMap", Status, &Use);

  StartPoolWatch ();
  Status = BaySlot->PrepareNVMeBusToBaySlotMap ();
  StopPoolWatch (&Use);
  PrintCall ("PrepareNVMeBusToBaySlotMapAgain", Status, &Use);

  Map = NULL;
  StartPoolWatch ();
  Status = BaySlot->GetNVMeBaySlotMap (&Map);
  StopPoolWatch (&Use);
  PrintCall ("GetNVMeBaySlotMap", Status, &Use);
  if (!EFI_ERROR (Status) && (Map != NULL)) {
    PrintMap (Map);
  }

  StartPoolWatch ();
  Status = BaySlot->SetPcieSsdBayAndSlotNumbersToBrovik ();
  StopPoolWatch (&Use);
  PrintCall ("SetPcieSsdBayAndSlotNumbersToBrovik", Status, &Use);

  SlotInfoList = NULL;
  StartPoolWatch ();
  Status = BaySlot->GetPcieSsdSlotInfoList (&SlotInfoList);
  StopPoolWatch (&Use);
  PrintCall ("GetPcieSsdSlotInfoList", Status, &Use);
  if (!EFI_ERROR (Status)) {
    PrintAndFreeSlotInfoList (SlotInfoList);
  }

  StartPoolWatch ();
  Status = BaySlot->ConfigureMaxPayloadSize ();
  StopPoolWatch (&Use);
  PrintCall ("ConfigureMaxPayloadSize", Status, &Use);

  DEBUG ((DEBUG_INFO, "%a done\n", RESULT_TAG));
}

/**
  ReadyToBoot notification: the run, once, then power-off. ReadyToBoot is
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
  gBS->CloseEvent (Event);
  RunServices ();
  gRT->ResetSystem (EfiResetShutdown, EFI_SUCCESS, 0, NULL);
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
