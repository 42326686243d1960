// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Fixture for tests that link library code directly: a simulated platform
// built from a scenario, active for the test, with the boot-services table
// library of the test binary pointed at it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "HostPlatform.h"
#include "HostScenario.h"
#include "HostTrace.h"

namespace test {

class LibraryTest : public ::testing::Test {
 protected:
  void TearDown() override;

  // Builds the platform, activates it, and runs the constructors that an
  // image's entry glue would run for the code linked into the test binary
  // (the boot-services and runtime-services tables).
  void SetUpPlatform(const host::Scenario& scenario);
  // The same from scenario text; a loader error fails the test.
  void SetUpPlatform(std::string_view scenarioJson);

  host::HostPlatform& Platform();
  host::Trace& Trace();

 private:
  std::unique_ptr<host::HostPlatform> platform_;
  host::HostPlatform* previous_ = nullptr;
};

}  // namespace test
