// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The platform a scenario describes, as plain data: what the scenario loader
// produces and what the simulated platform is built from. The loader resolves
// everything that is scenario semantics (configuration-space layouts, config
// dumps, device paths, names); the platform only models what it is given.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace host {

using Bytes = std::vector<uint8_t>;

constexpr size_t kConfigSpaceSize = 4096;
constexpr size_t kCpldRegisterCount = 0x10000;

struct HostBridge {
  std::string name;
  uint16_t segment = 0;
  uint8_t bus = 0;
  uint32_t hid = 0x0A0341D0;  // PNP0A03
  uint32_t uid = 0;
};

enum class FunctionType { RootPort, UpstreamPort, DownstreamPort, Endpoint, Nvme, PciBridge, Cardbus };

struct PciFunction {
  std::string name;
  uint16_t segment = 0;
  uint8_t bus = 0;
  uint8_t device = 0;
  uint8_t function = 0;
  FunctionType type = FunctionType::Endpoint;
  // Configuration space at the start of the run, and per byte the bits that
  // take writes (0 everywhere a write is ignored).
  std::array<uint8_t, kConfigSpaceSize> config{};
  std::array<uint8_t, kConfigSpaceSize> writeMask{};
  bool pciIo = true;  // false: reachable through ECAM only, no PCI I/O handle
  Bytes devicePath;   // full device path, end node included
  // `devicePathHex`: the bytes its handle carries instead, well formed or not.
  std::optional<Bytes> givenDevicePath;
  bool fromDump = false;  // the configuration space came from an lspci dump
};

struct DirectPortEntry {
  uint32_t locationType = 0;
  std::optional<Bytes> devicePath;  // nullopt: the entry hands out a NULL path
  uint8_t bay = 0;
  uint8_t slot = 0;
};

struct SwitchPortEntry {
  uint32_t locationId = 0;
  uint8_t index = 0;
  uint8_t rootPortSegment = 0;
  uint8_t rootPortBus = 0;
  uint8_t rootPortDevice = 0;
  uint8_t rootPortFunction = 0;
  uint8_t bay = 0;
  uint8_t slot = 0;
};

struct DpiPci2 {
  // nullopt: that table's count call returns EFI_NOT_FOUND with a count of 0.
  std::optional<std::vector<DirectPortEntry>> direct;
  std::optional<std::vector<SwitchPortEntry>> switchEntries;
};

struct BusSequenceEntry {
  uint8_t bus = 0;
  std::optional<std::string> port;  // function name whose PCI I/O the entry carries
  uint8_t valid = 1;
  uint8_t dspSlotNum = 0;
};

struct BusSequenceConnector {
  uint8_t connectorNum = 0;
  uint8_t connectorType = 0;
  std::vector<BusSequenceEntry> entries;
};

struct BusSequence {
  uint8_t driveCount = 0;
  std::vector<BusSequenceConnector> connectors;
};

enum class Swizzle { Identity, Reverse, InvalidateFirst, Fail };

struct DpiNvme {
  std::optional<uint8_t> portInfo;          // nullopt: GetDpiPortInfo fails
  std::optional<BusSequence> busSequence;   // nullopt: GetNvmeBusSequence fails
  Swizzle swizzle = Swizzle::Identity;
  uint64_t swizzleFailStatus = 0;           // with Swizzle::Fail, an EFI_STATUS value
};

struct Dsf {
  std::set<uint32_t> features;
};

struct Bmc {
  std::map<uint8_t, std::pair<uint8_t, uint8_t>> storageMapping;  // bus -> (bay, slot)
  std::set<uint32_t> failExchanges;  // exchange numbers from 1 over the run
  bool silent = false;                // never answers: every exchange times out
};

// A call made by a step or a listener.
struct Call {
  std::string call;  // a service name, or "load" / "loadAgain" for steps
  bool free = true;  // free the records the call hands out after tracing them
};

struct Listener {
  std::string event;  // GUID name, e.g. "gNvmeTessaroBaySlotDataCompletedGuid"
  std::vector<Call> calls;
};

// The calls into the platform that the image makes and a fault can fail.
enum class PlatformCall : uint8_t {
  AllocatePool,
  HandleProtocol,
  LocateHandleBuffer,
  LocateProtocol,
  LocateDevicePath,
  InstallMultipleProtocolInterfaces,
  InstallProtocolInterface,
  UninstallProtocolInterface,
  PciRead,
  PciWrite,
  GetLocation,
  EcamRead,
  GetDirectPortEntry,
  GetSwitchPortEntry,
  GetDpiPortInfo,
  GetNvmeBusSequence,
  SwizzleNvmeEntries,
  IsFeatureSet,
  GetSettingValue,
  SendIpmiCommand,
  IoRead8,
};
constexpr size_t kPlatformCallKinds = static_cast<size_t>(PlatformCall::IoRead8) + 1;

// The call's name in scenario files and traces ("Pci.Read", "LocateProtocol").
const char* PlatformCallName(PlatformCall call);
std::optional<PlatformCall> PlatformCallByName(const std::string& name);
// Whether the platform knows a GUID by this name (gDsfProtocolGuid, ...).
bool IsKnownGuidName(const std::string& name);

// One entry of faults.failCalls: the calls of one kind that the filters
// match, or only the n-th of them, fail.
struct CallFault {
  PlatformCall call = PlatformCall::AllocatePool;
  std::optional<uint64_t> nth;        // the n-th matching call, from 1; absent: every one
  std::optional<std::string> port;    // function name
  std::optional<uint32_t> offset;     // configuration register offset
  std::optional<std::string> guid;    // GUID name
  std::optional<uint32_t> index;      // entry index of a table call
  bool countOnly = false;             // table calls that ask only for the count
  std::optional<uint16_t> ioPort;
  std::optional<uint16_t> cpldAddress;
  std::optional<uint64_t> status;     // the failed call's status; absent: the call's own default
  std::optional<uint16_t> count;      // table calls: answered as usual, but with this count
  bool nullRecord = false;            // GetDpiPortInfo: EFI_SUCCESS without a record
  bool nullInterface = false;         // LocateProtocol: EFI_SUCCESS with a NULL interface
};

struct Faults {
  std::set<uint64_t> failAllocation;      // n-th allocation inside the image, from 1
  bool failInstall = false;               // the driver's protocol installation fails
  std::set<std::string> failEventSignal;  // GUID names whose named-event signal fails
  std::vector<CallFault> failCalls;
};

struct Scenario {
  std::string description;
  std::vector<HostBridge> hostBridges;
  std::vector<PciFunction> functions;  // in PCI I/O handle-buffer order
  std::optional<DpiPci2> dpiPci2;
  std::optional<DpiNvme> dpiNvme;
  std::optional<Dsf> dsf;
  std::optional<std::map<std::u16string, Bytes>> settings;  // name -> stored bytes
  std::vector<uint8_t> cpld = std::vector<uint8_t>(kCpldRegisterCount, 0xFF);
  std::optional<Bmc> bmc;
  Faults faults;
  std::vector<Listener> listeners;
  std::vector<Call> steps;
};

}  // namespace host
