// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The driver loaded on a platform that a map test drives step by step, for
// what a scenario's steps cannot express, such as calling a service with
// arguments of the test's own or reading a platform protocol afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "HostPlatform.h"
#include "HostRun.h"
#include "ScenarioLoader.h"

namespace maptest {

class LoadedDriver {
 public:
  explicit LoadedDriver(nlohmann::json text) {
    text["steps"] = {"load"};
    std::string error;
    loaded_ = host::LoadScenarioText(text.dump(), scenario_, error);
    EXPECT_TRUE(loaded_) << error;
    if (!loaded_) return;
    platform_ = std::make_unique<host::HostPlatform>(scenario_);
    platform_->SetImagePath(host::DefaultImagePath());
    previous_ = platform_->Activate();
    Run("load");
    platform_->BootServices()->LocateProtocol(&gOskanSetBayAndSlotProtocolGuid, nullptr,
                                              reinterpret_cast<void**>(&protocol_));
    EXPECT_NE(protocol_, nullptr);
  }
  ~LoadedDriver() {
    if (platform_) {
      platform_->UnloadImages();
      host::HostPlatform::Restore(previous_);
    }
  }
  bool Ready() const { return protocol_ != nullptr; }
  host::HostPlatform& Platform() { return *platform_; }
  OSKAN_SET_BAY_AND_SLOT_PROTOCOL& Protocol() { return *protocol_; }
  // Runs one step as the runner would; later records carry the next step index.
  host::CallRecord Run(const std::string& call) {
    platform_->SetStep(step_++);
    return platform_->RunCall(host::Call{call});
  }
  size_t NextStep() const { return step_; }
  uint64_t Allocations() {
    platform_->FinishTrace();
    return platform_->GetTrace().pool.allocations;
  }

 private:
  host::Scenario scenario_;
  bool loaded_ = false;
  std::unique_ptr<host::HostPlatform> platform_;
  host::HostPlatform* previous_ = nullptr;
  OSKAN_SET_BAY_AND_SLOT_PROTOCOL* protocol_ = nullptr;
  size_t step_ = 0;
};

}  // namespace maptest
