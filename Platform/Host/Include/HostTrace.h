// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// What a run records, as plain data: the trace writer turns it into the JSON
// trace, the report and the tests read it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "HostScenario.h"

namespace host {

struct Counters {
  uint64_t configReads = 0;
  uint64_t configWrites = 0;
  uint64_t ioReads = 0;
  uint64_t ioWrites = 0;
  uint64_t ipmiExchanges = 0;
  uint64_t logBytes = 0;  // as the serial port carries them ("\r\n" line ends)
};

// The accesses made between two readings of the counters.
inline Counters Difference(const Counters& after, const Counters& before) {
  Counters d;
  d.configReads = after.configReads - before.configReads;
  d.configWrites = after.configWrites - before.configWrites;
  d.ioReads = after.ioReads - before.ioReads;
  d.ioWrites = after.ioWrites - before.ioWrites;
  d.ipmiExchanges = after.ipmiExchanges - before.ipmiExchanges;
  d.logBytes = after.logBytes - before.logBytes;
  return d;
}

struct DrivePortRecord {
  uint8_t segment = 0;
  uint8_t bus = 0;
  std::string port;  // function name of the record's PCI I/O ("" when unknown)
  uint8_t bay = 0;
  uint8_t slot = 0;
};

struct BridgePortRecord {
  uint8_t bus = 0;
  std::string port;
};

struct MapSnapshot {
  std::vector<DrivePortRecord> drivePorts;
  std::vector<BridgePortRecord> switchLinkPorts;
  std::vector<BridgePortRecord> rootPorts;
};

struct SlotRecord {
  std::array<uint8_t, 48> bytes{};  // the record, with the 8 bytes of Next as 0
  std::optional<size_t> next;        // index of the following record
};

struct CallRecord {
  std::string call;
  uint64_t status = 0;
  std::optional<MapSnapshot> map;                  // GetNVMeBaySlotMap that succeeded
  std::optional<std::vector<SlotRecord>> records;  // GetPcieSsdSlotInfoList that succeeded
  Counters counters;                               // accesses made during the call
  bool crashed = false;                            // the driver died inside the call: no status
};

struct IpmiExchange {
  uint8_t netFn = 0;
  uint8_t lun = 0;
  uint8_t command = 0;
  Bytes request;
  Bytes response;  // the response buffer as the driver got it back
  uint64_t status = 0;
  size_t step = 0;
};

struct ConfigWrite {
  std::string port;
  uint32_t offset = 0;
  uint8_t width = 0;  // bytes
  uint32_t before = 0;
  uint32_t value = 0;
  uint32_t after = 0;
  bool viaPciIo = true;  // false: through ECAM
  size_t step = 0;
};

struct EventRecord {
  std::string event;  // GUID name, or the GUID text when it has no name
  std::string guid;   // as PrintLib's %g prints it
  size_t step = 0;
  std::vector<CallRecord> listenerCalls;
};

struct AssertRecord {
  std::string file;  // source path from the project root
  uint64_t line = 0;
  std::string expression;
  size_t step = 0;
};

struct LogLine {
  uint64_t level = 0;  // DEBUG_INFO, DEBUG_ERROR, DEBUG_INIT, ...
  std::string text;    // formatted, line ends as the format has them
  size_t step = 0;
};

// One access to an I/O port, in the order the image made them.
struct IoAccess {
  uint16_t port = 0;
  uint8_t value = 0;  // the byte written, or the byte the read returned
  bool write = false;
  size_t step = 0;
};

// Something the image did that the platform refused or could not model, such
// as FreePool of a pointer the pool never handed out.
struct PlatformError {
  std::string text;
  size_t step = 0;
};

// How often one faults.failCalls entry failed a call.
struct FaultHits {
  std::string call;
  uint64_t hits = 0;
};

// One call into the platform, as a run that records calls notes it.
struct PlatformCallRecord {
  PlatformCall call = PlatformCall::AllocatePool;
  uint64_t nth = 0;      // its number among the calls of its kind, from 1
  size_t step = 0;
  std::string lastLine;  // the last line logged before it
  size_t exchangesBefore = 0;
  std::string port;      // the function it reaches, "" when none
  std::optional<uint32_t> offset;
  std::string guid;      // GUID name, "" when the call takes none
  std::optional<uint32_t> index;
  bool countOnly = false;
  std::optional<uint16_t> cpldAddress;
  bool failed = false;   // a faults.failCalls entry failed it
  std::vector<const void*> callers;  // return addresses, innermost first, when asked for
};

// One frame of a crash, innermost first: the code it stood in, named from
// the debug information where that names it.
struct CrashFrame {
  std::string module;    // the driver image file it was loaded from, or the library
  uint64_t offset = 0;   // of the instruction in the module
  bool inImage = false;  // in a loaded driver image
  std::string function;  // "" when the debug information names none
  std::string file;
  uint32_t line = 0;
};

// A fault signal the driver took during a step; the run ends there.
struct CrashRecord {
  size_t step = 0;
  int signal = 0;
  std::string signalName;          // "SIGSEGV"
  uint64_t address = 0;            // the address the fault names
  std::vector<CrashFrame> frames;  // the faulting instruction first, inlined frames each apart
};

struct PoolSummary {
  uint64_t allocations = 0;       // the image's own allocation calls
  uint64_t frees = 0;             // FreePool calls the image made
  uint64_t outstandingBytes = 0;  // not freed at the end (the private record stays)
};

struct Trace {
  std::vector<CallRecord> steps;
  std::vector<IpmiExchange> ipmi;
  std::vector<ConfigWrite> configWrites;
  std::vector<EventRecord> events;
  std::vector<AssertRecord> asserts;
  std::vector<LogLine> log;
  std::vector<IoAccess> ioAccesses;
  std::vector<PlatformError> errors;
  PoolSummary pool;
  Counters counters;
  std::vector<FaultHits> faults;          // one per faults.failCalls entry
  std::optional<CrashRecord> crash;       // when a step died (only in a run that guards its calls)
  std::vector<PlatformCallRecord> calls;  // only when the platform records calls
  // Configuration space of every function at the end of the run, in the
  // order of the scenario's functions (for reports and register checks).
  std::vector<std::array<uint8_t, kConfigSpaceSize>> finalConfig;
};

}  // namespace host
