// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The library-test fixture: a platform per test, torn down after it.
#include "LibraryTest.h"

#include <string>

#include "ScenarioLoader.h"

namespace test {

void LibraryTest::SetUpPlatform(const host::Scenario& scenario) {
  // ASSERT_EQ returns from here before anything changes, so a second call cannot overwrite
  // previous_, which TearDown still has to hand to Restore.
  ASSERT_EQ(platform_, nullptr) << "SetUpPlatform called twice in one test";
  platform_ = std::make_unique<host::HostPlatform>(scenario);
  previous_ = platform_->Activate();
  EFI_HANDLE image = platform_->Database().NewImageHandle();
  ASSERT_EQ(UefiBootServicesTableLibConstructor(image, platform_->SystemTable()), EFI_SUCCESS);
  ASSERT_EQ(UefiRuntimeServicesTableLibConstructor(image, platform_->SystemTable()), EFI_SUCCESS);
}

void LibraryTest::SetUpPlatform(std::string_view scenarioJson) {
  host::Scenario scenario;
  std::string error;
  ASSERT_TRUE(host::LoadScenarioText(scenarioJson, scenario, error)) << error;
  SetUpPlatform(scenario);
}

void LibraryTest::TearDown() {
  // gtest calls TearDown even when the scenario was refused or the test set up no platform, and
  // then there is nothing to undo.
  if (platform_ != nullptr) {
    // Restore comes before the reset, so the platform is no longer the active one when it is
    // destroyed.
    host::HostPlatform::Restore(previous_);
    platform_.reset();
    // The table libraries' globals outlive the fixture; cleared, they cannot carry pointers into
    // the destroyed platform over to the next test.
    gBS = nullptr;
    gST = nullptr;
    gRT = nullptr;
    gImageHandle = nullptr;
  }
}

host::HostPlatform& LibraryTest::Platform() { return *platform_; }

host::Trace& LibraryTest::Trace() { return platform_->GetTrace(); }

}  // namespace test
