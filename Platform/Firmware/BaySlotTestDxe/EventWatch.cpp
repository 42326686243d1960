/** @file
  Counting the driver's named events: a protocol notification on each GUID,
  whose function adds one to that event's count.
**/
#include "BaySlotTestDxe.h"

STATIC UINTN  mEventCounts[WatchedEventCount];

/**
  Notification function: Context is the event's counter.
**/
STATIC
VOID
EFIAPI
CountNamedEvent (
  IN EFI_EVENT  Event,
  IN VOID       *Context
  )
{
  (*(UINTN *)Context)++;
}

/**
  One notification event for Guid, counting into Counter.
**/
STATIC
EFI_STATUS
WatchOne (
  IN EFI_GUID  *Guid,
  IN UINTN     *Counter
  )
{
  EFI_STATUS  Status;
  EFI_EVENT   Event;
  VOID        *Registration;

  //
  // The services run at TPL_CALLBACK, in the ReadyToBoot notification; a
  // notification at TPL_NOTIFY still runs when the driver signals, before
  // the service returns.
  //
  Status = gBS->CreateEvent (EVT_NOTIFY_SIGNAL, TPL_NOTIFY, CountNamedEvent, Counter, &Event);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  return gBS->RegisterProtocolNotify (Guid, Event, &Registration);
}

EFI_STATUS
WatchNamedEvents (
  VOID
  )
{
  EFI_STATUS  Status;

  Status = WatchOne (&gNvmeTessaroBaySlotDataCompletedGuid, &mEventCounts[WatchedEventCompleted]);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  return WatchOne (&gNvmeLegacyBaySlotDataAvailableGuid, &mEventCounts[WatchedEventAvailable]);
}

UINTN
NamedEventCount (
  IN WATCHED_EVENT  Event
  )
{
  return mEventCounts[Event];
}
