// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// How the driver's five services scale: the default board, and generated
// boards of growing drive-port, function and backplane counts. Each run loads
// a fresh driver image on a fresh platform (untimed) and times the services
// in boot order, as another driver calls them through the located protocol.
// Beside the time, the counters give each service's own time and hardware
// accesses (configuration-space and I/O-port accesses, and the I/O-port ones
// alone), and the run's totals.
#include <array>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "GeneratedBoard.h"
#include "HostPlatform.h"
#include "HostRun.h"
#include "ScenarioLoader.h"

namespace {

constexpr int kServiceCount = 5;

// The services in the order of the protocol record (service 1 first).
constexpr const char* kServices[kServiceCount] = {"SetPcieSsdBayAndSlotNumbersToBrovik", "GetPcieSsdSlotInfoList",
                                                  "PrepareNVMeBusToBaySlotMap", "GetNVMeBaySlotMap",
                                                  "ConfigureMaxPayloadSize"};
// Boot order, as the default board's steps have it: the map is prepared and
// read back, then the publication, the slot records and the payload size.
constexpr int kBootOrder[kServiceCount] = {2, 3, 0, 1, 4};

using Clock = std::chrono::steady_clock;

// Times the services on fresh images of the board; a run whose map misses
// drive ports (expectedDrives, when given) is reported as an error, so that
// no figure stands for a board the driver did not map.
void RunServices(benchmark::State& state, const host::Scenario& scenario, size_t expectedDrives = 0) {
  std::array<double, kServiceCount> seconds{};
  std::array<host::Counters, kServiceCount> accesses{};
  host::Counters total;
  for (auto _ : state) {
    host::HostPlatform platform(scenario);
    platform.SetImagePath(host::DefaultImagePath());
    host::HostPlatform* previous = platform.Activate();
    platform.RunCall({"load"});
    double elapsed = 0;
    for (int service : kBootOrder) {
      Clock::time_point start = Clock::now();
      host::CallRecord record = platform.RunCall({kServices[service]});
      double took = std::chrono::duration<double>(Clock::now() - start).count();
      elapsed += took;
      seconds[service] += took;
      accesses[service] = record.counters;
      if (record.map && expectedDrives != 0 && record.map->drivePorts.size() != expectedDrives) {
        state.SkipWithError(("the map holds " + std::to_string(record.map->drivePorts.size()) + " drive ports").c_str());
      }
      if (static_cast<int64_t>(record.status) < 0) {
        state.SkipWithError((std::string(kServices[service]) + " failed: " + host::StatusName(record.status)).c_str());
      }
    }
    state.SetIterationTime(elapsed);
    total = platform.GetTrace().counters;
    platform.UnloadImages();
    host::HostPlatform::Restore(previous);
  }
  for (int s = 0; s < kServiceCount; s++) {
    std::string prefix = "s" + std::to_string(s + 1);
    state.counters[prefix + "_us"] = benchmark::Counter(seconds[s] * 1e6, benchmark::Counter::kAvgIterations);
    state.counters[prefix + "_hw"] = static_cast<double>(accesses[s].configReads + accesses[s].configWrites +
                                                         accesses[s].ioReads + accesses[s].ioWrites);
    state.counters[prefix + "_io"] = static_cast<double>(accesses[s].ioReads + accesses[s].ioWrites);
  }
  state.counters["cfg"] = static_cast<double>(total.configReads + total.configWrites);
  state.counters["io"] = static_cast<double>(total.ioReads + total.ioWrites);
  state.counters["ipmi"] = static_cast<double>(total.ipmiExchanges);
  state.counters["functions"] = static_cast<double>(scenario.functions.size());
}

bool Load(benchmark::State& state, const std::string& text, host::Scenario& scenario) {
  std::string error;
  if (!host::LoadScenarioText(text, scenario, error)) {
    state.SkipWithError(("board refused: " + error).c_str());
    return false;
  }
  return true;
}

void BM_DefaultBoard(benchmark::State& state) {
  std::ifstream file(std::string(OSKAN_SOURCE_DIR) + "/Scenarios/default.json");
  std::stringstream text;
  text << file.rdbuf();
  host::Scenario scenario;
  if (Load(state, text.str(), scenario)) {
    RunServices(state, scenario);
  }
}

void BM_Board(benchmark::State& state) {
  bench::BoardSize size{static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                        static_cast<int>(state.range(2))};
  host::Scenario scenario;
  if (Load(state, bench::GeneratedBoard(size), scenario)) {
    RunServices(state, scenario, static_cast<size_t>(size.drivePorts));
  }
}

// Drive ports, PCI functions and backplanes grow one at a time around a
// 4-port, 512-function, 4-backplane board; the target board (50 drive ports,
// 512 functions) and the largest one close the list.
void BoardSizes(benchmark::internal::Benchmark* b) {
  for (int drives : {1, 2, 4, 8, 16, 24, 32, 40, 50}) {
    b->Args({drives, 512, 4});
  }
  for (int functions : {16, 32, 64, 128, 256, 1024}) {
    b->Args({4, functions, 4});
  }
  for (int backplanes : {0, 1, 2, 8}) {
    b->Args({4, 512, backplanes});
  }
  b->Args({50, 1024, 8});
}

BENCHMARK(BM_DefaultBoard)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Board)
    ->ArgNames({"drives", "functions", "backplanes"})
    ->Apply(BoardSizes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
