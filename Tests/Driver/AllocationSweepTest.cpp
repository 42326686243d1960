// Every allocation the driver image makes on three reference boards, failed
// one at a time: a clean run counts them and notes where each one happens (the
// step and the last line logged before it), then one run per allocation fails
// just that one. Each run must match what a failure at that site gives: the
// statuses, what the services hand out and what goes to the BMC, with no
// leak and no partial record.
//
// The allocations of MdePkg's device-path text conversion are the exception:
// that code uses what it allocated without checking it, so a failure there is
// fatal (in a debug build an assertion comes first). Those runs go in a child
// process, which must either die or end with an assertion and nothing but
// debug text changed.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "HostPlatform.h"
#include "ScenarioLoader.h"
#include "ScenarioTest.h"

namespace {

const std::vector<std::string> kSteps = {"load", "SetPcieSsdBayAndSlotNumbersToBrovik", "GetNVMeBaySlotMap",
                                         "GetPcieSsdSlotInfoList", "ConfigureMaxPayloadSize"};
constexpr size_t kLoad = 0;
constexpr size_t kSet = 1;
constexpr size_t kGetMap = 2;
constexpr size_t kSlotList = 3;

enum class Site {
  PrivateRecord,     // the entry point's record
  PathText,          // a direct-table path as text, for the table's debug rows
  RootPortPathCopy,  // the switch walk's copy of a candidate's path
  ActiveList,        // the legacy list the map is turned into
  IpmiBuffers,       // the request or response buffer of one exchange
  SlotRecord,        // one record of the slot-information list
  BackplaneBlock,    // a backplane payload's OEM block, read for the E3.S test
};

// Where an allocation happens: the service running and the line logged just before.
struct SiteRule {
  const char* call;
  const char* lastLine;  // prefix
  Site site;
};

const SiteRule kSiteRules[] = {
    {"SetPcieSsdBayAndSlotNumbersToBrovik", "\n| Index | LocationType", Site::PathText},
    {"SetPcieSsdBayAndSlotNumbersToBrovik", " | ->(", Site::PathText},
    {"SetPcieSsdBayAndSlotNumbersToBrovik", "Pci Ports DpiPCI switch entries", Site::RootPortPathCopy},
    {"SetPcieSsdBayAndSlotNumbersToBrovik", "Entered  work around loop", Site::RootPortPathCopy},
    {"SetPcieSsdBayAndSlotNumbersToBrovik", "Index ", Site::RootPortPathCopy},
    {"SetPcieSsdBayAndSlotNumbersToBrovik", "PopulateActiveNvmeList Enter", Site::ActiveList},
    {"SetPcieSsdBayAndSlotNumbersToBrovik", "Sending the IPMI command for bay", Site::IpmiBuffers},
    {"SetPcieSsdBayAndSlotNumbersToBrovik", "SkipEntryCount = ", Site::IpmiBuffers},
    {"SetPcieSsdBayAndSlotNumbersToBrovik", " Exit SetBayAndSlotToBrovik", Site::IpmiBuffers},
    {"SetPcieSsdBayAndSlotNumbersToBrovik", "GetBayAndSlotIdFromBrovik: BayID", Site::IpmiBuffers},
    {"GetPcieSsdSlotInfoList", "NVMeBackplaneIdentify: ", Site::BackplaneBlock},
    {"GetPcieSsdSlotInfoList", "Exit OskanSetBayAndSlotDxe: ", Site::SlotRecord},
    {"GetPcieSsdSlotInfoList", "Exit GetBaySlotIdAndSlotLength", Site::SlotRecord},
    {"GetPcieSsdSlotInfoList", "Entered  work around loop", Site::SlotRecord},
};

struct Allocation {
  size_t step = 0;
  std::string lastLine;
  size_t exchangesBefore = 0;
};

//
// The clean run, with every allocation's place noted.
//
std::vector<Allocation>* gAllocations = nullptr;
host::HostPlatform* gPlatform = nullptr;
EFI_ALLOCATE_POOL gAllocatePool = nullptr;

EFI_STATUS EFIAPI NotingAllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID** buffer) {
  const host::Trace& trace = gPlatform->GetTrace();
  gAllocations->push_back({gPlatform->Step(), trace.log.empty() ? "" : trace.log.back().text, trace.ipmi.size()});
  return gAllocatePool(type, size, buffer);
}

host::Trace CleanRun(const std::string& json, std::vector<Allocation>& allocations) {
  host::Scenario scenario;
  std::string error;
  EXPECT_TRUE(host::LoadScenarioText(json, scenario, error)) << error;
  host::HostPlatform platform(scenario);
  host::HostPlatform* previous = platform.Activate();
  gPlatform = &platform;
  gAllocations = &allocations;
  gAllocatePool = platform.BootServices()->AllocatePool;
  platform.BootServices()->AllocatePool = NotingAllocatePool;
  for (size_t i = 0; i < scenario.steps.size(); ++i) {
    platform.SetStep(i);
    platform.GetTrace().steps.push_back(platform.RunCall(scenario.steps[i]));
  }
  platform.FinishTrace();
  platform.UnloadImages();
  host::Trace trace = std::move(platform.GetTrace());
  host::HostPlatform::Restore(previous);
  gPlatform = nullptr;
  return trace;
}

std::optional<Site> SiteOf(const Allocation& allocation) {
  if (allocation.step == kLoad) {
    return Site::PrivateRecord;
  }
  for (const SiteRule& rule : kSiteRules) {
    if (kSteps[allocation.step] == rule.call && allocation.lastLine.rfind(rule.lastLine, 0) == 0) {
      return rule.site;
    }
  }
  return std::nullopt;
}

//
// What a run shows a caller and the BMC.
//
std::vector<uint64_t> Statuses(const host::Trace& trace) {
  std::vector<uint64_t> statuses;
  for (const host::CallRecord& step : trace.steps) {
    statuses.push_back(step.status);
  }
  return statuses;
}

std::vector<host::Bytes> Requests(const host::Trace& trace) {
  std::vector<host::Bytes> requests;
  for (const host::IpmiExchange& exchange : trace.ipmi) {
    requests.push_back(exchange.request);
  }
  return requests;
}

// The map's drive ports as (port, bay, slot).
std::vector<std::tuple<std::string, uint8_t, uint8_t>> DrivePorts(const host::Trace& trace) {
  std::vector<std::tuple<std::string, uint8_t, uint8_t>> ports;
  if (trace.steps.size() > kGetMap && trace.steps[kGetMap].map.has_value()) {
    for (const host::DrivePortRecord& port : trace.steps[kGetMap].map->drivePorts) {
      ports.emplace_back(port.port, port.bay, port.slot);
    }
  }
  return ports;
}

std::vector<std::array<uint8_t, 48>> Records(const host::Trace& trace) {
  std::vector<std::array<uint8_t, 48>> records;
  if (trace.steps.size() > kSlotList && trace.steps[kSlotList].records.has_value()) {
    for (const host::SlotRecord& record : *trace.steps[kSlotList].records) {
      records.push_back(record.bytes);
    }
  }
  return records;
}

// A record with the fields the E3.S test decides set to 0.
std::array<uint8_t, 48> WithoutE3Fields(std::array<uint8_t, 48> record) {
  record[OFFSET_OF(PCIE_SSD_SLOT_INFO, SlotType)] = 0;
  record[OFFSET_OF(PCIE_SSD_SLOT_INFO, SlotLength)] = 0;
  record[OFFSET_OF(PCIE_SSD_SLOT_INFO, SlotPitch)] = 0;
  record[OFFSET_OF(PCIE_SSD_SLOT_INFO, SlotPitch) + 1] = 0;
  return record;
}

//
// What a failure at each site gives, against the clean run.
//
void ExpectSiteFailure(Site site, const Allocation& allocation, const host::Trace& clean, const host::Trace& failed,
                       uint64_t privateBytes) {
  EXPECT_TRUE(failed.errors.empty()) << failed.errors.front().text;
  EXPECT_TRUE(failed.asserts.empty()) << failed.asserts.front().expression;
  switch (site) {
    case Site::PrivateRecord:
      // Nothing installed: every service lookup fails, nothing is touched or kept.
      EXPECT_EQ(failed.steps[kLoad].status, EFI_OUT_OF_RESOURCES);
      for (size_t i = kLoad + 1; i < failed.steps.size(); ++i) {
        EXPECT_EQ(failed.steps[i].status, EFI_NOT_FOUND) << kSteps[i];
      }
      EXPECT_TRUE(failed.ipmi.empty());
      EXPECT_TRUE(failed.configWrites.empty());
      EXPECT_TRUE(failed.events.empty());
      EXPECT_EQ(failed.pool.outstandingBytes, 0u);
      return;
    case Site::PathText:
      // Run apart, in PathTextFailure.
      ADD_FAILURE() << "a path-text allocation run in the test's own process";
      return;
    case Site::RootPortPathCopy: {
      // The candidate finds no root port and is passed over: the map loses at
      // most that one switch-attached port and gains none.
      EXPECT_EQ(Statuses(failed), Statuses(clean));
      auto cleanPorts = DrivePorts(clean);
      auto failedPorts = DrivePorts(failed);
      EXPECT_LE(cleanPorts.size() - failedPorts.size(), 1u);
      for (const auto& port : failedPorts) {
        const std::string& name = std::get<0>(port);
        EXPECT_TRUE(std::any_of(cleanPorts.begin(), cleanPorts.end(),
                                [&](const auto& other) { return std::get<0>(other) == name; }))
            << name << " appears only after the failure";
      }
      EXPECT_LE(failed.ipmi.size(), clean.ipmi.size());
      EXPECT_EQ(Records(failed).size(), Records(clean).size());
      break;
    }
    case Site::ActiveList:
      // No legacy list: nothing goes to the BMC, the flow still ends with its event.
      EXPECT_EQ(Statuses(failed), Statuses(clean));
      EXPECT_TRUE(failed.ipmi.empty());
      EXPECT_EQ(failed.events.size(), clean.events.size());
      EXPECT_EQ(DrivePorts(failed), DrivePorts(clean));
      EXPECT_EQ(Records(failed), Records(clean));
      break;
    case Site::IpmiBuffers: {
      // That one exchange is not sent; every other request goes out as before.
      EXPECT_EQ(Statuses(failed), Statuses(clean));
      std::vector<host::Bytes> expected = Requests(clean);
      ASSERT_LT(allocation.exchangesBefore, expected.size());
      expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(allocation.exchangesBefore));
      EXPECT_EQ(Requests(failed), expected);
      EXPECT_EQ(DrivePorts(failed), DrivePorts(clean));
      EXPECT_EQ(Records(failed), Records(clean));
      break;
    }
    case Site::SlotRecord:
      // The list fails as a whole and hands out nothing; the rest is as before.
      EXPECT_EQ(failed.steps[kSlotList].status, EFI_OUT_OF_RESOURCES);
      EXPECT_FALSE(failed.steps[kSlotList].records.has_value());
      for (size_t i = 0; i < failed.steps.size(); ++i) {
        if (i != kSlotList) {
          EXPECT_EQ(failed.steps[i].status, clean.steps[i].status) << kSteps[i];
        }
      }
      EXPECT_EQ(Requests(failed), Requests(clean));
      EXPECT_EQ(DrivePorts(failed), DrivePorts(clean));
      break;
    case Site::BackplaneBlock: {
      // One payload unread: only what the E3.S test decides may change.
      EXPECT_EQ(Statuses(failed), Statuses(clean));
      EXPECT_EQ(Requests(failed), Requests(clean));
      auto cleanRecords = Records(clean);
      auto failedRecords = Records(failed);
      ASSERT_EQ(failedRecords.size(), cleanRecords.size());
      for (size_t i = 0; i < cleanRecords.size(); ++i) {
        EXPECT_EQ(WithoutE3Fields(failedRecords[i]), WithoutE3Fields(cleanRecords[i])) << "record " << i;
      }
      break;
    }
  }
  EXPECT_EQ(failed.pool.outstandingBytes, privateBytes) << "only the private record stays";
}

// Exit statuses of a path-text run's child that lived to the end.
constexpr int kSurvivedAsExpected = 0;
constexpr int kSurvivedDifferently = 3;

// Runs a scenario with a failed path-text allocation in a child process.
// TRUE when the child died, or ended with an assertion and only debug text
// changed; Died tells which.
bool PathTextFailure(const std::string& failing, const host::Trace& clean, bool& died) {
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    host::Trace failed = test::RunScenarioText(failing);
    bool expected = failed.errors.empty() && !failed.asserts.empty() && Statuses(failed) == Statuses(clean) &&
                    DrivePorts(failed) == DrivePorts(clean) && Records(failed) == Records(clean) &&
                    Requests(failed) == Requests(clean) && failed.configWrites.size() == clean.configWrites.size();
    _exit(expected ? kSurvivedAsExpected : kSurvivedDifferently);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) {
    ADD_FAILURE() << "cannot run the child process";
    return false;
  }
  died = !WIFEXITED(status) || (WEXITSTATUS(status) != kSurvivedAsExpected &&
                                WEXITSTATUS(status) != kSurvivedDifferently);
  return died || WEXITSTATUS(status) == kSurvivedAsExpected;
}

std::string DefaultBoardText() {
  std::ifstream file(std::string(OSKAN_SOURCE_DIR) + "/Scenarios/default.json");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

struct Board {
  const char* name;
  const char* change;  // JSON merged over the default board (null removes a key)
};

const Board kBoards[] = {
    {"default", R"({})"},
    {"legacy path", R"({ "dsf": { "features": [54] } })"},
    {"no map", R"({ "dpiPci2": null })"},
};

TEST(AllocationSweep, EachFailedAllocationGivesWhatItsSiteGives) {
  size_t pathTextRuns = 0;
  size_t pathTextDeaths = 0;
  for (const Board& board : kBoards) {
    SCOPED_TRACE(board.name);
    nlohmann::json scenario = nlohmann::json::parse(DefaultBoardText(), nullptr, true, true);
    scenario.merge_patch(nlohmann::json::parse(board.change));
    scenario["steps"] = kSteps;

    std::vector<Allocation> allocations;
    host::Trace clean = CleanRun(scenario.dump(), allocations);
    ASSERT_EQ(clean.pool.allocations, allocations.size());
    ASSERT_FALSE(allocations.empty());
    ASSERT_EQ(clean.steps[kLoad].status, EFI_SUCCESS);
    uint64_t privateBytes = clean.pool.outstandingBytes;
    ASSERT_EQ(privateBytes, 0x40u) << "the clean run keeps the private record alone";

    for (size_t n = 1; n <= allocations.size(); ++n) {
      const Allocation& allocation = allocations[n - 1];
      std::optional<Site> site = SiteOf(allocation);
      ASSERT_TRUE(site.has_value()) << "allocation " << n << " in " << kSteps[allocation.step] << " after \""
                                    << allocation.lastLine << "\" is at no known site";
      SCOPED_TRACE("allocation " + std::to_string(n) + " after \"" + allocation.lastLine + "\"");
      nlohmann::json failing = scenario;
      failing["faults"] = {{"failAllocation", {n}}};
      if (*site == Site::PathText) {
        bool died = false;
        EXPECT_TRUE(PathTextFailure(failing.dump(), clean, died)) << "it lived on with more than debug text changed";
        pathTextRuns++;
        pathTextDeaths += died ? 1 : 0;
        continue;
      }
      host::Trace failed = test::RunScenarioText(failing.dump());
      ASSERT_EQ(failed.steps.size(), kSteps.size());
      ExpectSiteFailure(*site, allocation, clean, failed, privateBytes);
    }
  }
  // The default board's direct table has rows with paths on every board.
  EXPECT_GT(pathTextRuns, 0u);
  RecordProperty("pathTextRuns", static_cast<int>(pathTextRuns));
  RecordProperty("pathTextDeaths", static_cast<int>(pathTextDeaths));
}

}  // namespace
