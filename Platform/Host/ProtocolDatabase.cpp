// Handle and interface bookkeeping, with handles indexed by address,
// interfaces by GUID and device paths node by node; protocol-notify
// registrations and events.
#include <algorithm>
#include <cstring>

#include "HostPlatform.h"

namespace host {
namespace {

constexpr uint64_t kHandleSignature = 0x454C444E41485348ULL;  // "HSHANDLE"

// Longest device path walked before a path counts as malformed.
constexpr size_t kMaxDevicePathBytes = 0x10000;

uint16_t NodeLength(const uint8_t* node) { return static_cast<uint16_t>(node[2] | (node[3] << 8)); }

bool IsEndNode(const uint8_t* node) { return node[0] == END_DEVICE_PATH_TYPE; }

// Whether the path is well formed: every node before its end node at least
// as long as a node header, and the nodes within the limit.
bool IsWellFormed(const uint8_t* path) {
  size_t at = 0;
  while (!IsEndNode(path + at)) {
    uint16_t length = NodeLength(path + at);
    if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL) || at + length > kMaxDevicePathBytes) {
      return false;
    }
    at += length;
  }
  return true;
}

}  // namespace

bool SameGuid(const EFI_GUID& a, const EFI_GUID& b) { return std::memcmp(&a, &b, sizeof(EFI_GUID)) == 0; }

size_t ProtocolDatabase::GuidHash::operator()(const EFI_GUID& guid) const {
  uint64_t words[2];
  std::memcpy(words, &guid, sizeof(words));
  return std::hash<uint64_t>()(words[0] ^ (words[1] * 0x9E3779B97F4A7C15ULL));
}

bool ProtocolDatabase::GuidEqual::operator()(const EFI_GUID& a, const EFI_GUID& b) const { return SameGuid(a, b); }

ProtocolDatabase::ProtocolDatabase() = default;
ProtocolDatabase::~ProtocolDatabase() = default;

ProtocolDatabase::HandleRecord* ProtocolDatabase::Find(EFI_HANDLE handle) const {
  auto it = live_.find(handle);
  return it == live_.end() ? nullptr : it->second;
}

const ProtocolDatabase::Entry* ProtocolDatabase::EntryOf(const HandleRecord* record, const EFI_GUID& guid) const {
  for (const Entry& entry : record->entries) {
    if (SameGuid(entry.guid, guid)) {
      return &entry;
    }
  }
  return nullptr;
}

ProtocolDatabase::PathNode* ProtocolDatabase::PathTreeNode(const void* path, bool create) {
  const uint8_t* bytes = static_cast<const uint8_t*>(path);
  if (!IsWellFormed(bytes)) {
    return nullptr;
  }
  PathNode* node = &paths_;
  for (size_t at = 0; !IsEndNode(bytes + at); at += NodeLength(bytes + at)) {
    uint16_t length = NodeLength(bytes + at);
    std::string key(reinterpret_cast<const char*>(bytes + at), length);
    auto child = node->children.find(key);
    if (child == node->children.end()) {
      if (!create) {
        return nullptr;
      }
      if (std::find(node->childLengths.begin(), node->childLengths.end(), length) == node->childLengths.end()) {
        node->childLengths.push_back(length);
      }
      child = node->children.emplace(std::move(key), std::make_unique<PathNode>()).first;
    }
    node = child->second.get();
  }
  return node;
}

void ProtocolDatabase::IndexPath(HandleRecord* record, const void* path) {
  if (PathNode* node = PathTreeNode(path, true)) {
    node->handles.push_back(record);
  }
}

// Empty tree nodes are left in place: a board's paths are few and fixed.
void ProtocolDatabase::UnindexPath(HandleRecord* record, const void* path) {
  if (PathNode* node = PathTreeNode(path, false)) {
    std::erase(node->handles, record);
  }
}

EFI_STATUS ProtocolDatabase::Install(EFI_HANDLE* handle, const EFI_GUID& guid, void* interface) {
  HandleRecord* record = nullptr;
  if (*handle == nullptr) {
    handles_.push_back(std::make_unique<HandleRecord>(HandleRecord{kHandleSignature, nextOrder_++, {}}));
    record = handles_.back().get();
    live_[record] = record;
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
      live_[record] = record;
    }
    if (EntryOf(record, guid) != nullptr) {
      return EFI_INVALID_PARAMETER;
    }
  }
  uint64_t order = nextOrder_++;
  record->entries.push_back({guid, interface, order});
  byGuid_[guid].push_back({order, record, interface});
  if (interface != nullptr && SameGuid(guid, gEfiDevicePathProtocolGuid)) {
    IndexPath(record, interface);
  }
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
  std::vector<Installed>& installed = byGuid_[guid];
  std::erase_if(installed, [&](const Installed& i) { return i.order == entry->order; });
  if (interface != nullptr && SameGuid(guid, gEfiDevicePathProtocolGuid)) {
    UnindexPath(record, interface);
  }
  record->entries.erase(entry);
  if (record->entries.empty()) {
    auto it = std::find_if(handles_.begin(), handles_.end(), [&](const auto& h) { return h.get() == record; });
    retiredHandles_.push_back(std::move(*it));
    handles_.erase(it);
    live_.erase(record);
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
  const Entry* entry = EntryOf(record, guid);
  if (entry == nullptr) {
    return EFI_UNSUPPORTED;
  }
  *interface = entry->interface;
  return EFI_SUCCESS;
}

std::optional<void*> ProtocolDatabase::First(const EFI_GUID& guid) const {
  auto it = byGuid_.find(guid);
  if (it == byGuid_.end() || it->second.empty()) {
    return std::nullopt;
  }
  return it->second.front().interface;
}

std::vector<EFI_HANDLE> ProtocolDatabase::ByProtocol(const EFI_GUID& guid) const {
  std::vector<EFI_HANDLE> handles;
  auto it = byGuid_.find(guid);
  if (it != byGuid_.end()) {
    handles.reserve(it->second.size());
    for (const Installed& installed : it->second) {
      handles.push_back(installed.record);
    }
  }
  return handles;
}

std::vector<EFI_HANDLE> ProtocolDatabase::All() const {
  std::vector<EFI_HANDLE> handles;
  handles.reserve(handles_.size());
  for (const auto& record : handles_) {
    handles.push_back(record.get());
  }
  return handles;
}

std::optional<ProtocolDatabase::PathMatch> ProtocolDatabase::LongestPathMatch(const EFI_GUID& guid,
                                                                              const uint8_t* path) const {
  std::optional<PathMatch> best;
  // The handle at this tree node that carries Guid and came first under it.
  auto pick = [&](const PathNode& node, size_t matched) {
    const Entry* first = nullptr;
    for (const HandleRecord* record : node.handles) {
      const Entry* entry = EntryOf(record, guid);
      if (entry != nullptr && (first == nullptr || entry->order < first->order)) {
        first = entry;
        best = PathMatch{const_cast<HandleRecord*>(record), matched};
      }
    }
  };
  const PathNode* node = &paths_;
  size_t matched = 0;
  pick(*node, matched);
  while (!node->children.empty()) {
    const uint8_t* at = path + matched;
    if (IsEndNode(at)) {
      break;
    }
    uint16_t length = NodeLength(at);
    if (std::find(node->childLengths.begin(), node->childLengths.end(), length) == node->childLengths.end()) {
      break;
    }
    auto child = node->children.find(std::string(reinterpret_cast<const char*>(at), length));
    if (child == node->children.end()) {
      break;
    }
    node = child->second.get();
    matched += length;
    pick(*node, matched);
  }
  return best;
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
