// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The driver image on the simulated platform: loaded, entered, and reached
// through the protocol it publishes.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "HostPlatform.h"
#include "HostRun.h"
#include "LibraryTest.h"
#include "PlatformBoard.h"

namespace test {
namespace {

// Drops each line's level and keeps the order, so a whole log can be compared with a plain list of
// texts.
std::vector<std::string> Texts(const host::Trace& trace) {
  std::vector<std::string> texts;
  for (const host::LogLine& line : trace.log) {
    texts.push_back(line.text);
  }
  return texts;
}

class PlatformImageTest : public LibraryTest {};

TEST_F(PlatformImageTest, LoadedImagePublishesRevisionOne) {
  host::Scenario scenario;
  scenario.functions.push_back(MakeFunction("rp0", 0, 0, 1, 0, 1));
  SetUpPlatform(scenario);

  EXPECT_EQ(Platform().LoadImage(host::DefaultImagePath()), EFI_SUCCESS);

  // The whole log is compared, so an extra line, a missing line or a changed order fails the test
  // as much as a changed text does.
  EXPECT_EQ(Texts(Trace()), (std::vector<std::string>{"OskanSetBayAndSlotDxe: Enter OskanSetBayAndSlotEntryPoint\n",
                                                      "OskanSetBayAndSlotDxe: Exit OskanSetBayAndSlotEntryPoint\n"}));
  for (const host::LogLine& line : Trace().log) {
    EXPECT_EQ(line.level, uint64_t{0x40});
  }
  VOID* interface = nullptr;
  // This has to be an assertion that stops the test, because the next statement reads Revision
  // through the pointer.
  ASSERT_EQ(gBS->LocateProtocol(&gOskanSetBayAndSlotProtocolGuid, nullptr, &interface), EFI_SUCCESS);
  EXPECT_EQ(static_cast<OSKAN_SET_BAY_AND_SLOT_PROTOCOL*>(interface)->Revision, 1u);
  EXPECT_TRUE(Trace().asserts.empty());
  EXPECT_TRUE(Trace().errors.empty());
}

TEST(PlatformRunTest, StepsRunInOrderAndServicesNeedTheProtocol) {
  host::Scenario scenario;
  scenario.functions.push_back(MakeFunction("rp0", 0, 0, 1, 0, 1));
  scenario.faults.failInstall = true;
  // Results are read by position below: step 0 calls a service before any image is loaded, step 1
  // is the load that fails, and step 2 calls a service after that failure. Both services therefore
  // find no protocol.
  scenario.steps = {{"GetNVMeBaySlotMap"}, {"load"}, {"ConfigureMaxPayloadSize"}};

  host::Trace trace = host::RunScenario(scenario);

  // Stops here on a wrong count, since the checks below index the steps directly.
  ASSERT_EQ(trace.steps.size(), 3u);
  EXPECT_EQ(trace.steps[0].call, "GetNVMeBaySlotMap");
  EXPECT_EQ(host::StatusName(trace.steps[0].status), "EFI_NOT_FOUND");
  EXPECT_FALSE(trace.steps[0].map.has_value());
  // The installation fails, so the entry point reports a device error and frees its record.
  EXPECT_EQ(host::StatusName(trace.steps[1].status), "EFI_DEVICE_ERROR");
  EXPECT_EQ(host::StatusName(trace.steps[2].status), "EFI_NOT_FOUND");
  EXPECT_EQ(trace.pool.outstandingBytes, 0u);
  EXPECT_EQ(trace.pool.allocations, trace.pool.frees);
  // The configuration space at the end of the run must equal what the scenario supplied, so the
  // failed load and the two refused calls changed no register.
  ASSERT_EQ(trace.finalConfig.size(), 1u);
  EXPECT_EQ(trace.finalConfig[0], scenario.functions[0].config);
}

TEST(PlatformRunTest, SecondImageCoexistsAndSeesTheFirst) {
  host::Scenario scenario;
  scenario.steps = {{"load"}, {"loadAgain"}};

  host::Trace trace = host::RunScenario(scenario);

  ASSERT_EQ(trace.steps.size(), 2u);
  EXPECT_EQ(trace.steps[0].status, EFI_SUCCESS);
  // The second load still succeeds although it raises an assert: the assert is recorded in the
  // trace and does not end the run or alter the status.
  EXPECT_EQ(trace.steps[1].status, EFI_SUCCESS);
  ASSERT_EQ(trace.asserts.size(), 1u);
  EXPECT_EQ(trace.asserts[0].expression, "&gOskanSetBayAndSlotProtocolGuid already installed in database");
  EXPECT_EQ(trace.asserts[0].file, "Feature/OskanSetBayAndSlotDxe/OskanSetBayAndSlotDxe.cpp");
  // Steps count from zero, so 1 is "loadAgain" and the first load raised no assert.
  EXPECT_EQ(trace.asserts[0].step, 1u);
  // Both private records stay; nothing else is left.
  EXPECT_EQ(trace.pool.allocations, 2u);
  // The size of one private record is built up from its members and doubled for the two images. A
  // member added to the driver's record, or padding between members, changes the left side, and
  // this sum must then follow.
  EXPECT_EQ(trace.pool.outstandingBytes, 2 * (sizeof(UINT64) + sizeof(EFI_HANDLE) + sizeof(OSKAN_SET_BAY_AND_SLOT_PROTOCOL)));
}

TEST(PlatformRunTest, ListenersThatSignalTheirOwnEventAreCutOff) {
  host::Scenario scenario;
  scenario.steps = {{"load"}, {"SetPcieSsdBayAndSlotNumbersToBrovik"}};
  scenario.dpiNvme.emplace();
  scenario.bmc.emplace();
  // The listener answers the event with the same call that step 1 makes, so each signal would lead
  // to another one without end unless the platform stops the chain.
  scenario.listeners = {{"gNvmeLegacyBaySlotDataAvailableGuid", {{"SetPcieSsdBayAndSlotNumbersToBrovik"}}}};

  host::Trace trace = host::RunScenario(scenario);

  // Both steps are present, so the run came back and recorded the call instead of recursing until
  // the stack ran out.
  ASSERT_EQ(trace.steps.size(), 2u);
  ASSERT_FALSE(trace.events.empty());
  ASSERT_EQ(trace.errors.size(), 1u);
  // Only the event's name is looked for, which leaves the rest of the message free to change.
  EXPECT_NE(trace.errors[0].text.find("gNvmeLegacyBaySlotDataAvailableGuid"), std::string::npos);
}

// Files in a directory.
size_t FilesIn(const std::filesystem::path& directory) {
  // Counts direct entries only. A subdirectory counts as one, and the iterator skips the dot
  // entries, so an empty directory gives 0.
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(directory),
                                           std::filesystem::directory_iterator()));
}

// A temporary directory of a test's own, as TMPDIR while it lives, so other
// tests' files do not count.
class OwnTemporaryDirectory {
 public:
  OwnTemporaryDirectory() {
    // temp_directory_path() itself consults TMPDIR, so this must run before the variable is
    // redirected below. The result is kept as a string because mkdtemp replaces the six X
    // characters in place.
    path_ = (std::filesystem::temp_directory_path() / "platform-image-test-XXXXXX").string();
    // Googletest's ASSERT macros cannot be used in a constructor, so a failure here is reported
    // but does not stop the test.
    EXPECT_NE(mkdtemp(path_.data()), nullptr);
    const char* saved = getenv("TMPDIR");
    // Copied before setenv, which may invalidate the pointer getenv returned. An unset variable is
    // stored as an empty string, and the destructor takes that to mean it should be unset again.
    saved_ = saved != nullptr ? saved : "";
    setenv("TMPDIR", path_.c_str(), 1);
  }
  ~OwnTemporaryDirectory() {
    if (saved_.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", saved_.c_str(), 1);
    }
    std::filesystem::remove_all(path_);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::string saved_;
};

TEST(PlatformRunTest, ImagesThatCannotBeLoadedFailTheStepAndLeaveNoCopies) {
  OwnTemporaryDirectory directory;
  const std::string notAnImage = (std::filesystem::path(directory.Path()) / "not-an-image.so").string();
  // The stream is a temporary, destroyed at the end of this statement, so the text is flushed and
  // the file closed before anything tries to load it.
  std::ofstream(notAnImage) << "not a shared object\n";

  const std::string paths[] = {"/nonexistent/driver.so", notAnImage, host::DefaultImagePath()};
  // Matched to paths by index: a missing file and a file with the wrong contents both give a load
  // error, and the real image loads twice.
  const EFI_STATUS statuses[] = {EFI_LOAD_ERROR, EFI_LOAD_ERROR, EFI_SUCCESS};
  for (size_t i = 0; i < std::size(paths); ++i) {
    SCOPED_TRACE(paths[i]);
    host::Scenario scenario;
    scenario.steps = {{"load"}, {"loadAgain"}};
    host::Trace trace = host::RunScenario(scenario, paths[i]);
    ASSERT_EQ(trace.steps.size(), 2u);
    EXPECT_EQ(trace.steps[0].status, statuses[i]);
    EXPECT_EQ(trace.steps[1].status, statuses[i]);
    // Each failed load adds one error, so two failing steps give 2. The good image gives 0, as the
    // assert of its second load is kept apart from the errors.
    EXPECT_EQ(trace.errors.size(), statuses[i] == EFI_SUCCESS ? 0u : 2u);
    EXPECT_EQ(FilesIn(directory.Path()), 1u);  // only the file that is not an image
  }
}

// A process killed with two images loaded (no unload, no exit handler)
// leaves no copy of them behind.
TEST(PlatformRunTest, ProcessThatDiesWithImagesLoadedLeavesNoCopies) {
  OwnTemporaryDirectory directory;
  // Empties the stdio buffers before the fork, so that the child does not inherit pending output
  // that could then appear twice.
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    host::Scenario scenario;
    host::HostPlatform platform(scenario);
    platform.Activate();
    bool loaded = platform.LoadImage(host::DefaultImagePath()) == EFI_SUCCESS &&
                  platform.LoadImage(host::DefaultImagePath()) == EFI_SUCCESS;
    if (!loaded) {
      // Leaves at once, so the child neither runs exit handlers nor returns into the test runner
      // as a second copy of it. The parent sees a normal exit and reports that the images did not
      // load.
      _exit(1);
    }
    // SIGKILL cannot be caught, so the platform's destructor does not run while both images are
    // loaded.
    kill(getpid(), SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Tells the intended death from the early exit. If fork fails, child is -1 and status stays 0,
  // so the test cannot pass by this route.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child did not load both images";
  EXPECT_EQ(FilesIn(directory.Path()), 0u);
}

struct NamedStatus {
  uint64_t status;
  const char* name;
};

TEST(PlatformRunTest, StatusNamesAreTheUefiNames) {
  // The last row has the error bit set with code 0x63, which has no name here, so the full value
  // is expected in hexadecimal. The value 1 lacks that bit and is named as a warning.
  const NamedStatus cases[] = {
      {EFI_SUCCESS, "EFI_SUCCESS"},
      {1, "EFI_WARN_UNKNOWN_GLYPH"},
      {EFI_NOT_FOUND, "EFI_NOT_FOUND"},
      {EFI_BAD_BUFFER_SIZE, "EFI_BAD_BUFFER_SIZE"},
      {EFI_OUT_OF_RESOURCES, "EFI_OUT_OF_RESOURCES"},
      {0x8000000000000063ULL, "0x8000000000000063"},
  };
  for (const NamedStatus& c : cases) {
    EXPECT_EQ(host::StatusName(c.status), c.name);
  }
}

}  // namespace
}  // namespace test
