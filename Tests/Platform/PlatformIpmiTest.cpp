// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The BMC model behind the IPMI transport: what each exchange answers, the
// exchanges failed by number, and what the trace keeps of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LibraryTest.h"

namespace test {
namespace {

// One row of the table below. The rows run in order on one platform, so a row's position is also
// its exchange number, and inserting a row shifts the one that is set to fail.
struct Exchange {
  UINT8 netFn;
  UINT8 command;
  host::Bytes request;
  UINT8 offered;             // response buffer size handed to the transport
  EFI_STATUS status;
  host::Bytes response;      // the whole offered buffer afterwards (it starts as EE ...)
  UINT8 responseSize;        // *ResponseSize afterwards
};

// Only byte 6, the bus, varies; different answers to these requests can come from the bus alone.
host::Bytes GetMapping(uint8_t bus) { return {0x01, 0x37, 0x06, 0x00, 0x00, 0x00, bus, 0x00}; }

class PlatformIpmiTest : public LibraryTest {};

TEST_F(PlatformIpmiTest, AnswersComeFromTheStorageMappingAndFailuresTouchNothing) {
  host::Scenario scenario;
  scenario.bmc.emplace();
  // Keyed by bus. The pair comes back in bytes 7 and 8 of the answer, so bus 0x5A yields 3 and 7.
  scenario.bmc->storageMapping = {{0x41, {2, 0}}, {0x5A, {3, 7}}};
  // Exchanges count from 1, so this hits the third row only; the fourth row repeats the same
  // request and succeeds.
  scenario.bmc->failExchanges = {3};
  SetUpPlatform(scenario);
  VOID* interface = nullptr;
  ASSERT_EQ(gBS->LocateProtocol(&gOskanIpmiTransportProtocolGuid, nullptr, &interface), EFI_SUCCESS);
  auto* transport = static_cast<OSKAN_IPMI_TRANSPORT_PROTOCOL*>(interface);

  host::Bytes setQuery(36, 0);
  setQuery[1] = 0x35;
  setQuery[2] = 0x1E;
  const host::Bytes ee(11, 0xEE);
  // A full mapping answer is nine bytes, which leaves the last two of eleven at EE. Bus 0x10 is
  // not in the mapping and still succeeds, with zeros for the pair. With four bytes offered, the
  // answer is cut to four and the status remains a success. The other requests get a single zero
  // byte.
  const Exchange exchanges[] = {
      {0x30, 0xD5, GetMapping(0x5A), 11, EFI_SUCCESS, {0, 0, 0, 0, 0, 0, 0, 3, 7, 0xEE, 0xEE}, 9},
      {0x30, 0xD5, GetMapping(0x10), 11, EFI_SUCCESS, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0xEE, 0xEE}, 9},
      {0x30, 0xD5, GetMapping(0x41), 11, EFI_DEVICE_ERROR, ee, 11},  // exchange 3 fails
      {0x30, 0xD5, GetMapping(0x41), 11, EFI_SUCCESS, {0, 0, 0, 0, 0, 0, 0, 2, 0, 0xEE, 0xEE}, 9},
      {0x30, 0xD5, GetMapping(0x41), 4, EFI_SUCCESS, {0, 0, 0, 0}, 4},  // never past the buffer
      {0x30, 0xD5, setQuery, 11, EFI_SUCCESS, {0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}, 1},
      {0x06, 0x01, {}, 11, EFI_SUCCESS, {0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}, 1},
      {0x30, 0xD5, {0x01, 0x37, 0x06}, 11, EFI_SUCCESS, {0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE},
       1},  // too short to name a bus
  };
  for (size_t i = 0; i < std::size(exchanges); ++i) {
    const Exchange& e = exchanges[i];
    SCOPED_TRACE("exchange " + std::to_string(i + 1));
    // A separate copy gives the transport a writable buffer and keeps the row intact for the
    // comparison with the trace.
    host::Bytes request = e.request;
    host::Bytes buffer(12, 0xEE);  // one byte past what is offered
    // Goes in as the room offered and comes out as the bytes written; after the failed exchange it
    // still holds 11.
    UINT8 size = e.offered;
    EXPECT_EQ(transport->SendIpmiCommand(transport, e.netFn, 0, e.command, request.data(),
                                         static_cast<UINT8>(request.size()), buffer.data(), &size),
              e.status);
    EXPECT_EQ(size, e.responseSize);
    EXPECT_EQ(host::Bytes(buffer.begin(), buffer.begin() + e.offered), e.response);
    // The guard byte just past the offer: for the row that offers 4, this is buffer[4].
    EXPECT_EQ(buffer[e.offered], 0xEE);

    // Failed exchanges are traced as well, so the trace grows by exactly one per row and index i
    // is the newest entry.
    ASSERT_EQ(Trace().ipmi.size(), i + 1);
    const host::IpmiExchange& traced = Trace().ipmi[i];
    EXPECT_EQ(traced.netFn, e.netFn);
    EXPECT_EQ(traced.lun, 0);
    EXPECT_EQ(traced.command, e.command);
    EXPECT_EQ(traced.request, e.request);
    EXPECT_EQ(traced.status, e.status);
    // The trace holds the whole offered buffer, including the EE bytes that the answer did not
    // reach.
    EXPECT_EQ(traced.response, e.response);
  }
  EXPECT_EQ(Trace().counters.ipmiExchanges, std::size(exchanges));
}

TEST_F(PlatformIpmiTest, ASilentBmcTimesOutEveryExchangeAndTouchesNothing) {
  host::Scenario scenario;
  scenario.bmc.emplace();
  // The bus asked for is mapped, so a BMC that replied would return 3 and 7; the silence alone
  // accounts for the timeout.
  scenario.bmc->storageMapping = {{0x5A, {3, 7}}};
  scenario.bmc->silent = true;
  SetUpPlatform(scenario);
  VOID* interface = nullptr;
  ASSERT_EQ(gBS->LocateProtocol(&gOskanIpmiTransportProtocolGuid, nullptr, &interface), EFI_SUCCESS);
  auto* transport = static_cast<OSKAN_IPMI_TRANSPORT_PROTOCOL*>(interface);
  // Asked twice to show that the silence lasts beyond the first exchange.
  for (int i = 0; i < 2; ++i) {
    host::Bytes request = GetMapping(0x5A);
    host::Bytes buffer(11, 0xEE);
    UINT8 size = 11;
    EXPECT_EQ(transport->SendIpmiCommand(transport, 0x30, 0, 0xD5, request.data(), static_cast<UINT8>(request.size()),
                                         buffer.data(), &size),
              EFI_TIMEOUT);
    EXPECT_EQ(size, 11);
    EXPECT_EQ(buffer, host::Bytes(11, 0xEE));
  }
  ASSERT_EQ(Trace().ipmi.size(), 2u);
  EXPECT_EQ(Trace().ipmi[1].status, EFI_TIMEOUT);
  // The request is kept in the trace even though no answer came.
  EXPECT_EQ(Trace().ipmi[1].request, GetMapping(0x5A));
}

}  // namespace
}  // namespace test
