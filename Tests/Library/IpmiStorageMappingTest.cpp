// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The storage-mapping requests as the BMC receives them: whole request bytes
// against worked examples, the envelope, the response buffer handed back, and
// the failure results of the builders.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "LibraryTest.h"

#include <Library/IpmiStorageMappingLib.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Pads a request to its full length with zeros.
Bytes Padded(Bytes bytes, size_t length) {
  // The resize would also cut a longer list, so length must be at least the bytes spelled out,
  // such as 13 grown to 59.
  bytes.resize(length, 0);
  return bytes;
}

// One command builder with its expected traffic. The same entries drive the success,
// missing-argument and failed-allocation tests, so a new builder is covered by adding one entry to
// Senders().
struct Sender {
  std::string name;
  std::function<EFI_STATUS(OSKAN_IPMI_TRANSPORT_PROTOCOL*, UINT8**)> send;
  // Passes a null payload with whatever transport the test gives, so the refusal can be put down
  // to the payload alone.
  std::function<EFI_STATUS(OSKAN_IPMI_TRANSPORT_PROTOCOL*, UINT8**)> sendNullData;
  Bytes request;        // the whole request, header included
  size_t responseSize;  // the response buffer the driver offers
};

// Case names stand for the cases in test names.
void PrintTo(const Sender& c, std::ostream* os) { *os << c.name; }

std::vector<Sender> Senders() {
  return {
      {"SetDriveSlotBusMapBay2",
       [](OSKAN_IPMI_TRANSPORT_PROTOCOL* transport, UINT8** response) {
         // Value-initialised, so the drives not set below stay zero and match the zero padding of
         // the expected request.
         SET_DRIVE_SLOT_BUS_MAP_DATA data{};
         data.PayloadSize = SET_DRIVE_SLOT_BUS_MAP_LENGTH;
         data.Bay = 2;
         data.Drive[0].Bus = 0x41;
         // Bus, then Slot with Valid in bit 7: slot 0 gives the bytes 0x41 0x80, and slot 1 of the
         // next drive gives 0x42 0x81.
         data.Drive[0].Slot = 0;
         data.Drive[0].Valid = 1;
         data.Drive[1].Bus = 0x42;
         data.Drive[1].Slot = 1;
         data.Drive[1].Valid = 1;
         return IpmiCmdSetDriveSlotBusMappingCommand(transport, &data, response);
       },
       [](OSKAN_IPMI_TRANSPORT_PROTOCOL* transport, UINT8** response) {
         return IpmiCmdSetDriveSlotBusMappingCommand(transport, nullptr, response);
       },
       Padded({0x00, 0x54, 0x35, 0x00, 0x00, 0x00, 0x35, 0x00, 0x02, 0x41, 0x80, 0x42, 0x81}, 59), 7},
      {"GetSystemStorageMappingBus5A",
       [](OSKAN_IPMI_TRANSPORT_PROTOCOL* transport, UINT8** response) {
         // The two bytes end the expected request as 0x5A 0x00. This request is full length as
         // written, 8 bytes, and needs no padding.
         GET_SYSTEM_STORAGE_MAPPING_DATA data{0x5A, 0};
         return IpmiCmdGetSystemStorageMapping(transport, &data, response);
       },
       [](OSKAN_IPMI_TRANSPORT_PROTOCOL* transport, UINT8** response) {
         return IpmiCmdGetSystemStorageMapping(transport, nullptr, response);
       },
       {0x01, 0x37, 0x06, 0x00, 0x00, 0x00, 0x5A, 0x00}, 11},
      {"SetDriveMapQueryThreeDrives",
       [](OSKAN_IPMI_TRANSPORT_PROTOCOL* transport, UINT8** response) {
         SET_DRIVE_MAP_QUERY_DATA data{};
         data.PayloadSize = SET_DRIVE_MAP_QUERY_LENGTH;
         // Number and type share one byte of the request: 5 with type 1 in bit 7 is 0x85. Each
         // drive then takes two bytes, ValidEntry before Busnum, as in 0x01 0x21.
         data.ConnectorNum = 5;
         data.ConnectorType = 1;
         const uint8_t buses[] = {0x21, 0x22, 0x31};
         for (size_t k = 0; k < 3; k++) {
           data.Drive[k].ValidEntry = 1;
           data.Drive[k].Busnum = buses[k];
         }
         return IpmiCmdSetDriveMappingQuery(transport, &data, response);
       },
       [](OSKAN_IPMI_TRANSPORT_PROTOCOL* transport, UINT8** response) {
         return IpmiCmdSetDriveMappingQuery(transport, nullptr, response);
       },
       Padded({0x00, 0x35, 0x1E, 0x00, 0x00, 0x00, 0x1E, 0x00, 0x85, 0x01, 0x21, 0x01, 0x22, 0x01, 0x31}, 36), 35},
  };
}

// Bus 0x5A is the one the get request of Senders() asks about.
constexpr const char* kBmcScenario = R"({
  "pci": { "functions": [] },
  "bmc": { "storageMapping": { "0x5A": { "bay": 3, "slot": 4 } } }
})";

class IpmiStorageMappingTest : public test::LibraryTest {
 protected:
  OSKAN_IPMI_TRANSPORT_PROTOCOL* Transport() {
    // Starts as null and is checked with EXPECT, since the ASSERT macros need a function that
    // returns void.
    VOID* transport = nullptr;
    EXPECT_EQ(gBS->LocateProtocol(&gOskanIpmiTransportProtocolGuid, nullptr, &transport), EFI_SUCCESS);
    return static_cast<OSKAN_IPMI_TRANSPORT_PROTOCOL*>(transport);
  }

  // Every pool buffer is freed and the platform refused nothing.
  void ExpectNothingLeft() {
    // The trace is finished before the pool totals are read. Tests free the response they were
    // handed before calling this, or it would count as outstanding.
    Platform().FinishTrace();
    EXPECT_EQ(Trace().pool.outstandingBytes, 0u);
    EXPECT_TRUE(Trace().errors.empty());
  }
};

class IpmiRequestTest : public IpmiStorageMappingTest, public testing::WithParamInterface<Sender> {};

// Compares what the BMC side recorded with the worked example, then the buffer handed back with
// the recorded response.
TEST_P(IpmiRequestTest, RequestCarriesItsWholeBytesAndTheResponseComesBack) {
  const Sender& sender = GetParam();
  SetUpPlatform(kBmcScenario);
  UINT8* response = nullptr;

  EXPECT_EQ(sender.send(Transport(), &response), EFI_SUCCESS);

  // Stops the test here if nothing was sent, because the next line takes the first exchange.
  ASSERT_EQ(Trace().ipmi.size(), 1u);
  const host::IpmiExchange& exchange = Trace().ipmi[0];
  // Net function, LUN and command are the same for every sender, so the request bytes alone tell
  // the commands apart.
  EXPECT_EQ(exchange.netFn, 0x30);
  EXPECT_EQ(exchange.lun, 0);
  EXPECT_EQ(exchange.command, 0xD5);
  EXPECT_EQ(exchange.request, sender.request);
  EXPECT_EQ(exchange.response.size(), sender.responseSize);
  // Must hold before the comparison below, which reads responseSize bytes from the pointer.
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(Bytes(response, response + sender.responseSize), exchange.response);
  FreePool(response);
  ExpectNothingLeft();
}

TEST_P(IpmiRequestTest, MissingTransportOrPayloadSendsAndKeepsNothing) {
  const Sender& sender = GetParam();
  SetUpPlatform(kBmcScenario);
  // A non-null start value shows that the builder itself clears the output pointer on refusal. It
  // points at a local, so it must not be freed.
  UINT8 sentinel = 0;
  UINT8* response = &sentinel;

  EXPECT_EQ(sender.send(nullptr, &response), EFI_INVALID_PARAMETER);
  EXPECT_EQ(response, nullptr);
  // Set again, since the first call left null and the second check would otherwise prove nothing.
  response = &sentinel;
  EXPECT_EQ(sender.sendNullData(Transport(), &response), EFI_INVALID_PARAMETER);
  EXPECT_EQ(response, nullptr);

  EXPECT_TRUE(Trace().ipmi.empty());
  ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(SubCommands, IpmiRequestTest, testing::ValuesIn(Senders()),
                         [](const testing::TestParamInfo<Sender>& info) { return info.param.name; });

// Pairs each sender with the number of the allocation that fails, so both buffers are tried for
// every command.
class IpmiAllocationTest : public IpmiStorageMappingTest,
                           public testing::WithParamInterface<std::tuple<Sender, int>> {};

TEST_P(IpmiAllocationTest, AFailedAllocationSendsNothingAndKeepsNothing) {
  const auto& [sender, failing] = GetParam();
  // The number is spliced into the fault list: 2 gives "failAllocation": [2], which lets the first
  // allocation through.
  SetUpPlatform(std::string(R"({ "pci": { "functions": [] }, "bmc": {}, "faults": { "failAllocation": [)") +
                std::to_string(failing) + "] } }");
  UINT8 sentinel = 0;
  UINT8* response = &sentinel;

  EXPECT_EQ(sender.send(Transport(), &response), EFI_OUT_OF_RESOURCES);

  EXPECT_EQ(response, nullptr);
  EXPECT_TRUE(Trace().ipmi.empty());
  ExpectNothingLeft();
  // Both buffers are asked for whichever fails, and the one obtained is freed.
  EXPECT_EQ(Trace().pool.allocations, 2u);
  // The failed attempt is counted among the allocations too, which is why two allocations and one
  // free leave nothing outstanding.
  EXPECT_EQ(Trace().pool.frees, 1u);
}

// Allocation 1 is the request buffer, 2 the response buffer.
INSTANTIATE_TEST_SUITE_P(SubCommands, IpmiAllocationTest,
                         testing::Combine(testing::ValuesIn(Senders()), testing::Values(1, 2)),
                         [](const testing::TestParamInfo<std::tuple<Sender, int>>& info) {
                           // Joins both parameters to keep the names unique, for example
                           // GetSystemStorageMappingBus5AAllocation2.
                           return std::get<0>(info.param).name + "Allocation" + std::to_string(std::get<1>(info.param));
                         });

struct AnswerCase {
  const char* name;
  // JSON array text, pasted unquoted into the scenario, so it must be valid JSON by itself.
  const char* failExchanges;
  // Expected both as the builder's return value and as the status recorded for the exchange.
  EFI_STATUS status;
  uint8_t bay;
  uint8_t slot;
};

// Case names stand for the cases in test names.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class IpmiAnswerTest : public IpmiStorageMappingTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(IpmiAnswerTest, GetAnswerStandsInBytesSevenAndEightOrStaysZeroOnFailure) {
  const AnswerCase& c = GetParam();
  SetUpPlatform(std::string(R"({ "pci": { "functions": [] },
    "bmc": { "storageMapping": { "0x5A": { "bay": 3, "slot": 4 } }, "failExchanges": )") +
                c.failExchanges + "} }");
  GET_SYSTEM_STORAGE_MAPPING_DATA data{0x5A, 0};
  UINT8* response = nullptr;

  EXPECT_EQ(IpmiCmdGetSystemStorageMapping(Transport(), &data, &response), c.status);

  // Unlike a refused argument or a failed allocation, a failed exchange still hands back the
  // buffer, so the caller has to free it whatever the status.
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response[GET_SYSTEM_STORAGE_MAPPING_RESPONSE_BAY_OFFSET], c.bay);
  EXPECT_EQ(response[GET_SYSTEM_STORAGE_MAPPING_RESPONSE_SLOT_OFFSET], c.slot);
  // A failed exchange is recorded as well, so the count is one in both cases.
  ASSERT_EQ(Trace().ipmi.size(), 1u);
  EXPECT_EQ(Trace().ipmi[0].status, c.status);
  FreePool(response);
  ExpectNothingLeft();
}

// Exchanges are numbered from one: "[1]" fails the single exchange of the test, and bay and slot
// then read 0 instead of 3 and 4.
INSTANTIATE_TEST_SUITE_P(Exchanges, IpmiAnswerTest,
                         testing::Values(AnswerCase{"Answered", "[]", EFI_SUCCESS, 3, 4},
                                         AnswerCase{"Failed", "[1]", EFI_DEVICE_ERROR, 0, 0}),
                         [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// Calls the allocator directly, covering sizes the builders above do not use, such as a request
// without a response.
TEST_F(IpmiStorageMappingTest, AllocationGivesZeroFilledBuffersAndNullForSizeZero) {
  struct Case {
    uint8_t requestSize;
    uint8_t responseSize;
  };
  const Case cases[] = {{36, 35}, {8, 0}, {0, 11}, {0, 0}};
  SetUpPlatform(kBmcScenario);
  for (const Case& c : cases) {
    // The sizes are cast to int because a uint8_t would be streamed as a character.
    SCOPED_TRACE(testing::Message() << int(c.requestSize) << "/" << int(c.responseSize));
    IPMI_OEM_COMMAND_INFO info{0x30, 0, 0xD5, c.requestSize, c.responseSize};
    UINT8* request = nullptr;
    UINT8* response = nullptr;

    ASSERT_EQ(IpmiCmdAllocateBuffers(&info, &request, &response), EFI_SUCCESS);

    const std::pair<UINT8*, uint8_t> buffers[] = {{request, c.requestSize}, {response, c.responseSize}};
    for (const auto& [buffer, size] : buffers) {
      // Null exactly when the size is zero; the call still succeeds, even with both sizes zero.
      EXPECT_EQ(buffer == nullptr, size == 0);
      if (buffer != nullptr) {
        // Parentheses matter in the expected value: they build size zero bytes, while braces would
        // build a list of two elements.
        EXPECT_EQ(Bytes(buffer, buffer + size), Bytes(size, 0));
        FreePool(buffer);
      }
    }
  }
  // Checked once after the loop, so a buffer left over from any of the cases shows here.
  ExpectNothingLeft();
}

}  // namespace
