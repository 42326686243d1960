// Handle and interface bookkeeping, protocol-notify registrations and events.
#include <algorithm>
#include <cstring>

#include "HostPlatform.h"

namespace host {
namespace {

constexpr uint64_t kHandleSignature = 0x454C444E41485348ULL;  // "HSHANDLE"

}  // namespace

bool SameGuid(const EFI_GUID& a, const EFI_GUID& b) { return std::memcmp(&a, &b, sizeof(EFI_GUID)) == 0; }

ProtocolDatabase::ProtocolDatabase() = default;
ProtocolDatabase::~ProtocolDatabase() = default;

ProtocolDatabase::HandleRecord* ProtocolDatabase::Find(EFI_HANDLE handle) const {
  for (const auto& record : handles_) {
    if (record.get() == handle) {
      return record.get();
    }
  }
  return nullptr;
}

EFI_STATUS ProtocolDatabase::Install(EFI_HANDLE* handle, const EFI_GUID& guid, void* interface) {
  HandleRecord* record = nullptr;
  if (*handle == nullptr) {
    handles_.push_back(std::make_unique<HandleRecord>(HandleRecord{kHandleSignature, nextOrder_++, {}}));
    record = handles_.back().get();
  } else {
    record = Find(*handle);
    if (record == nullptr) {
      // An image handle joins the database with its first interface.
      auto image = std::find_if(imageHandles_.begin(), imageHandles_.end(),
                                [&](const auto& h) { return h.get() == *handle; });
      if (image == imageHandles_.end()) {
        return EFI_INVALID_PARAMETER;
      }
      handles_.push_back(std::move(*image));
      imageHandles_.erase(image);
      record = handles_.back().get();
    }
    for (const Entry& entry : record->entries) {
      if (SameGuid(entry.guid, guid)) {
        return EFI_INVALID_PARAMETER;
      }
    }
  }
  record->entries.push_back({guid, interface, nextOrder_++});
  *handle = record;
  for (const auto& registration : registrations_) {
    if (SameGuid(registration->guid, guid)) {
      registration->pending.push_back(record);
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS ProtocolDatabase::Uninstall(EFI_HANDLE handle, const EFI_GUID& guid, void* interface) {
  HandleRecord* record = Find(handle);
  if (record == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto entry = std::find_if(record->entries.begin(), record->entries.end(), [&](const Entry& e) {
    return SameGuid(e.guid, guid) && e.interface == interface;
  });
  if (entry == record->entries.end()) {
    return EFI_NOT_FOUND;
  }
  record->entries.erase(entry);
  if (record->entries.empty()) {
    auto it = std::find_if(handles_.begin(), handles_.end(), [&](const auto& h) { return h.get() == record; });
    retiredHandles_.push_back(std::move(*it));
    handles_.erase(it);
    for (const auto& registration : registrations_) {
      std::erase(registration->pending, static_cast<EFI_HANDLE>(record));
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS ProtocolDatabase::Get(EFI_HANDLE handle, const EFI_GUID& guid, void** interface) const {
  HandleRecord* record = Find(handle);
  if (record == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  for (const Entry& entry : record->entries) {
    if (SameGuid(entry.guid, guid)) {
      *interface = entry.interface;
      return EFI_SUCCESS;
    }
  }
  return EFI_UNSUPPORTED;
}

std::optional<void*> ProtocolDatabase::First(const EFI_GUID& guid) const {
  const Entry* first = nullptr;
  for (const auto& record : handles_) {
    for (const Entry& entry : record->entries) {
      if (SameGuid(entry.guid, guid) && (first == nullptr || entry.order < first->order)) {
        first = &entry;
      }
    }
  }
  if (first == nullptr) {
    return std::nullopt;
  }
  return first->interface;
}

std::vector<EFI_HANDLE> ProtocolDatabase::ByProtocol(const EFI_GUID& guid) const {
  std::vector<std::pair<uint64_t, EFI_HANDLE>> found;
  for (const auto& record : handles_) {
    for (const Entry& entry : record->entries) {
      if (SameGuid(entry.guid, guid)) {
        found.emplace_back(entry.order, record.get());
      }
    }
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<EFI_HANDLE> handles;
  for (const auto& [order, handle] : found) {
    handles.push_back(handle);
  }
  return handles;
}

std::vector<EFI_HANDLE> ProtocolDatabase::All() const {
  std::vector<EFI_HANDLE> handles;
  for (const auto& record : handles_) {
    handles.push_back(record.get());
  }
  return handles;
}

EFI_HANDLE ProtocolDatabase::NewImageHandle() {
  imageHandles_.push_back(std::make_unique<HandleRecord>(HandleRecord{kHandleSignature, nextOrder_++, {}}));
  return imageHandles_.back().get();
}

void* ProtocolDatabase::RegisterNotify(const EFI_GUID& guid, EFI_EVENT event) {
  registrations_.push_back(std::make_unique<Registration>(Registration{guid, event, {}}));
  return registrations_.back().get();
}

std::vector<EFI_EVENT> ProtocolDatabase::NotifyEvents(const EFI_GUID& guid) const {
  std::vector<EFI_EVENT> events;
  for (const auto& registration : registrations_) {
    if (SameGuid(registration->guid, guid)) {
      events.push_back(registration->event);
    }
  }
  return events;
}

bool ProtocolDatabase::IsRegistration(void* registration) const {
  return std::any_of(registrations_.begin(), registrations_.end(),
                     [&](const auto& r) { return r.get() == registration; });
}

std::optional<EFI_HANDLE> ProtocolDatabase::NextNotified(void* registration) {
  for (const auto& r : registrations_) {
    if (r.get() == registration && !r->pending.empty()) {
      EFI_HANDLE handle = r->pending.front();
      r->pending.erase(r->pending.begin());
      return handle;
    }
  }
  return std::nullopt;
}

EFI_EVENT EventTable::Create(uint32_t type, EFI_TPL tpl, EFI_EVENT_NOTIFY notify, void* context) {
  events_.push_back(std::make_unique<Event>(Event{type, tpl, notify, context}));
  return events_.back().get();
}

bool EventTable::Close(EFI_EVENT event) {
  auto it = std::find_if(events_.begin(), events_.end(), [&](const auto& e) { return e.get() == event; });
  if (it == events_.end()) {
    return false;
  }
  events_.erase(it);
  return true;
}

bool EventTable::Signal(EFI_EVENT event) {
  auto it = std::find_if(events_.begin(), events_.end(), [&](const auto& e) { return e.get() == event; });
  if (it == events_.end()) {
    return false;
  }
  Event* found = it->get();
  if ((found->type & EVT_NOTIFY_SIGNAL) != 0 && found->notify != nullptr) {
    found->notify(event, found->context);
  }
  return true;
}

}  // namespace host
