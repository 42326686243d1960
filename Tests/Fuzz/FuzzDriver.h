// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// What every driver harness shares: the input reader, the base board the
// bytes are laid over, one run of the entry and the five services on fresh
// driver state, and the checks made after each of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "HostPlatform.h"
#include "HostScenario.h"
#include "HostTrace.h"

namespace fuzz {

using host::Bytes;

// Reads an input front to back; past its end every read gives the fallback.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  size_t Left() const { return at_ < size_ ? size_ - at_ : 0; }
  uint8_t U8(uint8_t fallback = 0);
  uint16_t U16(uint16_t fallback = 0);
  uint32_t U32(uint32_t fallback = 0);
  // Up to count bytes (fewer at the end of the input).
  Bytes Take(size_t count);

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Appends little-endian values, for writing seeds in a harness's own format.
class Output {
 public:
  Output& U8(uint8_t value);
  Output& U16(uint16_t value);
  Output& U32(uint32_t value);
  Output& Append(const Bytes& bytes);
  const Bytes& Get() const { return bytes_; }

 private:
  Bytes bytes_;
};

// The first byte of every driver input: the order of the services, and the
// platform switches every family can flip.
namespace header {
constexpr uint8_t kOrderMask = 0x03;          // one of kOrders
constexpr uint8_t kLegacyFeature = 0x04;      // feature 0x36 set: the legacy path
constexpr uint8_t kListeners = 0x08;          // drivers that call back from both events
constexpr uint8_t kFailCompletion = 0x10;     // the completion event's signal fails
constexpr uint8_t kFailLegacyEvent = 0x20;    // the legacy event's signal fails
constexpr uint8_t kNoSettings = 0x40;         // no setting protocol
}  // namespace header

// The services of one run, after the entry point.
extern const std::vector<std::string> kOrders[4];

// Loads the driver image once, so libFuzzer counts its coverage from the start.
void PrepareImage();

// The board the harnesses start from (Tests/Fuzz/FuzzBoard.json, ten functions).
const host::Scenario& BaseBoard();

// A harness family: how its bytes change the base board, and what it replaces
// in the built platform (a protocol member fed from the same bytes).
struct Family {
  const char* name;
  // Lays the input (after the header byte) over the scenario.
  std::function<void(Input&, host::Scenario&)> build;
  // Called on the built platform before the image runs; may be empty.
  std::function<void(host::HostPlatform&)> adjust;
  // Seeds in this family's format, from boards written as scenarios.
  std::function<std::vector<Bytes>(const std::vector<host::Scenario>&)> seeds;
};

// Runs one input of a family: fresh driver state, the entry, the services in
// the order the header picks, and every check. A failed check prints what
// failed and aborts, which libFuzzer reports as a crash.
void RunInput(const Family& family, const uint8_t* data, size_t size);

// The same run for an already built scenario (used by the image test too):
// the trace, with the checks made. No check reads the log, the port accesses,
// the IPMI exchanges or the end-of-run summary, so a fuzz input's trace has
// none of them (wholeTrace false); the image test, which compares whole
// traces, has all.
host::Trace RunChecked(host::Scenario scenario, const std::function<void(host::HostPlatform&)>& adjust,
                       const std::vector<std::string>& services, bool wholeTrace = true);

// The steps a run may take before it counts as a hang.
constexpr uint64_t kStepBound = 4000000;

}  // namespace fuzz
