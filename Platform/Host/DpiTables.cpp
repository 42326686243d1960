// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The DPI PCI-2 tables (direct-connect and switch drive ports) and the DPI
// NVMe services (drive list, swizzle, port info) built from the scenario,
// each of which faults.failCalls can fail.
#include <algorithm>
#include <cstring>

#include "HostPlatform.h"

namespace host {

namespace {

// The shared form of both table calls: with Entry NULL the count and
// EFI_SUCCESS; an absent table EFI_NOT_FOUND with a count of 0; an Index not
// below the count EFI_INVALID_PARAMETER (the count still written); otherwise
// the entry, zeroed and then filled from its row.
template <typename Row, typename Entry, typename Fill>
EFI_STATUS TableEntry(const std::optional<std::vector<Row>>& table, UINT16 index, Entry* entry, UINT16* count,
                      Fill fill) {
  // Checked before all else because the paths below write through count, so even a plain count
  // query needs it.
  if (count == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // An absent table is not an empty one: the empty one goes on, giving a count query 0 with
  // EFI_SUCCESS and refusing index 0 like any other.
  if (!table.has_value()) {
    *count = 0;
    return EFI_NOT_FOUND;
  }
  *count = static_cast<UINT16>(table->size());
  if (entry == nullptr) {
    return EFI_SUCCESS;
  }
  // With 3 rows, index 2 is the last one served; index 3 is refused with *count already 3 and the
  // entry untouched.
  if (index >= table->size()) {
    return EFI_INVALID_PARAMETER;
  }
  // Whatever fill leaves unset then reads 0 instead of what the caller's buffer held.
  std::memset(entry, 0, sizeof(*entry));
  fill((*table)[index], *entry);
  return EFI_SUCCESS;
}

// A failed table call leaves *Count as it was; a fault with a count answers
// the call as usual and then hands back that count instead.
template <typename Answer>
EFI_STATUS FaultedTableCall(const CallFault* fault, UINT16* count, Answer answer) {
  // A fault without a count replaces the call: answer never runs, so the entry is left alone too.
  if (fault != nullptr && !fault->count.has_value()) {
    return FaultStatus(*fault, EFI_DEVICE_ERROR);
  }
  // The answer has to run first, since it writes *count itself and would undo the fault's value.
  // With 4 rows and a fault count of 9, index 5 is still refused against the 4 rows, yet the
  // caller reads 9.
  EFI_STATUS status = answer();
  if (fault != nullptr && count != nullptr) {
    *count = *fault->count;
  }
  return status;
}

}  // namespace

EFI_STATUS HostPlatform::DirectEntry(UINT16 index, DPI_DIRECT_PORT_ENTRY* entry, UINT16* count) {
  // Intercept runs ahead of the argument checks, so a call with a null count is counted too. A
  // count query passes no index and sets countOnly, which lets a fault's filters tell it from a
  // request for entry 0.
  const CallFault* fault = Intercept(PlatformCall::GetDirectPortEntry,
                                     {.index = entry != nullptr ? std::optional<uint32_t>(index) : std::nullopt,
                                      .countOnly = entry == nullptr});
  return FaultedTableCall(fault, count, [&] { return DirectTableEntry(index, entry, count); });
}

EFI_STATUS HostPlatform::SwitchEntry(UINT16 index, DPI_SWITCH_PORT_ENTRY* entry, UINT16* count) {
  const CallFault* fault = Intercept(PlatformCall::GetSwitchPortEntry,
                                     {.index = entry != nullptr ? std::optional<uint32_t>(index) : std::nullopt,
                                      .countOnly = entry == nullptr});
  return FaultedTableCall(fault, count, [&] { return SwitchTableEntry(index, entry, count); });
}

// The scenario must have dpiPci2, which is dereferenced unchecked. The fill runs only once
// TableEntry has accepted the index, so directPaths_ needs a buffer at the same position as each
// row that has a device path.
EFI_STATUS HostPlatform::DirectTableEntry(UINT16 index, DPI_DIRECT_PORT_ENTRY* entry, UINT16* count) {
  return TableEntry(scenario_.dpiPci2->direct, index, entry, count,
                    [&](const DirectPortEntry& source, DPI_DIRECT_PORT_ENTRY& target) {
                      target.LocationType = source.locationType;
                      // The platform's own buffer: stable for the run, and the driver may rewrite it.
                      target.DevicePath = source.devicePath.has_value()
                                              ? reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(directPaths_[index].data())
                                              : nullptr;
                      target.Bay = source.bay;
                      target.Slot = source.slot;
                    });
}

EFI_STATUS HostPlatform::SwitchTableEntry(UINT16 index, DPI_SWITCH_PORT_ENTRY* entry, UINT16* count) {
  return TableEntry(scenario_.dpiPci2->switchEntries, index, entry, count,
                    [](const SwitchPortEntry& source, DPI_SWITCH_PORT_ENTRY& target) {
                      target.LocationId = source.locationId;
                      target.Index = source.index;
                      target.RootPortSegment = source.rootPortSegment;
                      target.RootPortBus = source.rootPortBus;
                      target.RootPortDevice = source.rootPortDevice;
                      target.RootPortFunction = source.rootPortFunction;
                      target.Bay = source.bay;
                      target.Slot = source.slot;
                    });
}

EFI_STATUS HostPlatform::SwizzleNvmeEntries(UINTN count, ACTIVE_NVME_ENTRY* entries) {
  // A fault outranks the scenario's own swizzle mode and leaves the entries as they were.
  if (const CallFault* fault = Intercept(PlatformCall::SwizzleNvmeEntries, {})) {
    return FaultStatus(*fault, EFI_DEVICE_ERROR);
  }
  const DpiNvme& nvme = *scenario_.dpiNvme;
  // Answered before the arguments are looked at, so this mode returns its status even for a null
  // array.
  if (nvme.swizzle == Swizzle::Fail) {
    return nvme.swizzleFailStatus;
  }
  // A null array is accepted with a count of 0; the modes below then have nothing to touch.
  if (count != 0 && entries == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  switch (nvme.swizzle) {
    case Swizzle::Reverse:
      // Whole entries move in place, each keeping its ValidEntry: A, B, C becomes C, B, A.
      std::reverse(entries, entries + count);
      break;
    case Swizzle::InvalidateFirst:
      if (count != 0) {
        entries[0].ValidEntry = 0;
      }
      break;
    default:
      break;
  }
  return EFI_SUCCESS;
}

EFI_STATUS HostPlatform::NvmeBusSequence(UINT8* driveCount, ACTIVE_NVME_LIST** list) {
  // Unlike in the calls above, the arguments are checked before Intercept, so a call refused here
  // is not counted and uses up no fault.
  if (driveCount == nullptr || list == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (const CallFault* fault = Intercept(PlatformCall::GetNvmeBusSequence, {})) {
    return FaultStatus(*fault, EFI_DEVICE_ERROR);
  }
  // Only the drive count is written here; *list keeps what the caller had in it.
  if (!scenario_.dpiNvme->busSequence.has_value()) {
    *driveCount = 0;
    return EFI_NOT_FOUND;
  }
  const BusSequence& sequence = *scenario_.dpiNvme->busSequence;
  // The total is needed up front: the block is sized once, and the pointers taken into it would
  // dangle if it grew.
  size_t entryCount = 0;
  for (const BusSequenceConnector& connector : sequence.connectors) {
    entryCount += connector.entries.size();
  }

  // One platform-owned block: the list, its connectors, entries and slot numbers.
  size_t connectorsAt = sizeof(ACTIVE_NVME_LIST);
  // For two connectors with 3 and 1 entries, the entries start after two connector records, and
  // the slot numbers, one byte each, take the 4 bytes behind the 4 entries.
  size_t entriesAt = connectorsAt + sequence.connectors.size() * sizeof(ACTIVE_NVME_CONNECTOR);
  size_t slotsAt = entriesAt + entryCount * sizeof(ACTIVE_NVME_ENTRY);
  auto block = std::make_unique<Bytes>(slotsAt + entryCount, 0);
  uint8_t* base = block->data();
  auto* head = reinterpret_cast<ACTIVE_NVME_LIST*>(base);
  auto* connectors = reinterpret_cast<ACTIVE_NVME_CONNECTOR*>(base + connectorsAt);
  auto* entries = reinterpret_cast<ACTIVE_NVME_ENTRY*>(base + entriesAt);
  uint8_t* slots = base + slotsAt;

  head->ConnectorCount = static_cast<UINT8>(sequence.connectors.size());
  head->Connectors = sequence.connectors.empty() ? nullptr : connectors;
  // Taken from the scenario, not counted, so it can differ from the number of entries laid out.
  head->DriveCount = sequence.driveCount;
  head->Entries = entryCount == 0 ? nullptr : entries;
  head->DspSlotNums = entryCount == 0 ? nullptr : slots;
  // Runs on across connectors, as the entries form one flat array. With 3 and 1 entries, the
  // second connector's entry is at index 3, found only by adding up EntriesPerConnector; slots
  // uses the same index.
  size_t next = 0;
  for (size_t c = 0; c < sequence.connectors.size(); ++c) {
    const BusSequenceConnector& connector = sequence.connectors[c];
    connectors[c].ConnectorNum = connector.connectorNum;
    connectors[c].EntriesPerConnector = static_cast<UINT8>(connector.entries.size());
    connectors[c].ConnectorType = connector.connectorType;
    connectors[c].ConnectorContext = 0;
    for (const BusSequenceEntry& entry : connector.entries) {
      entries[next].Busnum = entry.bus;
      entries[next].PciIo = nullptr;
      // PciIo stays null when no port is named or no function has that name. The search does not
      // stop at a match, so among functions of one name the last decides.
      if (entry.port.has_value()) {
        for (size_t f = 0; f < pci_.Count(); ++f) {
          if (pci_.Function(f).name == *entry.port) {
            entries[next].PciIo = PciIoOf(f);
          }
        }
      }
      entries[next].ValidEntry = entry.valid;
      slots[next] = entry.dspSlotNum;
      ++next;
    }
  }
  // Moving the unique_ptr leaves the bytes where they are, so head stays valid. Each call builds a
  // new block, so changes a driver makes to one list do not show up in the next.
  busSequences_.push_back(std::move(block));
  *driveCount = sequence.driveCount;
  *list = head;
  return EFI_SUCCESS;
}

EFI_STATUS HostPlatform::DpiPortInfo(UINTN index, void** info) {
  if (info == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (const CallFault* fault = Intercept(PlatformCall::GetDpiPortInfo, {})) {
    // This fault reports success with a null record, a case the scenario's own data cannot
    // produce.
    if (fault->nullRecord) {
      *info = nullptr;
      return EFI_SUCCESS;
    }
    return FaultStatus(*fault, EFI_DEVICE_ERROR);
  }
  if (!scenario_.dpiNvme->portInfo.has_value()) {
    return EFI_NOT_FOUND;
  }
  // A single record: the index the driver passes (always 0) selects nothing.
  portInfo_.SwitchPortsToPassOver = *scenario_.dpiNvme->portInfo;
  *info = &portInfo_;
  // The pointer leads to the platform's own member, so a later successful call refills the record
  // that earlier callers still hold.
  return EFI_SUCCESS;
}

}  // namespace host
