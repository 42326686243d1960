// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Building a platform from a scenario, making it the active one, and the
// end-of-run parts of its trace.
#include "HostPlatform.h"
#include "HostRun.h"

#include <cstdio>
#include <cstdlib>

namespace host {
namespace {

HostPlatform* gActive = nullptr;

}  // namespace

HostPlatform::HostPlatform(const Scenario& scenario) : HostPlatform(Scenario(scenario)) {}

// pci_ keeps a reference to the functions it is given, so it is built from the member scenario_,
// not from the moved-from parameter, and scenario_ must stay declared before it.
HostPlatform::HostPlatform(Scenario&& scenario)
    : scenario_(std::move(scenario)), pci_(scenario_.functions), imagePath_(DefaultImagePath()) {
  // The trace's fault records and faultMatches_ both run parallel to failCalls: entry i of each
  // belongs to fault i.
  for (const CallFault& fault : scenario_.faults.failCalls) {
    trace_.faults.push_back({PlatformCallName(fault.call), 0});
  }
  faultMatches_.assign(scenario_.faults.failCalls.size(), 0);
  BuildTables();
  InstallPciFunctions();
  InstallPlatformProtocols();
}

HostPlatform::~HostPlatform() {
  // Unloading comes first, while gActive and the members are intact, because dlclose can run an
  // image's termination code.
  UnloadImages();
  if (gActive == this) {
    gActive = nullptr;
  }
}

HostPlatform* HostPlatform::Activate() {
  // Activations nest: with A active, B.Activate() returns A, and Restore(A) puts it back;
  // Restore(nullptr) leaves none active.
  HostPlatform* previous = gActive;
  gActive = this;
  return previous;
}

void HostPlatform::Restore(HostPlatform* previous) { gActive = previous; }

HostPlatform* HostPlatform::Active() { return gActive; }

HostPlatform& HostPlatform::Current() {
  if (gActive == nullptr) {
    std::fprintf(stderr, "host platform: a boot service or library class was called with no platform active\n");
    std::abort();
  }
  return *gActive;
}

void HostPlatform::Error(const std::string& text) { trace_.errors.push_back({text, step_}); }

void HostPlatform::FinishTrace() {
  // Starting from empty keeps one entry per function, in index order, when this is called again.
  trace_.finalConfig.clear();
  trace_.finalConfig.reserve(pci_.Count());
  for (size_t i = 0; i < pci_.Count(); ++i) {
    trace_.finalConfig.push_back(pci_.Config(i));
  }
  trace_.pool.allocations = imageAllocations_;
  trace_.pool.frees = imageFrees_;
  trace_.pool.outstandingBytes = pool_.OutstandingBytes();
}

}  // namespace host
