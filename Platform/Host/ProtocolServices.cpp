// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The protocol boot services with this platform's semantics: install and
// uninstall (a NULL interface is a named-event signal that wakes the
// scenario's listeners), the locate services and LocateDevicePath.
#include <cstring>

#include "HostPlatform.h"

namespace host {
namespace {

// More named events than this, signalled from the listeners of one signal,
// are taken to recur without end: their listeners are not run.
constexpr size_t kMaxDispatchedEvents = 64;

}  // namespace

// A null interface is not treated as an ordinary install but goes through SignalNamedEvent. For
// other interfaces the notify events run only after the database has taken the interface, so a
// notified function can already locate it.
EFI_STATUS HostPlatform::InstallProtocolInterface(EFI_HANDLE* handle, const EFI_GUID* guid, void* interface) {
  if (handle == nullptr || guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (scenario_.faults.failInstall && SameGuid(*guid, gOskanSetBayAndSlotProtocolGuid)) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (interface == nullptr) {
    return SignalNamedEvent(handle, *guid);
  }
  EFI_STATUS status = database_.Install(handle, *guid, interface);
  if (!EFI_ERROR(status)) {
    RunNotifies(*guid);
  }
  return status;
}

// Records the signal as a null interface on the handle, then sees to the listeners. A second
// signal of one GUID on the same handle fails in Install and leaves no trace event; with *handle
// nullptr each signal gets a new handle.
EFI_STATUS HostPlatform::SignalNamedEvent(EFI_HANDLE* handle, const EFI_GUID& guid) {
  std::string name = GuidName(guid);
  if (scenario_.faults.failEventSignal.count(name) != 0) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS status = database_.Install(handle, guid, nullptr);
  if (EFI_ERROR(status)) {
    return status;
  }
  // Listener calls may signal further events: keep the index, not a reference.
  pendingEvents_.push_back(trace_.events.size());
  trace_.events.push_back({name, GuidText(guid), step_, {}});
  if (dispatching_) {
    // The listeners are notifications of one TPL: one that a listener's
    // call signals runs when the running one has returned, before the
    // outer signal returns.
    RunNotifies(guid);
    return EFI_SUCCESS;
  }
  dispatching_ = true;
  for (size_t dispatched = 0; !pendingEvents_.empty(); dispatched++) {
    size_t index = pendingEvents_.front();
    pendingEvents_.pop_front();
    // The first signal counts as 0, so 64 events have their listeners run. A 65th is reported and
    // the queue dropped; the dropped events stay in the trace without listener calls.
    if (dispatched == kMaxDispatchedEvents) {
      Error("named event " + trace_.events[index].event + " signalled from its own listeners without end");
      pendingEvents_.clear();
      break;
    }
    for (const Listener& listener : scenario_.listeners) {
      if (listener.event != trace_.events[index].event) {
        continue;
      }
      for (const Call& call : listener.calls) {
        // The call ends before trace_.events[index] is looked up for the result, since a signal
        // inside it may have moved the vector.
        CallRecord record = RunCall(call);
        trace_.events[index].listenerCalls.push_back(std::move(record));
      }
    }
  }
  // Cleared before the notifies, so a named event signalled by one of them dispatches its own
  // listeners.
  dispatching_ = false;
  RunNotifies(guid);
  return EFI_SUCCESS;
}

void HostPlatform::RunNotifies(const EFI_GUID& guid) {
  for (EFI_EVENT event : database_.NotifyEvents(guid)) {
    events_.Signal(event);
  }
}

EFI_STATUS HostPlatform::UninstallProtocolInterface(EFI_HANDLE handle, const EFI_GUID* guid, void* interface) {
  if (guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return database_.Uninstall(handle, *guid, interface);
}

EFI_STATUS HostPlatform::LocateProtocol(const EFI_GUID* guid, void* registration, void** interface) {
  if (guid == nullptr || interface == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *interface = nullptr;
  if (const CallFault* fault = Intercept(PlatformCall::LocateProtocol, {.guid = guid})) {
    // With nullInterface the call reports success although *interface stays nullptr.
    return fault->nullInterface ? EFI_SUCCESS : FaultStatus(*fault, EFI_NOT_FOUND);
  }
  if (registration != nullptr) {
    // The queued handle is used up whatever Get says. It may have lost this interface since it was
    // queued, which is reported as EFI_NOT_FOUND.
    std::optional<EFI_HANDLE> handle = database_.NextNotified(registration);
    if (!handle.has_value()) {
      return EFI_NOT_FOUND;
    }
    return database_.Get(*handle, *guid, interface) == EFI_SUCCESS ? EFI_SUCCESS : EFI_NOT_FOUND;
  }
  // A named event's null interface is found too: the status is then EFI_SUCCESS and *interface
  // nullptr.
  std::optional<void*> first = database_.First(*guid);
  if (!first.has_value()) {
    return EFI_NOT_FOUND;
  }
  *interface = *first;
  return EFI_SUCCESS;
}

// Turns an empty result into EFI_NOT_FOUND in one place for both handle searches, while
// CollectHandles itself reports only bad arguments.
EFI_STATUS HostPlatform::SearchHandles(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* guid, void* key,
                                       std::vector<EFI_HANDLE>& handles) {
  EFI_STATUS status = CollectHandles(type, guid, key, handles);
  if (!EFI_ERROR(status) && handles.empty()) {
    return EFI_NOT_FOUND;
  }
  return status;
}

EFI_STATUS HostPlatform::CollectHandles(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* guid, void* key,
                                        std::vector<EFI_HANDLE>& handles) {
  switch (type) {
    case AllHandles:
      handles = database_.All();
      return EFI_SUCCESS;
    case ByProtocol:
      if (guid == nullptr) {
        return EFI_INVALID_PARAMETER;
      }
      handles = database_.ByProtocol(*guid);
      return EFI_SUCCESS;
    case ByRegisterNotify: {
      // NextNotified gives nothing for an unknown key as well as for an empty queue, so the key is
      // checked first. One call yields at most one handle.
      if (!database_.IsRegistration(key)) {
        return EFI_INVALID_PARAMETER;
      }
      std::optional<EFI_HANDLE> next = database_.NextNotified(key);
      if (next.has_value()) {
        handles = {*next};
      }
      return EFI_SUCCESS;
    }
    default:
      return EFI_INVALID_PARAMETER;
  }
}

// The outputs are cleared right after the argument check, so a caller sees a count of 0 and a null
// buffer on the errors that follow.
EFI_STATUS HostPlatform::LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* guid, void* key,
                                            UINTN* count, EFI_HANDLE** buffer) {
  if (count == nullptr || buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *count = 0;
  *buffer = nullptr;
  if (const CallFault* fault = Intercept(PlatformCall::LocateHandleBuffer, {.guid = guid})) {
    return FaultStatus(*fault, EFI_OUT_OF_RESOURCES);
  }
  std::vector<EFI_HANDLE> handles;
  EFI_STATUS status = SearchHandles(type, guid, key, handles);
  if (EFI_ERROR(status)) {
    return status;
  }
  *buffer = static_cast<EFI_HANDLE*>(HandOver(handles.data(), handles.size() * sizeof(EFI_HANDLE)));
  *count = handles.size();
  return EFI_SUCCESS;
}

EFI_STATUS HostPlatform::LocateHandle(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* guid, void* key, UINTN* size,
                                      EFI_HANDLE* buffer) {
  if (size == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<EFI_HANDLE> handles;
  EFI_STATUS status = SearchHandles(type, guid, key, handles);
  if (EFI_ERROR(status)) {
    return status;
  }
  UINTN needed = handles.size() * sizeof(EFI_HANDLE);
  // The size is compared before the buffer is checked, so a null buffer with size 0 asks for the
  // size needed: 3 handles of 8 bytes give EFI_BUFFER_TOO_SMALL and 24.
  if (*size < needed) {
    *size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::memcpy(buffer, handles.data(), needed);
  *size = needed;
  return EFI_SUCCESS;
}

EFI_STATUS HostPlatform::LocateDevicePath(const EFI_GUID* guid, EFI_DEVICE_PATH_PROTOCOL** path,
                                          EFI_HANDLE* device) {
  if (guid == nullptr || path == nullptr || *path == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (const CallFault* fault = Intercept(PlatformCall::LocateDevicePath, {.guid = guid})) {
    return FaultStatus(*fault, EFI_NOT_FOUND);
  }
  const uint8_t* source = reinterpret_cast<const uint8_t*>(*path);
  // The match may be shorter than the path. *path then moves past the matched bytes: with 18 bytes
  // matched the caller is left with the nodes from byte 18 on, and with a full match at the end
  // node.
  std::optional<ProtocolDatabase::PathMatch> best = database_.LongestPathMatch(*guid, source);
  if (!best.has_value()) {
    return EFI_NOT_FOUND;
  }
  // A missing device pointer is reported only once a match exists; without one the answer stays
  // EFI_NOT_FOUND.
  if (device == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *device = best->handle;
  *path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(const_cast<uint8_t*>(source + best->matched));
  return EFI_SUCCESS;
}

}  // namespace host
