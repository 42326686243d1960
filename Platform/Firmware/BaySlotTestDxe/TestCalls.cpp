/** @file
  One call of the bay/slot protocol, as a step or a listener makes it: the
  result line with the status (and the step's pool use), then what the call
  handed out.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "BaySlotTestDxe.h"

// Runs the one protocol service that a call byte selects, logs its status under a readable name,
// then prints the slot list or map that a successful call handed out. The name table is indexed by
// service number, so its order must follow the BOARD_SERVICE_* values 1 to 5, with entry 0 for the
// rest.
STATIC CONST CHAR8  *mServiceNames[] = {
  "none",
  "SetPcieSsdBayAndSlotNumbersToBrovik",
  "GetPcieSsdSlotInfoList",
  "PrepareNVMeBusToBaySlotMap",
  "GetNVMeBaySlotMap",
  "ConfigureMaxPayloadSize"
};

CONST CHAR8 *
CallName (
  IN UINT8  Call
  )
{
  UINTN  Service;

  // The mask drops the keep-records bit, so 0x82 gives service 2; 6 and 7 survive it but lie past
  // the table and become "none".
  Service = Call & BOARD_TEST_CALL_SERVICE_MASK;
  return mServiceNames[(Service < ARRAY_SIZE (mServiceNames)) ? Service : 0];
}

EFI_STATUS
MakeCall (
  IN OSKAN_SET_BAY_AND_SLOT_PROTOCOL  *BaySlot,
  IN CONST CHAR8                      *Kind,
  IN UINT8                            Call,
  IN BOOLEAN                          WatchPool
  )
{
  EFI_STATUS             Status;
  NVME_BUS_BAY_SLOT_MAP  *Map;
  PCIE_SSD_SLOT_INFO     *SlotInfoList;
  POOL_USE               Use;

  Map          = NULL;
  SlotInfoList = NULL;
  if (WatchPool) {
    StartPoolWatch ();
  }

  switch (Call & BOARD_TEST_CALL_SERVICE_MASK) {
    case BOARD_SERVICE_SET_BAY_AND_SLOT:
      Status = BaySlot->SetPcieSsdBayAndSlotNumbersToBrovik ();
      break;
    case BOARD_SERVICE_GET_SLOT_INFO_LIST:
      Status = BaySlot->GetPcieSsdSlotInfoList (&SlotInfoList);
      break;
    case BOARD_SERVICE_PREPARE_MAP:
      Status = BaySlot->PrepareNVMeBusToBaySlotMap ();
      break;
    case BOARD_SERVICE_GET_MAP:
      Status = BaySlot->GetNVMeBaySlotMap (&Map);
      break;
    case BOARD_SERVICE_CONFIGURE_PAYLOAD:
      Status = BaySlot->ConfigureMaxPayloadSize ();
      break;
    // Services 0, 6 and 7 call nothing, yet still get a result line.
    default:
      Status = EFI_UNSUPPORTED;
      break;
  }

  if (WatchPool) {
    // The watch ends before the message is formatted, so its counts exclude logging and the
    // printing below. Use is filled only on this path.
    StopPoolWatch (&Use);
    DEBUG ((
      DEBUG_INFO,
      "%a %a %a status=0x%lx allocations=%d frees=%d olderfrees=%d outstanding=%d unmatched=%d\n",
      RESULT_TAG,
      Kind,
      CallName (Call),
      Status,
      Use.Allocations,
      Use.Frees,
      Use.FreesOfOlderBuffers,
      Use.OutstandingBytes,
      Use.Unmatched
      ));
  } else {
    DEBUG ((DEBUG_INFO, "%a %a %a status=0x%lx\n", RESULT_TAG, Kind, CallName (Call), Status));
  }

  if (EFI_ERROR (Status)) {
    return Status;
  }

  if ((Call & BOARD_TEST_CALL_SERVICE_MASK) == BOARD_SERVICE_GET_SLOT_INFO_LIST) {
    PrintSlotInfoList (SlotInfoList, (BOOLEAN)((Call & BOARD_TEST_CALL_KEEP_RECORDS) != 0));
  } else if (Map != NULL) {
    PrintMap (Map);
  }

  return Status;
}
