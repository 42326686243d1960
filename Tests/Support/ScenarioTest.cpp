// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Running scenario texts for tests.
#include "ScenarioTest.h"

#include <gtest/gtest.h>

#include "HostRun.h"
#include "ScenarioLoader.h"
#include "TraceJson.h"

namespace test {

namespace {

std::optional<host::Scenario> Load(std::string_view scenarioJson) {
  host::Scenario scenario;
  std::string error;
  if (!host::LoadScenarioText(scenarioJson, scenario, error)) {
    // ADD_FAILURE records the failure without returning, so it works in a function with a return
    // value, where ASSERT_TRUE would not compile.
    ADD_FAILURE() << "scenario refused: " << error;
    return std::nullopt;
  }
  return scenario;
}

}  // namespace

host::Trace RunScenarioText(std::string_view scenarioJson, const std::string& imagePath) {
  auto scenario = Load(scenarioJson);
  // After a refused scenario the calling test goes on running, so it must cope with an empty
  // trace.
  return scenario ? host::RunScenario(*scenario, imagePath) : host::Trace{};
}

nlohmann::json RunScenarioJson(std::string_view scenarioJson) {
  auto scenario = Load(scenarioJson);
  return scenario ? host::TraceToJson(*scenario, host::RunScenario(*scenario)) : nlohmann::json();
}

std::vector<std::string> LogTexts(const host::Trace& trace, std::optional<uint64_t> level) {
  std::vector<std::string> texts;
  for (const host::LogLine& line : trace.log) {
    // The level must match exactly, not bit by bit: asking for 0x40 skips a line logged at 0x42.
    // Without a level every line passes, in trace order.
    if (!level || line.level == *level) {
      texts.push_back(line.text);
    }
  }
  return texts;
}

}  // namespace test
