/** @file
  Entry point of the test application: the five services in the order a
  platform would call them, each with its status and the event counts.
**/
#include "BaySlotTestApp.h"

#include <Library/DebugLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiDriverEntryPoint.h>

/**
  Prints one service's result line.
**/
STATIC
VOID
PrintCall (
  IN CONST CHAR8  *Name,
  IN EFI_STATUS   Status
  )
{
  DEBUG ((
    DEBUG_INFO,
    "%a call %a status=0x%lx completed=%d available=%d\n",
    RESULT_TAG,
    Name,
    Status,
    NamedEventCount (WatchedEventCompleted),
    NamedEventCount (WatchedEventAvailable)
    ));
}

/**
  Locates the bay/slot protocol and runs every service once.

  @retval EFI_SUCCESS  The services ran (whatever they returned).
  @retval others       The protocol or the event registration is missing.
**/
EFI_STATUS
EFIAPI
BaySlotTestAppEntryPoint (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  EFI_STATUS                       Status;
  OSKAN_SET_BAY_AND_SLOT_PROTOCOL  *BaySlot;
  NVME_BUS_BAY_SLOT_MAP            *Map;
  PCIE_SSD_SLOT_INFO               *SlotInfoList;

  Status = WatchNamedEvents ();
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "%a error events %r\n", RESULT_TAG, Status));
    return Status;
  }

  Status = gBS->LocateProtocol (&gOskanSetBayAndSlotProtocolGuid, NULL, (VOID **)&BaySlot);
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "%a error protocol %r\n", RESULT_TAG, Status));
    return Status;
  }

  DEBUG ((DEBUG_INFO, "%a protocol revision=%ld\n", RESULT_TAG, BaySlot->Revision));

  PrintCall ("PrepareNVMeBusToBaySlotMap", BaySlot->PrepareNVMeBusToBaySlotMap ());

  Map    = NULL;
  Status = BaySlot->GetNVMeBaySlotMap (&Map);
  PrintCall ("GetNVMeBaySlotMap", Status);
  if (!EFI_ERROR (Status) && (Map != NULL)) {
    PrintMap (Map);
  }

  PrintCall ("SetPcieSsdBayAndSlotNumbersToBrovik", BaySlot->SetPcieSsdBayAndSlotNumbersToBrovik ());

  SlotInfoList = NULL;
  Status       = BaySlot->GetPcieSsdSlotInfoList (&SlotInfoList);
  PrintCall ("GetPcieSsdSlotInfoList", Status);
  if (!EFI_ERROR (Status)) {
    PrintAndFreeSlotInfoList (SlotInfoList);
  }

  PrintCall ("ConfigureMaxPayloadSize", BaySlot->ConfigureMaxPayloadSize ());

  DEBUG ((DEBUG_INFO, "%a done\n", RESULT_TAG));
  return EFI_SUCCESS;
}

/**
  The module's one entry point, called by the entry glue.
**/
EFI_STATUS
ProcessModuleEntryPointList (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  return BaySlotTestAppEntryPoint (ImageHandle, SystemTable);
}
