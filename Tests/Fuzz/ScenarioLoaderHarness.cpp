// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The scenario loader against any text: it must answer with a scenario or
// with a message, and never let an exception out.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "ScenarioLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  host::Scenario scenario;
  std::string error;
  bool loaded = false;
  try {
    loaded = host::LoadScenarioText(text, scenario, error);
  } catch (const std::exception& escaped) {
    std::fprintf(stderr, "fuzz check failed: the loader let an exception out: %s\n", escaped.what());
    std::abort();
  } catch (...) {
    std::fprintf(stderr, "fuzz check failed: the loader let an exception out\n");
    std::abort();
  }
  if (!loaded && error.empty()) {
    std::fprintf(stderr, "fuzz check failed: the loader refused a file without saying why\n");
    std::abort();
  }
  return 0;
}
