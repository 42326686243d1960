// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The BMC behind the IPMI transport: every exchange is numbered and recorded
// (unless the trace keeps no detail); Get System Storage Mapping is answered
// from the scenario's table. A silent BMC takes every request and never
// answers: the transport gives up on each exchange with EFI_TIMEOUT, as a KCS
// transport whose waits run out does.
#include <algorithm>
#include <array>
#include <cstring>

#include "HostPlatform.h"

namespace host {
namespace {

constexpr uint8_t kNetFnOemStorage = 0x30;
constexpr uint8_t kCmdOemStorageMapping = 0xD5;
constexpr uint8_t kSubCmdGetSystemStorageMapping = 0x37;
constexpr size_t kSubCommandOffset = 1;    // request byte: the sub-command
constexpr size_t kAskedBusOffset = 6;      // request byte: the bus asked for
constexpr size_t kAnsweredBayOffset = 7;   // response byte: its bay
constexpr size_t kAnsweredSlotOffset = 8;  // response byte: its slot
constexpr uint8_t kCompletionCodeNormal = 0x00;

}  // namespace

EFI_STATUS HostPlatform::SendIpmi(UINT8 netFn, UINT8 lun, UINT8 command, const UINT8* request, UINT8 requestSize,
                                  UINT8* response, UINT8* responseSize) {
  uint64_t exchange = ++ipmiExchanges_;
  ++trace_.counters.ipmiExchanges;
  // Like a failed exchange of bmc.failExchanges: the response is not touched.
  const CallFault* fault = Intercept(PlatformCall::SendIpmiCommand, {});

  // The whole buffer the driver offered is traced, as it stands afterwards.
  UINT8 offered = responseSize != nullptr ? *responseSize : 0;
  EFI_STATUS status = EFI_SUCCESS;
  if ((request == nullptr && requestSize != 0) || responseSize == nullptr ||
      (response == nullptr && *responseSize != 0)) {
    status = EFI_INVALID_PARAMETER;
  } else if (fault != nullptr) {
    status = FaultStatus(*fault, EFI_DEVICE_ERROR);
  } else if (scenario_.bmc->silent) {
    status = EFI_TIMEOUT;
  } else if (scenario_.bmc->failExchanges.count(exchange) != 0) {
    status = EFI_DEVICE_ERROR;
  } else {
    std::array<uint8_t, kAnsweredSlotOffset + 1> answer{kCompletionCodeNormal};
    size_t answerSize = 1;
    if (netFn == kNetFnOemStorage && command == kCmdOemStorageMapping && requestSize > kAskedBusOffset &&
        request[kSubCommandOffset] == kSubCmdGetSystemStorageMapping) {
      answerSize = answer.size();
      auto known = scenario_.bmc->storageMapping.find(request[kAskedBusOffset]);
      if (known != scenario_.bmc->storageMapping.end()) {
        answer[kAnsweredBayOffset] = known->second.first;
        answer[kAnsweredSlotOffset] = known->second.second;
      }
    }
    size_t written = std::min<size_t>(answerSize, *responseSize);
    if (written != 0) {
      std::memcpy(response, answer.data(), written);
    }
    *responseSize = static_cast<UINT8>(written);
  }
  if (keepDetail_) {
    IpmiExchange record;
    record.netFn = netFn;
    record.lun = lun;
    record.command = command;
    record.step = step_;
    if (request != nullptr) {
      record.request.assign(request, request + requestSize);
    }
    record.status = status;
    if (response != nullptr) {
      record.response.assign(response, response + offered);
    }
    trace_.ipmi.push_back(std::move(record));
  }
  return status;
}

}  // namespace host
