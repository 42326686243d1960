// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The DPI NVMe protocol's answers: the ACTIVE_NVME_LIST that
// GetNvmeBusSequence hands out (any connector and entry counts, NULL ports,
// invalid entries, a drive count that need not agree) and what the swizzle
// does to the entries it is given. The list's arrays hold exactly the entries
// its connectors claim, as a provider that keeps its own counts would build.
// The first byte picks the board: without the port tables (no map, so the
// list is the one sent) or with them (the legacy path swizzles the map's).
#include "Families.h"

#include <cstring>

namespace fuzz {
namespace {

// Turns fuzz input into the replies of two replaced members of the DPI NVMe protocol. Build
// decodes the bytes into one shared global, Adjust then records the platform and hooks the
// members, and the hooks answer from that global whenever they are called. Build has to come
// first, because it resets the whole global, including the platform pointer that Adjust sets.
// Seeds writes the byte order that Build reads, so a change to one needs the same change in the
// other.
constexpr uint8_t kNoMap = 0x01;
constexpr uint8_t kNoPort = 0xFF;

struct EntryBytes {
  uint8_t bus;
  uint8_t port;
  uint8_t valid;
  uint8_t dspSlotNum;
};

struct ConnectorBytes {
  uint8_t number;
  uint8_t entries;
  uint8_t type;
  uint32_t context;
};

// The operands stay raw here; SwizzleNvmeEntries reduces them when it knows the entry count, so
// any byte values make a valid operation.
struct SwizzleOp {
  uint8_t kind;
  uint8_t a;
  uint8_t b;
};

// Seeds writes 0 for both status bytes and relies on EFI_SUCCESS being first. Input bytes wrap by
// the table's length of 8, so 10 picks EFI_DEVICE_ERROR.
const EFI_STATUS kStatuses[] = {EFI_SUCCESS,          EFI_NOT_FOUND,        EFI_DEVICE_ERROR, EFI_WARN_UNKNOWN_GLYPH,
                                EFI_INVALID_PARAMETER, EFI_OUT_OF_RESOURCES, EFI_UNSUPPORTED,  EFI_TIMEOUT};

// What this input makes the protocol answer; read by the replaced members.
struct Answers {
  EFI_STATUS sequenceStatus = EFI_SUCCESS;
  uint8_t driveCount = 0;
  std::vector<ConnectorBytes> connectors;
  std::vector<EntryBytes> entries;
  EFI_STATUS swizzleStatus = EFI_SUCCESS;
  std::vector<SwizzleOp> swizzle;
  host::HostPlatform* platform = nullptr;
  std::vector<std::unique_ptr<Bytes>> lists;  // every list handed out, alive for the run
};
Answers gAnswers;

// Needs the platform pointer set by Adjust. 0xFF gives NULL, and other values wrap over the
// functions: with 10 functions, 23 picks number 3.
EFI_PCI_IO_PROTOCOL* PortOf(uint8_t port) {
  host::HostPlatform& platform = *gAnswers.platform;
  if (port == kNoPort || platform.Pci().Count() == 0) {
    return nullptr;
  }
  return platform.PciIoOf(port % platform.Pci().Count());
}

EFI_STATUS EFIAPI GetNvmeBusSequence(UINT8* driveCount, ACTIVE_NVME_LIST** list) {
  if (driveCount == nullptr || list == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *driveCount = gAnswers.driveCount;
  // The drive count is already written here, while the list pointer is left alone on an error.
  // EFI_WARN_UNKNOWN_GLYPH is a warning, not an error, so it passes this test and comes back
  // together with a full list.
  if (EFI_ERROR(gAnswers.sequenceStatus)) {
    return gAnswers.sequenceStatus;
  }
  size_t connectorCount = gAnswers.connectors.size();
  size_t entryCount = gAnswers.entries.size();
  size_t connectorsAt = sizeof(ACTIVE_NVME_LIST);
  size_t entriesAt = connectorsAt + connectorCount * sizeof(ACTIVE_NVME_CONNECTOR);
  size_t slotsAt = entriesAt + entryCount * sizeof(ACTIVE_NVME_ENTRY);
  // One block holds head, connectors, entries and slot numbers in that order, with no slack at its
  // end. Two connectors claiming 1 and 3 entries give 4 entries followed by 4 slot bytes.
  auto block = std::make_unique<Bytes>(slotsAt + entryCount, 0);
  uint8_t* base = block->data();
  ACTIVE_NVME_LIST head{};
  // The cast loses nothing, since Build takes the number of connectors from one byte.
  head.ConnectorCount = static_cast<UINT8>(connectorCount);
  head.Connectors = connectorCount == 0 ? nullptr : reinterpret_cast<ACTIVE_NVME_CONNECTOR*>(base + connectorsAt);
  head.DriveCount = gAnswers.driveCount;
  head.Entries = entryCount == 0 ? nullptr : reinterpret_cast<ACTIVE_NVME_ENTRY*>(base + entriesAt);
  head.DspSlotNums = entryCount == 0 ? nullptr : base + slotsAt;
  std::memcpy(base, &head, sizeof(head));
  for (size_t c = 0; c < connectorCount; ++c) {
    ACTIVE_NVME_CONNECTOR connector{};
    connector.ConnectorNum = gAnswers.connectors[c].number;
    connector.EntriesPerConnector = gAnswers.connectors[c].entries;
    connector.ConnectorType = gAnswers.connectors[c].type;
    connector.ConnectorContext = gAnswers.connectors[c].context;
    std::memcpy(base + connectorsAt + c * sizeof(connector), &connector, sizeof(connector));
  }
  for (size_t e = 0; e < entryCount; ++e) {
    ACTIVE_NVME_ENTRY entry{};
    entry.Busnum = gAnswers.entries[e].bus;
    entry.PciIo = PortOf(gAnswers.entries[e].port);
    entry.ValidEntry = gAnswers.entries[e].valid;
    std::memcpy(base + entriesAt + e * sizeof(entry), &entry, sizeof(entry));
    base[slotsAt + e] = gAnswers.entries[e].dspSlotNum;
  }
  *list = reinterpret_cast<ACTIVE_NVME_LIST*>(base);
  // Moving the unique_ptr leaves the bytes where they are, so the pointer just handed out stays
  // valid until Build resets the answers.
  gAnswers.lists.push_back(std::move(block));
  return gAnswers.sequenceStatus;
}

EFI_STATUS EFIAPI SwizzleNvmeEntries(UINTN count, ACTIVE_NVME_ENTRY* entries) {
  // An empty list must leave here, as the operations below take remainders by count.
  if (count == 0 || entries == nullptr) {
    return gAnswers.swizzleStatus;
  }
  // Operations run in order, each on the result of the one before, and also when the status
  // returned is an error. With 4 entries, kind 0 with operands 5 and 2 swaps entries 1 and 2. The
  // separate slot number array does not follow the swap.
  for (const SwizzleOp& op : gAnswers.swizzle) {
    ACTIVE_NVME_ENTRY& target = entries[op.a % count];
    switch (op.kind % 4) {
      case 0: {
        ACTIVE_NVME_ENTRY other = entries[op.b % count];
        entries[op.b % count] = target;
        target = other;
        break;
      }
      case 1:
        target.ValidEntry = op.b;
        break;
      case 2:
        target.PciIo = PortOf(op.b);
        break;
      default:
        target.Busnum = op.b;
        break;
    }
  }
  return gAnswers.swizzleStatus;
}

void Build(Input& input, host::Scenario& scenario) {
  gAnswers = Answers{};
  if ((input.U8() & kNoMap) != 0) {
    scenario.dpiPci2.reset();
  }
  gAnswers.sequenceStatus = kStatuses[input.U8() % std::size(kStatuses)];
  gAnswers.driveCount = input.U8();
  size_t connectors = input.U8();
  size_t entries = 0;
  // Stops when the input runs out, so a claimed 200 connectors may become 3; the list head later
  // counts those actually stored.
  for (size_t c = 0; c < connectors && !input.Empty(); ++c) {
    ConnectorBytes connector{input.U8(), input.U8(), input.U8(), input.U32()};
    entries += connector.entries;
    gAnswers.connectors.push_back(connector);
  }
  // Unlike the other loops, this one does not stop on empty input: the arrays must match the
  // connectors' claims. Missing bytes become entries with a NULL port and the valid flag 1.
  for (size_t e = 0; e < entries; ++e) {
    gAnswers.entries.push_back({input.U8(), input.U8(kNoPort), input.U8(1), input.U8()});
  }
  gAnswers.swizzleStatus = kStatuses[input.U8() % std::size(kStatuses)];
  size_t ops = input.U8();
  for (size_t i = 0; i < ops && !input.Empty(); ++i) {
    gAnswers.swizzle.push_back({input.U8(), input.U8(), input.U8()});
  }
}

void Adjust(host::HostPlatform& platform) {
  gAnswers.platform = &platform;
  std::optional<void*> found = platform.Database().First(gDpiNvmeProtocolGuid);
  // Without the protocol on this board there is nothing to hook, and the decoded answers go
  // unused.
  if (found.has_value() && *found != nullptr) {
    auto* dpi = static_cast<DPI_NVME_PROTOCOL*>(*found);
    dpi->GetNvmeBusSequence = GetNvmeBusSequence;
    dpi->SwizzleNvmeEntries = SwizzleNvmeEntries;
  }
}

// The board's own list, on the board without the port tables and with them.
std::vector<Bytes> Seeds(const std::vector<host::Scenario>& boards) {
  std::vector<Bytes> seeds;
  for (const host::Scenario& board : boards) {
    if (!board.dpiNvme.has_value() || !board.dpiNvme->busSequence.has_value()) {
      continue;
    }
    const host::BusSequence& sequence = *board.dpiNvme->busSequence;
    for (uint8_t mode : {kNoMap, uint8_t{0}}) {
      Output out;
      out.U8(mode).U8(0).U8(sequence.driveCount).U8(static_cast<uint8_t>(sequence.connectors.size()));
      for (const host::BusSequenceConnector& connector : sequence.connectors) {
        out.U8(connector.connectorNum).U8(static_cast<uint8_t>(connector.entries.size()));
        out.U8(connector.connectorType).U32(0);
      }
      for (const host::BusSequenceConnector& connector : sequence.connectors) {
        for (const host::BusSequenceEntry& entry : connector.entries) {
          out.U8(entry.bus).U8(entry.port.has_value() ? FunctionIndex(board, *entry.port) : kNoPort);
          out.U8(entry.valid).U8(entry.dspSlotNum);
        }
      }
      // A successful swizzle with one operation, which swaps entries 0 and 1.
      out.U8(0).U8(1).U8(0).U8(0).U8(1);
      seeds.push_back(out.Get());
    }
  }
  return seeds;
}

}  // namespace

const Family& NvmeListFamily() {
  // SeedWriter also uses the name as the family's corpus directory.
  static const Family family{"nvme-list", Build, Adjust, Seeds};
  return family;
}

}  // namespace fuzz
