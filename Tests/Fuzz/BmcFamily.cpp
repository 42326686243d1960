// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The BMC: its storage-mapping table, the exchanges that fail, and for the
// first exchanges an answer of its own choosing (status, reported response
// size, and response bytes) in place of the model's. An answer never claims
// more bytes than the buffer the driver offered.
#include "Families.h"

#include <cstring>

namespace fuzz {
namespace {

// Puts a BMC made from fuzz bytes into the scenario, and a wrapper between the driver and the
// modelled IPMI transport. Build runs first and fills the scenario and the queue in gAnswers;
// Adjust then runs on the finished platform, keeps the transport's own function in gModel and
// installs SendIpmiCommand in its place. From then on each exchange takes the next queued answer
// until the queue is used up. Seeds writes the byte layout that Build reads, so the two have to
// change together.
constexpr size_t kMaxAnswers = 32;
constexpr size_t kAnswerBytes = 16;
constexpr uint8_t kSetStatus = 0x01;
constexpr uint8_t kSetSize = 0x02;
constexpr uint8_t kSetBytes = 0x04;

const EFI_STATUS kStatuses[] = {EFI_SUCCESS,      EFI_DEVICE_ERROR,       EFI_TIMEOUT,          EFI_NOT_READY,
                                EFI_BUFFER_TOO_SMALL, EFI_WARN_UNKNOWN_GLYPH, EFI_INVALID_PARAMETER, EFI_NO_RESPONSE};

struct Answer {
  uint8_t flags;
  EFI_STATUS status;
  uint8_t size;
  Bytes bytes;
};

struct Answers {
  std::vector<Answer> answers;
  size_t exchange = 0;
};
Answers gAnswers;
OSKAN_IPMI_SEND_COMMAND gModel = nullptr;

EFI_STATUS EFIAPI SendIpmiCommand(OSKAN_IPMI_TRANSPORT_PROTOCOL* transport, UINT8 netFn, UINT8 lun, UINT8 command,
                                  UINT8* request, UINT8 requestSize, UINT8* response, UINT8* responseSize) {
  // Read before the model runs, because the same variable carries the response size back and may
  // be overwritten.
  UINT8 offered = responseSize != nullptr ? *responseSize : 0;
  EFI_STATUS status = gModel(transport, netFn, lun, command, request, requestSize, response, responseSize);
  // Counts every exchange, so one without a responseSize still uses up an answer.
  size_t index = gAnswers.exchange++;
  if (index >= gAnswers.answers.size() || responseSize == nullptr) {
    return status;
  }
  const Answer& answer = gAnswers.answers[index];
  if ((answer.flags & kSetBytes) != 0 && response != nullptr && !answer.bytes.empty()) {
    // Response bytes past the copied ones stay as the model left them: 16 answer bytes for an
    // offered 4 copy only 4.
    std::memcpy(response, answer.bytes.data(), std::min<size_t>(answer.bytes.size(), offered));
  }
  if ((answer.flags & kSetSize) != 0) {
    *responseSize = std::min(answer.size, offered);
  }
  return (answer.flags & kSetStatus) != 0 ? answer.status : status;
}

void Build(Input& input, host::Scenario& scenario) {
  // The queue outlives an input; without this reset the last input's answers and exchange count
  // would carry over.
  gAnswers = Answers{};
  host::Bmc bmc;
  size_t mappings = input.U8();
  for (size_t i = 0; i < mappings && !input.Empty(); ++i) {
    uint8_t bus = input.U8();
    uint8_t bay = input.U8();
    // A bus given twice keeps its last bay and slot pair.
    bmc.storageMapping[bus] = {bay, input.U8()};
  }
  uint32_t failing = input.U32();
  for (uint32_t n = 0; n < 32; ++n) {
    // Bit n fails exchange n + 1, as exchanges count from 1: a mask of 0x5 fails the first and the
    // third.
    if ((failing >> n & 1) != 0) {
      bmc.failExchanges.insert(n + 1);
    }
  }
  scenario.bmc = bmc;
  size_t answers = input.U8() % (kMaxAnswers + 1);
  for (size_t i = 0; i < answers && !input.Empty(); ++i) {
    Answer answer;
    answer.flags = input.U8();
    answer.status = kStatuses[input.U8() % std::size(kStatuses)];
    answer.size = input.U8();
    answer.bytes = input.Take(kAnswerBytes);
    gAnswers.answers.push_back(answer);
  }
}

void Adjust(host::HostPlatform& platform) {
  std::optional<void*> found = platform.Database().First(gOskanIpmiTransportProtocolGuid);
  if (found.has_value() && *found != nullptr) {
    auto* transport = static_cast<OSKAN_IPMI_TRANSPORT_PROTOCOL*>(*found);
    gModel = transport->SendIpmiCommand;
    transport->SendIpmiCommand = SendIpmiCommand;
  }
}

// A board's storage mapping, with no exchange failing and the model's answers.
std::vector<Bytes> Seeds(const std::vector<host::Scenario>& boards) {
  std::vector<Bytes> seeds;
  for (const host::Scenario& board : boards) {
    if (!board.bmc.has_value()) {
      continue;
    }
    Output out;
    out.U8(static_cast<uint8_t>(board.bmc->storageMapping.size()));
    for (const auto& [bus, place] : board.bmc->storageMapping) {
      out.U8(bus).U8(place.first).U8(place.second);
    }
    uint32_t failing = 0;
    for (uint32_t n : board.bmc->failExchanges) {
      if (n >= 1 && n <= 32) {
        // The reverse of Build's mask: exchange 3 sets 0x4. Exchanges outside 1 to 32 have no bit
        // and are left out.
        failing |= 1u << (n - 1);
      }
    }
    // The closing zero is the answer count.
    out.U32(failing).U8(0);
    seeds.push_back(out.Get());
  }
  return seeds;
}

}  // namespace

const Family& BmcFamily() {
  static const Family family{"bmc", Build, Adjust, Seeds};
  return family;
}

}  // namespace fuzz
