// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The simulated UEFI platform a driver image runs on. One HostPlatform owns
// everything an image can reach: the protocol database, the pool, PCI
// configuration space with one PCI I/O instance per function, the I/O ports
// with the backplane CPLD, the BMC behind the IPMI transport, the platform
// protocols, the debug log and the trace. The boot services and the library
// classes exported to the image act on the active platform.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "HostScenario.h"
#include "HostTrace.h"

#include "HostUefi.h"

namespace host {

// Handles, the interfaces installed on them (by GUID, in install order), and
// protocol-notify registrations. Pure bookkeeping: the named-event and
// fault-injection semantics live in HostPlatform. Handles are indexed by
// address, interfaces by GUID and device paths node by node, so that a lookup
// costs the same on a board of a thousand functions as on one of ten.
class ProtocolDatabase {
 public:
  ProtocolDatabase();
  ~ProtocolDatabase();
  ProtocolDatabase(const ProtocolDatabase&) = delete;
  ProtocolDatabase& operator=(const ProtocolDatabase&) = delete;

  // Installs Interface under Guid on *Handle, creating the handle when
  // *Handle is NULL. EFI_INVALID_PARAMETER for an unknown handle or a GUID the
  // handle already carries.
  EFI_STATUS Install(EFI_HANDLE* handle, const EFI_GUID& guid, void* interface);
  // Removes Guid/Interface from Handle; a handle left empty disappears.
  // EFI_INVALID_PARAMETER for an unknown handle, EFI_NOT_FOUND when the
  // handle does not carry that interface.
  EFI_STATUS Uninstall(EFI_HANDLE handle, const EFI_GUID& guid, void* interface);
  // EFI_INVALID_PARAMETER for an unknown handle, EFI_UNSUPPORTED when the
  // handle lacks Guid.
  EFI_STATUS Get(EFI_HANDLE handle, const EFI_GUID& guid, void** interface) const;

  // The interface installed first under Guid that is still installed.
  std::optional<void*> First(const EFI_GUID& guid) const;
  // Handles carrying Guid, in the order the interfaces were installed.
  std::vector<EFI_HANDLE> ByProtocol(const EFI_GUID& guid) const;
  // Every handle, in creation order.
  std::vector<EFI_HANDLE> All() const;

  // The handle carrying Guid whose device path matches the most leading
  // nodes of Path (every node of its own path, up to its end node), the
  // first in Guid's install order among equals, with the bytes of the nodes
  // it matched. A device path is read when it is installed; one that is
  // malformed (a node shorter than its header, or past 64 KiB) matches
  // nothing. Path is read no further than some handle's path matches it.
  struct PathMatch {
    EFI_HANDLE handle;
    size_t matched;
  };
  std::optional<PathMatch> LongestPathMatch(const EFI_GUID& guid, const uint8_t* path) const;

  // A handle for an image: distinct from every database handle and never
  // returned by a search.
  EFI_HANDLE NewImageHandle();

  // Protocol notification: Event is signalled whenever Guid is installed;
  // Next hands out the handles installed since, one per call.
  void* RegisterNotify(const EFI_GUID& guid, EFI_EVENT event);
  std::vector<EFI_EVENT> NotifyEvents(const EFI_GUID& guid) const;
  std::optional<EFI_HANDLE> NextNotified(void* registration);
  bool IsRegistration(void* registration) const;

 private:
  struct Entry {
    EFI_GUID guid;
    void* interface;
    uint64_t order;  // global install sequence
  };
  struct HandleRecord {
    uint64_t signature;
    uint64_t created;
    std::vector<Entry> entries;
  };
  struct Registration {
    EFI_GUID guid;
    EFI_EVENT event;
    std::vector<EFI_HANDLE> pending;
  };
  // One interface under one GUID, in the GUID's install order.
  struct Installed {
    uint64_t order;
    HandleRecord* record;
    void* interface;
  };
  struct GuidHash {
    size_t operator()(const EFI_GUID& guid) const;
  };
  struct GuidEqual {
    bool operator()(const EFI_GUID& a, const EFI_GUID& b) const;
  };
  // A node of the device-path tree: the handles whose path ends after the
  // nodes leading here, and the lengths of the nodes that go on from here.
  struct PathNode {
    std::vector<HandleRecord*> handles;
    std::vector<uint16_t> childLengths;
  };

  HandleRecord* Find(EFI_HANDLE handle) const;
  const Entry* EntryOf(const HandleRecord* record, const EFI_GUID& guid) const;
  // The index of the tree node a well-formed path ends at (made when
  // create), else nullopt.
  std::optional<uint32_t> PathTreeNode(const void* path, bool create);
  // The tree node below Parent by the node of Length bytes at Node, if any.
  std::optional<uint32_t> PathChild(uint32_t parent, const uint8_t* node, uint16_t length) const;
  void IndexPath(HandleRecord* record, const void* path);
  void UnindexPath(HandleRecord* record, const void* path);

  std::vector<std::unique_ptr<HandleRecord>> handles_;        // live, creation order
  std::vector<std::unique_ptr<HandleRecord>> retiredHandles_;  // kept so stale pointers stay unique
  std::vector<std::unique_ptr<HandleRecord>> imageHandles_;
  std::vector<std::unique_ptr<Registration>> registrations_;
  std::vector<HandleRecord*> live_;  // the live handles, by address
  std::unordered_map<EFI_GUID, std::vector<Installed>, GuidHash, GuidEqual> byGuid_;
  // The device-path tree: its nodes, the root (paths that end at once)
  // first, and each node's children by the parent's index and their bytes.
  std::vector<PathNode> pathNodes_ = std::vector<PathNode>(1);
  std::unordered_map<std::string, uint32_t> pathChildren_;
  mutable std::string pathKey_;  // reused by lookups
  uint64_t nextOrder_ = 1;
};

// Events created through CreateEvent: enough to run notify functions when a
// protocol they wait for is installed or when they are signalled.
class EventTable {
 public:
  EFI_EVENT Create(uint32_t type, EFI_TPL tpl, EFI_EVENT_NOTIFY notify, void* context);
  bool Close(EFI_EVENT event);
  // Runs the event's notify function; false for an unknown event.
  bool Signal(EFI_EVENT event);

 private:
  struct Event {
    uint32_t type;
    EFI_TPL tpl;
    EFI_EVENT_NOTIFY notify;
    void* context;
  };
  std::vector<std::unique_ptr<Event>> events_;
};

// Boot-services pool. Every buffer is tracked with its size and owner.
class Pool {
 public:
  enum class Owner {
    Image,          // the image asked for it (numbered allocations)
    HandedToImage,  // the platform handed it over for the image to free
  };
  struct Allocation {
    size_t size = 0;
    Owner owner = Owner::Image;
    uint64_t number = 0;  // the image's allocation number; 0 when handed over
  };

  ~Pool();
  // A new buffer of size bytes (filled with a non-zero pattern, as pool is).
  void* Allocate(size_t size, Owner owner, uint64_t number);
  // Releases a tracked buffer; false when the pool never handed it out.
  bool Release(void* buffer);
  // The live allocation holding [address, address + size), if any.
  const Allocation* Holding(const void* address, size_t size) const;
  uint64_t OutstandingBytes() const;

 private:
  // Live buffers by address. A sorted vector: the live set is small and
  // changes with every allocation, and a node per buffer would double the
  // host allocations behind each pool one.
  std::vector<std::pair<uintptr_t, Allocation>> live_;
};

// Configuration space of the scenario's functions, with per-byte write masks.
// The functions are the platform's scenario's, which outlives this; their
// configuration space starts here as they describe it and takes the writes.
class PciSpace {
 public:
  explicit PciSpace(const std::vector<PciFunction>& functions);

  std::optional<size_t> Find(uint16_t segment, uint8_t bus, uint8_t device, uint8_t function) const;
  // The function as the scenario describes it (its config is the one at the start).
  const PciFunction& Function(size_t index) const { return functions_[index]; }
  // Its configuration space as the writes so far left it.
  const std::array<uint8_t, kConfigSpaceSize>& Config(size_t index) const { return config_[index]; }
  size_t Count() const { return functions_.size(); }

  // Little-endian register of width 1, 2 or 4 bytes at offset (offset +
  // width within the 4 KiB space).
  uint32_t Read(size_t index, uint32_t offset, uint8_t width) const;
  // Writes through the write mask; returns the register afterwards.
  uint32_t Write(size_t index, uint32_t offset, uint8_t width, uint32_t value);

 private:
  const std::vector<PciFunction>& functions_;
  std::vector<std::array<uint8_t, kConfigSpaceSize>> config_;
  std::vector<std::pair<uint64_t, size_t>> byLocation_;  // sorted by location; the first function of each
};

// The location of a PCI segment address (Segment << 32 | Bus << 20 |
// Device << 15 | Function << 12 | Register).
struct ConfigAddress {
  uint16_t segment = 0;
  uint8_t bus = 0;
  uint8_t device = 0;
  uint8_t function = 0;
  uint16_t offset = 0;
};
ConfigAddress DecodeSegmentAddress(uint64_t address);

// What a register of width bytes reads where no function answers.
constexpr uint32_t AllOnes(uint8_t width) { return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1; }

// What a call into the platform names, for the filters of faults.failCalls
// and for the call record; fields a call does not have stay empty.
struct CallSite {
  const EFI_PCI_IO_PROTOCOL* pciIo = nullptr;  // the function, by its PCI I/O
  EFI_HANDLE handle = nullptr;                  // the function, by its handle
  const ConfigAddress* address = nullptr;       // the function, by its location
  std::optional<uint32_t> offset;
  const EFI_GUID* guid = nullptr;
  std::optional<uint32_t> index;
  bool countOnly = false;
  std::optional<uint16_t> ioPort;
  std::optional<uint16_t> cpldAddress;
};

// The status a failed call returns: the fault's own, else the call's default.
inline EFI_STATUS FaultStatus(const CallFault& fault, EFI_STATUS fallback) {
  return fault.status.has_value() ? static_cast<EFI_STATUS>(*fault.status) : fallback;
}

// A PCI I/O instance: the protocol first, so the interface pointer the image
// holds leads back to its function.
struct HostPciIo {
  EFI_PCI_IO_PROTOCOL protocol;
  uint64_t signature;
  size_t function;
};

class HostPlatform {
 public:
  explicit HostPlatform(const Scenario& scenario);
  // The same, taking the scenario over instead of copying it.
  explicit HostPlatform(Scenario&& scenario);
  ~HostPlatform();
  HostPlatform(const HostPlatform&) = delete;
  HostPlatform& operator=(const HostPlatform&) = delete;

  // The platform the boot services and library classes act on. Activate
  // returns the previously active one (nullptr when none), for restoring.
  HostPlatform* Activate();
  static void Restore(HostPlatform* previous);
  static HostPlatform* Active();
  // The active platform; a call with none active is a harness fault and aborts.
  static HostPlatform& Current();

  // The scenario the platform was built from, with its CPLD as Cpld() left it.
  const Scenario& GetScenario() const { return scenario_; }
  Trace& GetTrace() { return trace_; }
  EFI_SYSTEM_TABLE* SystemTable() { return &systemTable_; }
  EFI_BOOT_SERVICES* BootServices() { return &bootServices_; }
  EFI_RUNTIME_SERVICES* RuntimeServices() { return &runtimeServices_; }
  ProtocolDatabase& Database() { return database_; }
  EventTable& Events() { return events_; }
  Pool& GetPool() { return pool_; }
  PciSpace& Pci() { return pci_; }
  // The CPLD's register file behind the I/O ports: the scenario's own
  // (kCpldRegisterCount bytes), which a test may change between calls.
  Bytes& Cpld() { return scenario_.cpld; }

  // Index of the step being run; records made now carry it.
  size_t Step() const { return step_; }
  void SetStep(size_t step) { step_ = step; }

  // The image that "load" and "loadAgain" steps load (the build's by default).
  void SetImagePath(const std::string& path) { imagePath_ = path; }
  // Loads a fresh copy of the image at path and runs its entry point with a
  // new image handle. EFI_LOAD_ERROR (with an error in the trace) when it
  // cannot be loaded.
  EFI_STATUS LoadImage(const std::string& path);
  // Unloads every image and closes the copies.
  void UnloadImages();

  // Runs one step or listener call: "load" / "loadAgain" load an image, a
  // service name calls that service through the first installed bay/slot
  // protocol, as another driver would, and records what it handed out
  // (EFI_NOT_FOUND and nothing else when no protocol is installed). The
  // record's counters are the accesses made during the call.
  // With GuardCalls on, a step in which the driver takes a fault signal
  // (in a listener's call too) ends there: its record is marked crashed and
  // the trace's crash says where; the platform takes no further steps.
  CallRecord RunCall(const Call& call);
  void GuardCalls(bool on) { guardCalls_ = on; }

  // Fills the end-of-run parts of the trace: final config and pool summary.
  void FinishTrace();

  // The PCI I/O interface of a function (nullptr with pciIo false).
  EFI_PCI_IO_PROTOCOL* PciIoOf(size_t function);
  // The function behind a PCI I/O interface of this platform.
  std::optional<size_t> FunctionOf(const EFI_PCI_IO_PROTOCOL* pciIo) const;
  // The function's name, "" for a pointer that is no PCI I/O of this platform.
  std::string PortName(const EFI_PCI_IO_PROTOCOL* pciIo) const;

  // Everything below is what the exported entry points call.

  // Boot services with this platform's semantics.
  EFI_STATUS AllocatePool(EFI_MEMORY_TYPE type, UINTN size, void** buffer);
  EFI_STATUS FreePool(void* buffer);
  EFI_STATUS InstallProtocolInterface(EFI_HANDLE* handle, const EFI_GUID* guid, void* interface);
  EFI_STATUS UninstallProtocolInterface(EFI_HANDLE handle, const EFI_GUID* guid, void* interface);
  EFI_STATUS LocateProtocol(const EFI_GUID* guid, void* registration, void** interface);
  EFI_STATUS LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* guid, void* key, UINTN* count,
                                EFI_HANDLE** buffer);
  EFI_STATUS LocateHandle(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* guid, void* key, UINTN* size,
                          EFI_HANDLE* buffer);
  EFI_STATUS LocateDevicePath(const EFI_GUID* guid, EFI_DEVICE_PATH_PROTOCOL** path, EFI_HANDLE* device);

  // A buffer the platform hands to the image to free (counts as outstanding
  // until freed, takes no allocation number).
  void* HandOver(const void* bytes, size_t size);
  // Frees a buffer on the runner's behalf (not an image free).
  void RunnerFree(void* buffer);

  // Configuration access made by the image.
  uint32_t ConfigRead(const ConfigAddress& address, uint8_t width);
  uint32_t ConfigWrite(const ConfigAddress& address, uint8_t width, uint32_t value, bool viaPciIo);
  EFI_STATUS PciIoConfig(EFI_PCI_IO_PROTOCOL* pciIo, EFI_PCI_IO_PROTOCOL_WIDTH width, UINT32 offset, UINTN count,
                         void* buffer, bool write);
  EFI_STATUS PciIoLocation(EFI_PCI_IO_PROTOCOL* pciIo, UINTN* segment, UINTN* bus, UINTN* device,
                           UINTN* function);

  // Port I/O made by the image.
  uint8_t PortRead(uint16_t port);
  void PortWrite(uint16_t port, uint8_t value);

  // Debug output made by the image.
  void Log(uint64_t level, std::string_view text);
  void Assert(const char* file, uint64_t line, const char* expression);
  uint64_t PrintLevelMask() const { return printLevelMask_; }
  void SetPrintLevelMask(uint64_t mask) { printLevelMask_ = mask; }
  // Whether the trace keeps its log lines, port accesses and IPMI exchanges.
  // A run in which nobody reads them (a fuzz input) may leave them out: the
  // lines are still formatted, with every argument read, the exchanges still
  // answered, and all three still counted.
  void KeepDetail(bool keep) { keepDetail_ = keep; }

  // The platform protocols.
  EFI_STATUS SendIpmi(UINT8 netFn, UINT8 lun, UINT8 command, const UINT8* request, UINT8 requestSize,
                      UINT8* response, UINT8* responseSize);
  EFI_STATUS DirectEntry(UINT16 index, DPI_DIRECT_PORT_ENTRY* entry, UINT16* count);
  EFI_STATUS SwitchEntry(UINT16 index, DPI_SWITCH_PORT_ENTRY* entry, UINT16* count);
  EFI_STATUS SwizzleNvmeEntries(UINTN count, ACTIVE_NVME_ENTRY* entries);
  EFI_STATUS NvmeBusSequence(UINT8* driveCount, ACTIVE_NVME_LIST** list);
  EFI_STATUS DpiPortInfo(UINTN index, void** info);
  BOOLEAN IsFeatureSet(UINTN feature);
  EFI_STATUS SettingValue(const EFI_GUID* nameSpace, const CHAR16* name, UINT16* size, void** value);

  // Records something the image did that the platform refused or cannot
  // model (trace.errors), with the current step.
  void Error(const std::string& text);

  // Counts one call of the image into the platform and returns the
  // faults.failCalls entry that fails it, if any (its hit is counted).
  const CallFault* Intercept(PlatformCall call, const CallSite& site);
  // Every call from now on is noted in trace.calls, those of the kinds in
  // callersOf with the return addresses of their call chain.
  void RecordCalls(bool on, std::bitset<kPlatformCallKinds> callersOf = {}) {
    recordCalls_ = on;
    callersOf_ = on ? callersOf : std::bitset<kPlatformCallKinds>{};
  }

  EFI_TPL Tpl() const { return tpl_; }
  void SetTpl(EFI_TPL tpl) { tpl_ = tpl; }

 private:
  struct Image {
    void* library = nullptr;
    int copy = -1;                 // the memory file the image was mapped from
    const void* base = nullptr;    // where it was mapped
  };

  void BuildTables();
  EFI_STATUS DirectTableEntry(UINT16 index, DPI_DIRECT_PORT_ENTRY* entry, UINT16* count);
  EFI_STATUS SwitchTableEntry(UINT16 index, DPI_SWITCH_PORT_ENTRY* entry, UINT16* count);
  void InstallPciFunctions();
  void InstallPlatformProtocols();
  // The handles a locate call finds; EFI_NOT_FOUND when there are none.
  EFI_STATUS SearchHandles(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* guid, void* key,
                           std::vector<EFI_HANDLE>& handles);
  EFI_STATUS CollectHandles(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* guid, void* key,
                            std::vector<EFI_HANDLE>& handles);
  EFI_STATUS CallService(const Call& call, CallRecord& record);
  EFI_STATUS SignalNamedEvent(EFI_HANDLE* handle, const EFI_GUID& guid);
  void RunNotifies(const EFI_GUID& guid);
  MapSnapshot Snapshot(const void* map) const;
  std::vector<SlotRecord> WalkSlotRecords(void* head, bool free);

  Scenario scenario_;
  Trace trace_;
  size_t step_ = 0;
  // Named events signalled while listeners run: their listeners wait, as
  // notifications of one TPL do, until the running one has returned.
  bool dispatching_ = false;
  std::deque<size_t> pendingEvents_;  // indexes into trace_.events
  uint64_t printLevelMask_ = MAX_UINT64;  // every level prints unless a test narrows it
  bool keepDetail_ = true;
  bool guardCalls_ = false;
  bool guarding_ = false;  // a guarded call is running: calls inside it are not guarded apart
  EFI_TPL tpl_ = TPL_APPLICATION;

  EFI_SYSTEM_TABLE systemTable_{};
  EFI_BOOT_SERVICES bootServices_{};
  EFI_RUNTIME_SERVICES runtimeServices_{};
  EFI_CONFIGURATION_TABLE configurationTable_[1]{};
  EFI_HOB_GENERIC_HEADER hobList_{};  // an empty HOB list: its end only

  ProtocolDatabase database_;
  EventTable events_;
  Pool pool_;
  uint64_t imageAllocations_ = 0;
  uint64_t imageFrees_ = 0;

  PciSpace pci_;
  std::vector<std::unique_ptr<HostPciIo>> pciIo_;  // one per scenario function, null without PCI I/O
  std::vector<std::pair<const EFI_PCI_IO_PROTOCOL*, size_t>> pciIoFunctions_;  // the interfaces handed out, sorted
  std::vector<Bytes> devicePaths_;

  uint16_t cpldAddress_ = 0;
  uint64_t ipmiExchanges_ = 0;

  OSKAN_IPMI_TRANSPORT_PROTOCOL ipmi_{};
  DPI_PCI2_PROTOCOL dpiPci2_{};
  DPI_NVME_PROTOCOL dpiNvme_{};
  DSF_PROTOCOL dsf_{};
  PLATFORM_SETTING_PROTOCOL settings_{};
  DPI_NVME_PORT_INFO portInfo_{};
  std::vector<Bytes> directPaths_;  // stable, writable: the driver may rewrite a HID
  std::vector<std::unique_ptr<Bytes>> busSequences_;  // every list handed out, alive for the run

  std::string imagePath_;
  std::vector<Image> images_;

  std::array<uint64_t, kPlatformCallKinds> callCounts_{};
  std::vector<uint64_t> faultMatches_;  // per faults.failCalls entry: the calls its filters matched
  bool recordCalls_ = false;
  std::bitset<kPlatformCallKinds> callersOf_;
};

// %g text of a GUID and its name from the table of GUIDs this platform knows
// (the GUID text when it has none).
std::string GuidText(const EFI_GUID& guid);
std::string GuidName(const EFI_GUID& guid);
bool SameGuid(const EFI_GUID& a, const EFI_GUID& b);

}  // namespace host
