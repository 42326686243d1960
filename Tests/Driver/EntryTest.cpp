// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Loading the driver image: what another driver and the platform see after
// the entry point has run, including its failure paths.
#include <gtest/gtest.h>

#include <string>

#include "HostRun.h"
#include "ScenarioTest.h"

namespace {

constexpr const char *kEnterLine = "OskanSetBayAndSlotDxe: Enter OskanSetBayAndSlotEntryPoint\n";
constexpr const char *kExitLine  = "OskanSetBayAndSlotDxe: Exit OskanSetBayAndSlotEntryPoint\n";

// The private record that stays allocated once the protocol is published.
constexpr uint64_t kPrivateRecordSize = 64;

std::string Board (const std::string &extra, const std::string &steps)
{
  return R"({ "pci": { "functions": [] }, )" + extra + R"("steps": )" + steps + "}";
}

TEST (DriverEntry, PublishesTheProtocolAndKeepsOnlyThePrivateRecord)
{
  host::Trace  trace = test::RunScenarioText (Board ("", R"(["load"])"));

  ASSERT_EQ (trace.steps.size (), 1u);
  EXPECT_EQ (host::StatusName (trace.steps[0].status), "EFI_SUCCESS");
  EXPECT_EQ (test::LogTexts (trace, 0x40), (std::vector<std::string>{ kEnterLine, kExitLine }));
  EXPECT_EQ (trace.pool.allocations, 1u);
  EXPECT_EQ (trace.pool.frees, 0u);
  EXPECT_EQ (trace.pool.outstandingBytes, kPrivateRecordSize);
  EXPECT_TRUE (trace.asserts.empty ());
}

TEST (DriverEntry, FailedAllocationInstallsNothing)
{
  host::Trace  trace = test::RunScenarioText (
                         Board (R"("faults": { "failAllocation": [1] },)", R"(["load", "ConfigureMaxPayloadSize"])")
                         );

  ASSERT_EQ (trace.steps.size (), 2u);
  EXPECT_EQ (host::StatusName (trace.steps[0].status), "EFI_OUT_OF_RESOURCES");
  // Nothing is logged on this path beyond the announcement.
  EXPECT_EQ (test::LogTexts (trace), (std::vector<std::string>{ kEnterLine }));
  // The GUID stays absent: a caller's lookup fails.
  EXPECT_EQ (host::StatusName (trace.steps[1].status), "EFI_NOT_FOUND");
  EXPECT_EQ (trace.pool.outstandingBytes, 0u);
}

TEST (DriverEntry, FailedInstallationReportsDeviceErrorAndFreesTheRecord)
{
  host::Trace  trace = test::RunScenarioText (
                         Board (R"("faults": { "failInstall": true },)", R"(["load", "ConfigureMaxPayloadSize"])")
                         );

  ASSERT_EQ (trace.steps.size (), 2u);
  // Whatever the installation said, the caller sees EFI_DEVICE_ERROR.
  EXPECT_EQ (host::StatusName (trace.steps[0].status), "EFI_DEVICE_ERROR");
  EXPECT_EQ (test::LogTexts (trace), (std::vector<std::string>{ kEnterLine }));
  EXPECT_EQ (host::StatusName (trace.steps[1].status), "EFI_NOT_FOUND");
  EXPECT_EQ (trace.pool.allocations, 1u);
  EXPECT_EQ (trace.pool.frees, 1u);
  EXPECT_EQ (trace.pool.outstandingBytes, 0u);
}

TEST (DriverEntry, SecondLoadAssertsBeforeAllocatingThenInstallsASecondInstance)
{
  // The second image's only allocation fails: the assertion must already
  // have been raised by then.
  host::Trace  trace = test::RunScenarioText (
                         Board (R"("faults": { "failAllocation": [2] },)", R"(["load", "loadAgain"])")
                         );

  ASSERT_EQ (trace.steps.size (), 2u);
  EXPECT_EQ (host::StatusName (trace.steps[0].status), "EFI_SUCCESS");
  EXPECT_EQ (host::StatusName (trace.steps[1].status), "EFI_OUT_OF_RESOURCES");
  ASSERT_EQ (trace.asserts.size (), 1u);
  EXPECT_EQ (trace.asserts[0].expression, "&gOskanSetBayAndSlotProtocolGuid already installed in database");
  EXPECT_EQ (trace.asserts[0].file, "Feature/OskanSetBayAndSlotDxe/OskanSetBayAndSlotDxe.cpp");
  EXPECT_EQ (trace.asserts[0].step, 1u);
}

TEST (DriverEntry, SecondLoadGoesOnAfterTheAssertion)
{
  host::Trace  trace = test::RunScenarioText (Board ("", R"(["load", "loadAgain"])"));

  ASSERT_EQ (trace.steps.size (), 2u);
  EXPECT_EQ (host::StatusName (trace.steps[1].status), "EFI_SUCCESS");
  EXPECT_EQ (trace.asserts.size (), 1u);
  EXPECT_EQ (trace.pool.outstandingBytes, 2 * kPrivateRecordSize);
}

}  // namespace

namespace {

// First line a step logged, or "" when it logged nothing.
std::string FirstLineOfStep (const host::Trace &trace, size_t step)
{
  for (const auto &line : trace.log) {
    if (line.step == step) {
      return line.text;
    }
  }

  return "";
}

TEST (DriverEntry, ProtocolMembersLeadToTheServicesInOrder)
{
  // A board with no platform protocols: each service shows who it is by its
  // first line, its status, and (for the map getter) the build it starts.
  host::Trace  trace = test::RunScenarioText (R"({
    "pci": { "functions": [ { "name": "rp", "location": "0000:00:01.0", "type": "rootPort", "secondaryBus": 1 } ] },
    "steps": [ "load", "SetPcieSsdBayAndSlotNumbersToBrovik", "GetPcieSsdSlotInfoList",
               "GetNVMeBaySlotMap", "PrepareNVMeBusToBaySlotMap", "ConfigureMaxPayloadSize" ]
  })");

  struct Expected {
    const char    *Call;
    const char    *Status;
    const char    *FirstLine;
  };
  const Expected  expected[] = {
    { "SetPcieSsdBayAndSlotNumbersToBrovik", "EFI_NOT_FOUND",   "Enter OskanSetBayAndSlotDxe: SetPcieSsdBayAndSlotNumbersToBrovik \n" },
    { "GetPcieSsdSlotInfoList",              "EFI_NOT_FOUND",   "Couldnt locate DPI NVMe \n"                                          },
    { "GetNVMeBaySlotMap",                   "EFI_UNSUPPORTED", "PrepareNVMeBusToBaySlotMap: Start\n"                                 },
    { "PrepareNVMeBusToBaySlotMap",          "EFI_SUCCESS",     "PrepareNVMeBusToBaySlotMap: Start\n"                                 },
    { "ConfigureMaxPayloadSize",             "EFI_SUCCESS",     "ConfigureMaxPayloadSize() Start\n"                                   },
  };

  ASSERT_EQ (trace.steps.size (), 1 + std::size (expected));
  for (size_t i = 0; i < std::size (expected); i++) {
    SCOPED_TRACE (expected[i].Call);
    EXPECT_EQ (trace.steps[i + 1].call, expected[i].Call);
    EXPECT_EQ (host::StatusName (trace.steps[i + 1].status), expected[i].Status);
    EXPECT_EQ (FirstLineOfStep (trace, i + 1), expected[i].FirstLine);
  }

  // Only the map getter's first use builds, and so signals the completion event.
  ASSERT_EQ (trace.events.size (), 1u);
  EXPECT_EQ (trace.events[0].event, "gNvmeTessaroBaySlotDataCompletedGuid");
  EXPECT_EQ (trace.events[0].step, 3u);
}

}  // namespace
