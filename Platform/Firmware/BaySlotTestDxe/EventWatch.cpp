/** @file
  The driver's two named events: a protocol notification on each GUID,
  which prints an "event" line each time the event is signalled and makes
  the listener calls the board file gives for that event, in its order.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "BaySlotTestDxe.h"

STATIC CONST CHAR8  *mEventNames[BOARD_EVENT_COUNT] = {
  "gNvmeTessaroBaySlotDataCompletedGuid",
  "gNvmeLegacyBaySlotDataAvailableGuid"
};

STATIC UINT8                            mEventIds[BOARD_EVENT_COUNT] = {
  BOARD_EVENT_MAP_COMPLETED,
  BOARD_EVENT_DATA_AVAILABLE
};
STATIC BOARD_LISTENER_CALL              mListenerCalls[MAX_TEST_CALLS];
STATIC UINTN                            mListenerCallCount;
STATIC OSKAN_SET_BAY_AND_SLOT_PROTOCOL  *mBaySlot;
STATIC BOOLEAN                          mListening;

/**
  Notification function: Context is the event's BOARD_EVENT_* number.
**/
STATIC
VOID
EFIAPI
OnNamedEvent (
  IN EFI_EVENT  Event,
  IN VOID       *Context
  )
{
  UINT8  Id;
  UINTN  Index;

  Id = *(UINT8 *)Context;
  if (!mListening) {
    return;
  }

  DEBUG ((DEBUG_INFO, "%a event %a\n", RESULT_TAG, mEventNames[Id]));
  for (Index = 0; Index < mListenerCallCount; Index++) {
    if (mListenerCalls[Index].Event == Id) {
      MakeCall (mBaySlot, "listener", mListenerCalls[Index].Call, FALSE);
    }
  }
}

/**
  One notification event for Guid.
**/
STATIC
EFI_STATUS
WatchOne (
  IN EFI_GUID  *Guid,
  IN UINT8     *Id
  )
{
  EFI_STATUS  Status;
  EFI_EVENT   Event;
  VOID        *Registration;

  //
  // The services run at TPL_CALLBACK, in the ReadyToBoot notification; a
  // notification at TPL_NOTIFY still runs when the driver signals, before
  // the signal returns.
  //
  Status = gBS->CreateEvent (EVT_NOTIFY_SIGNAL, TPL_NOTIFY, OnNamedEvent, Id, &Event);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  return gBS->RegisterProtocolNotify (Guid, Event, &Registration);
}

EFI_STATUS
WatchNamedEvents (
  IN OSKAN_SET_BAY_AND_SLOT_PROTOCOL  *BaySlot
  )
{
  EFI_STATUS  Status;
  UINTN       DataSize;

  mBaySlot = BaySlot;
  if (!EFI_ERROR (ReadSmallBoardFile (BOARD_FILE_TEST_LISTENERS, mListenerCalls, sizeof (mListenerCalls), &DataSize))) {
    mListenerCallCount = DataSize / sizeof (mListenerCalls[0]);
  }

  Status = WatchOne (&gNvmeTessaroBaySlotDataCompletedGuid, &mEventIds[BOARD_EVENT_MAP_COMPLETED]);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  Status = WatchOne (&gNvmeLegacyBaySlotDataAvailableGuid, &mEventIds[BOARD_EVENT_DATA_AVAILABLE]);
  if (!EFI_ERROR (Status)) {
    mListening = TRUE;
  }

  return Status;
}

VOID
StopListening (
  VOID
  )
{
  mListening = FALSE;
}
