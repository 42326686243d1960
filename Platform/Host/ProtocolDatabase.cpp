// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Handle and interface bookkeeping, with handles indexed by address,
// interfaces by GUID and device paths node by node; protocol-notify
// registrations and events.
#include <algorithm>
#include <cstring>
#include <functional>

#include "HostPlatform.h"

namespace host {
namespace {

// Keeps the handles and interfaces of a simulated UEFI handle database, with indexes for its
// lookups. An install adds the interface to its handle's record, to a list per GUID and, for a
// device path, to a tree of path nodes, then queues the handle for matching registrations. An
// uninstall undoes the first three and retires a handle that has lost its last interface. One
// rising counter stamps handles and interfaces, so the oldest of several candidates can be told.
// Events live in a separate table and are known by address.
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
    // A length below the header size, 0 above all, could keep the walk from ever getting past the
    // node.
    if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL) || at + length > kMaxDevicePathBytes) {
      return false;
    }
    at += length;
  }
  return true;
}

// std::less orders unrelated pointers consistently, which the built-in < does not promise and the
// binary searches in live_ need.
bool HandleBefore(const void* a, const void* b) { return std::less<const void*>()(a, b); }

}  // namespace

bool SameGuid(const EFI_GUID& a, const EFI_GUID& b) { return std::memcmp(&a, &b, sizeof(EFI_GUID)) == 0; }

// Both halves of the GUID go in. The multiplication keeps them apart: a plain xor would give 0 for
// any GUID with two equal halves.
size_t ProtocolDatabase::GuidHash::operator()(const EFI_GUID& guid) const {
  uint64_t words[2];
  std::memcpy(words, &guid, sizeof(words));
  return std::hash<uint64_t>()(words[0] ^ (words[1] * 0x9E3779B97F4A7C15ULL));
}

bool ProtocolDatabase::GuidEqual::operator()(const EFI_GUID& a, const EFI_GUID& b) const { return SameGuid(a, b); }

ProtocolDatabase::ProtocolDatabase() = default;
ProtocolDatabase::~ProtocolDatabase() = default;

// The handle is compared by address and not read, so a stale or made-up value just gives nullptr.
// live_ must stay sorted by address for this.
ProtocolDatabase::HandleRecord* ProtocolDatabase::Find(EFI_HANDLE handle) const {
  auto it = std::lower_bound(live_.begin(), live_.end(), handle, HandleBefore);
  return it != live_.end() && *it == handle ? *it : nullptr;
}

const ProtocolDatabase::Entry* ProtocolDatabase::EntryOf(const HandleRecord* record, const EFI_GUID& guid) const {
  for (const Entry& entry : record->entries) {
    if (SameGuid(entry.guid, guid)) {
      return &entry;
    }
  }
  return nullptr;
}

// The key is the parent's index followed by the raw node bytes, so equal nodes under different
// parents stay apart. It is left in pathKey_, a buffer the calls share, and PathTreeNode inserts
// under it after a miss.
std::optional<uint32_t> ProtocolDatabase::PathChild(uint32_t parent, const uint8_t* node, uint16_t length) const {
  pathKey_.assign(reinterpret_cast<const char*>(&parent), sizeof(parent));
  pathKey_.append(reinterpret_cast<const char*>(node), length);
  auto child = pathChildren_.find(pathKey_);
  if (child == pathChildren_.end()) {
    return std::nullopt;
  }
  return child->second;
}

// Walks the path from tree node 0, the root, and gives the tree node where it ends. With create
// set, missing nodes are added on the way. A malformed path is refused before the tree changes,
// and a path of just an end node gives the root.
std::optional<uint32_t> ProtocolDatabase::PathTreeNode(const void* path, bool create) {
  const uint8_t* bytes = static_cast<const uint8_t*>(path);
  if (!IsWellFormed(bytes)) {
    return std::nullopt;
  }
  uint32_t node = 0;
  for (size_t at = 0; !IsEndNode(bytes + at); at += NodeLength(bytes + at)) {
    uint16_t length = NodeLength(bytes + at);
    std::optional<uint32_t> child = PathChild(node, bytes + at, length);
    if (!child.has_value()) {
      if (!create) {
        return std::nullopt;
      }
      // This reference is done with before emplace_back below, which may move the nodes.
      std::vector<uint16_t>& lengths = pathNodes_[node].childLengths;
      if (std::find(lengths.begin(), lengths.end(), length) == lengths.end()) {
        lengths.push_back(length);
      }
      child = static_cast<uint32_t>(pathNodes_.size());
      pathNodes_.emplace_back();
      pathChildren_.emplace(pathKey_, *child);
    }
    node = *child;
  }
  return node;
}

void ProtocolDatabase::IndexPath(HandleRecord* record, const void* path) {
  if (std::optional<uint32_t> node = PathTreeNode(path, true)) {
    pathNodes_[*node].handles.push_back(record);
  }
}

// Empty tree nodes are left in place: a board's paths are few and fixed.
void ProtocolDatabase::UnindexPath(HandleRecord* record, const void* path) {
  // The place is found again from the path's current bytes, so they have to read as they did at
  // install.
  if (std::optional<uint32_t> node = PathTreeNode(path, false)) {
    std::erase(pathNodes_[*node].handles, record);
  }
}

EFI_STATUS ProtocolDatabase::Install(EFI_HANDLE* handle, const EFI_GUID& guid, void* interface) {
  HandleRecord* record = nullptr;
  if (*handle == nullptr) {
    handles_.push_back(std::make_unique<HandleRecord>(HandleRecord{kHandleSignature, nextOrder_++, {}}));
    record = handles_.back().get();
    // Room for a function's PCI I/O and device path at once.
    record->entries.reserve(2);
    live_.insert(std::lower_bound(live_.begin(), live_.end(), record, HandleBefore), record);
  } else {
    record = Find(*handle);
    if (record == nullptr) {
      // An image handle joins the database with its first interface.
      auto image = std::find_if(imageHandles_.begin(), imageHandles_.end(),
                                [&](const auto& h) { return h.get() == *handle; });
      if (image == imageHandles_.end()) {
        return EFI_INVALID_PARAMETER;
      }
      // The record changes owner but keeps its address, so the image handle that callers hold
      // stays valid. It has no entries yet, so the duplicate check below cannot fail after the
      // move.
      handles_.push_back(std::move(*image));
      imageHandles_.erase(image);
      record = handles_.back().get();
      live_.insert(std::lower_bound(live_.begin(), live_.end(), record, HandleBefore), record);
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
    // The record is kept, not freed, so a later handle cannot get the same address and be taken
    // for this one.
    retiredHandles_.push_back(std::move(*it));
    handles_.erase(it);
    live_.erase(std::lower_bound(live_.begin(), live_.end(), record, HandleBefore));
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

// The list grows at its end, so its front is the oldest interface still installed. The optional
// tells a GUID that is not installed from one installed with a null interface.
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

// Follows the path down the tree and keeps the deepest handle that carries the GUID; tree nodes
// without one leave the earlier match in place. With handles at a 12-byte root node and at a
// 6-byte PCI node below it, a path through both gives the second handle and 18 matched bytes, or
// the first and 12 when only that one carries the GUID.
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
  uint32_t node = 0;
  size_t matched = 0;
  pick(pathNodes_[node], matched);
  while (!pathNodes_[node].childLengths.empty()) {
    const uint8_t* at = path + matched;
    if (IsEndNode(at)) {
      break;
    }
    uint16_t length = NodeLength(at);
    const std::vector<uint16_t>& lengths = pathNodes_[node].childLengths;
    // A length that no child has ends the walk before that many bytes are copied into a key. A
    // length of 0 is never among them, as indexed paths are well formed.
    if (std::find(lengths.begin(), lengths.end(), length) == lengths.end()) {
      break;
    }
    std::optional<uint32_t> child = PathChild(node, at, length);
    if (!child.has_value()) {
      break;
    }
    node = *child;
    matched += length;
    pick(pathNodes_[node], matched);
  }
  return best;
}

// The handle stays out of handles_ and live_, so searches do not see it until Install moves it
// over.
EFI_HANDLE ProtocolDatabase::NewImageHandle() {
  imageHandles_.push_back(std::make_unique<HandleRecord>(HandleRecord{kHandleSignature, nextOrder_++, {}}));
  return imageHandles_.back().get();
}

// The registration's address is the token, and stays fixed as the vector grows. Handles that
// already carry the GUID are not queued.
void* ProtocolDatabase::RegisterNotify(const EFI_GUID& guid, EFI_EVENT event) {
  registrations_.push_back(std::make_unique<Registration>(Registration{guid, event, {}}));
  return registrations_.back().get();
}

// The events are copied out, so a notify function may add registrations while RunNotifies goes
// through them.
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

// Hands out the oldest queued handle and drops it from the queue. An unknown token and an empty
// queue look alike here; IsRegistration tells them apart.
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
  // The plain pointer outlives a growing events_, and nothing reads the event once its notify
  // function has been entered, so that function may create events or close this one.
  Event* found = it->get();
  if ((found->type & EVT_NOTIFY_SIGNAL) != 0 && found->notify != nullptr) {
    found->notify(event, found->context);
  }
  return true;
}

}  // namespace host
