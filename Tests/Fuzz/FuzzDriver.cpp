// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// One fuzz input against the driver: a platform built from the bytes, the
// image put back to its load-time state, the entry point and the services,
// and the checks a strange board must still pass.
#include "FuzzDriver.h"

#include <cstdio>
#include <cstdlib>
#include <set>

#include "HostRun.h"
#include "ImageSnapshot.h"
#include "ScenarioLoader.h"

#include "../../Feature/OskanSetBayAndSlotDxe/OskanSetBayAndSlotDxe.h"

namespace fuzz {

// Decodes fuzz bytes into a scenario, runs the driver image on it and aborts the process when a
// check fails. RunInput reads the header byte, lets the family build on a copy of the base board,
// applies the header's switches and hands over to RunChecked. That restores the image, wraps the
// platform's tables so that each call counts as a step, enters the image, calls the services in
// order, and checks statuses, platform errors, pool bytes and config writes. The step counter, the
// saved function pointers and gPlatform are globals, so only one run can be under way at a time.
uint8_t Input::U8(uint8_t fallback) { return at_ < size_ ? data_[at_++] : fallback; }

uint16_t Input::U16(uint16_t fallback) {
  if (Left() < 2) {
    // Too few bytes use up the rest: with one byte left the fallback is returned and the input is
    // then empty, so later reads get their fallbacks too.
    at_ = size_;
    return fallback;
  }
  uint16_t value = static_cast<uint16_t>(data_[at_] | data_[at_ + 1] << 8);
  at_ += 2;
  return value;
}

uint32_t Input::U32(uint32_t fallback) {
  if (Left() < 4) {
    at_ = size_;
    return fallback;
  }
  uint32_t value = 0;
  // Starts at the highest byte, so the value is little-endian like U16's: 78 56 34 12 reads as
  // 0x12345678.
  for (int i = 3; i >= 0; --i) {
    value = value << 8 | data_[at_ + i];
  }
  at_ += 4;
  return value;
}

Bytes Input::Take(size_t count) {
  // A short input is no error here: asking for 5 bytes with 3 left gives 3, and callers have to
  // look at the size they got.
  size_t n = std::min(count, Left());
  Bytes bytes(data_ + at_, data_ + at_ + n);
  at_ += n;
  return bytes;
}

Output& Output::U8(uint8_t value) {
  bytes_.push_back(value);
  return *this;
}

// Low byte first, the order Input::U16 reads; U32 builds on it in the same way, so seeds decode to
// the values written.
Output& Output::U16(uint16_t value) { return U8(value & 0xFF).U8(value >> 8); }

Output& Output::U32(uint32_t value) { return U16(value & 0xFFFF).U16(value >> 16); }

Output& Output::Append(const Bytes& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

// The first three rows are permutations of the same five services; the last calls
// SetPcieSsdBayAndSlotNumbersToBrovik twice in a row and leaves out PrepareNVMeBusToBaySlotMap.
const std::vector<std::string> kOrders[4] = {
    {"SetPcieSsdBayAndSlotNumbersToBrovik", "GetPcieSsdSlotInfoList", "PrepareNVMeBusToBaySlotMap",
     "GetNVMeBaySlotMap", "ConfigureMaxPayloadSize"},
    {"PrepareNVMeBusToBaySlotMap", "GetNVMeBaySlotMap", "ConfigureMaxPayloadSize", "GetPcieSsdSlotInfoList",
     "SetPcieSsdBayAndSlotNumbersToBrovik"},
    {"GetPcieSsdSlotInfoList", "ConfigureMaxPayloadSize", "SetPcieSsdBayAndSlotNumbersToBrovik",
     "GetNVMeBaySlotMap", "PrepareNVMeBusToBaySlotMap"},
    {"GetNVMeBaySlotMap", "SetPcieSsdBayAndSlotNumbersToBrovik", "SetPcieSsdBayAndSlotNumbersToBrovik",
     "GetPcieSsdSlotInfoList", "ConfigureMaxPayloadSize"},
};

namespace {

[[noreturn]] void Fail(const std::string& text) {
  std::fprintf(stderr, "fuzz check failed: %s\n", text.c_str());
  // libFuzzer takes the abort as a crash and keeps the input that led to it.
  std::abort();
}

const ImageSnapshot& Image() {
  // Created on the first call and never deleted, so the snapshot is still there for code that runs
  // at process exit.
  static ImageSnapshot* image = new ImageSnapshot(host::DefaultImagePath());
  return *image;
}

//
// Step bound. Every boot service, PCI I/O access and table call the image
// makes is one step; a run beyond the bound is a hang.
//
uint64_t gSteps = 0;
// Set by BoundSteps and cleared at the end of RunChecked; Step dereferences it, so the wrappers
// may run only in between.
host::HostPlatform* gPlatform = nullptr;
EFI_BOOT_SERVICES gOriginalServices{};
// One pair serves all functions, so every PCI I/O instance has to share the same Read and Write;
// BoundSteps keeps the last pair it meets.
EFI_PCI_IO_PROTOCOL_CONFIG gOriginalPciRead = nullptr;
EFI_PCI_IO_PROTOCOL_CONFIG gOriginalPciWrite = nullptr;
DPI_PCI2_GET_DIRECT_PORT_ENTRY gOriginalDirectEntry = nullptr;
DPI_PCI2_GET_SWITCH_PORT_ENTRY gOriginalSwitchEntry = nullptr;

void Step() {
  const host::Counters& counters = gPlatform->GetTrace().counters;
  // Each of the three counts is held against the bound by itself, not their sum. Config and port
  // reads are counted by the platform.
  if (++gSteps > kStepBound || counters.configReads > kStepBound || counters.ioReads > kStepBound) {
    Fail("no end in sight: " + std::to_string(gSteps) + " steps, " + std::to_string(counters.configReads) +
         " config reads, " + std::to_string(counters.ioReads) + " port reads");
  }
}

// This and the other Bounded functions count a step and pass their arguments on unchanged. The
// image calls them through the tables, so signature and EFIAPI have to match the entries they
// replace.
EFI_STATUS EFIAPI BoundedAllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID** buffer) {
  Step();
  return gOriginalServices.AllocatePool(type, size, buffer);
}

EFI_STATUS EFIAPI BoundedFreePool(VOID* buffer) {
  Step();
  return gOriginalServices.FreePool(buffer);
}

EFI_STATUS EFIAPI BoundedHandleProtocol(EFI_HANDLE handle, EFI_GUID* guid, VOID** interface) {
  Step();
  return gOriginalServices.HandleProtocol(handle, guid, interface);
}

EFI_STATUS EFIAPI BoundedLocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE type, EFI_GUID* guid, VOID* key, UINTN* count,
                                            EFI_HANDLE** buffer) {
  Step();
  return gOriginalServices.LocateHandleBuffer(type, guid, key, count, buffer);
}

EFI_STATUS EFIAPI BoundedLocateProtocol(EFI_GUID* guid, VOID* registration, VOID** interface) {
  Step();
  return gOriginalServices.LocateProtocol(guid, registration, interface);
}

EFI_STATUS EFIAPI BoundedLocateDevicePath(EFI_GUID* guid, EFI_DEVICE_PATH_PROTOCOL** path, EFI_HANDLE* device) {
  Step();
  return gOriginalServices.LocateDevicePath(guid, path, device);
}

EFI_STATUS EFIAPI BoundedPciRead(EFI_PCI_IO_PROTOCOL* pciIo, EFI_PCI_IO_PROTOCOL_WIDTH width, UINT32 offset,
                                 UINTN count, VOID* buffer) {
  Step();
  return gOriginalPciRead(pciIo, width, offset, count, buffer);
}

EFI_STATUS EFIAPI BoundedPciWrite(EFI_PCI_IO_PROTOCOL* pciIo, EFI_PCI_IO_PROTOCOL_WIDTH width, UINT32 offset,
                                  UINTN count, VOID* buffer) {
  Step();
  return gOriginalPciWrite(pciIo, width, offset, count, buffer);
}

EFI_STATUS EFIAPI BoundedDirectEntry(DPI_PCI2_PROTOCOL* dpi, UINT16 index, DPI_DIRECT_PORT_ENTRY* entry,
                                     UINT16* count) {
  Step();
  return gOriginalDirectEntry(dpi, index, entry, count);
}

EFI_STATUS EFIAPI BoundedSwitchEntry(DPI_PCI2_PROTOCOL* dpi, UINT16 index, DPI_SWITCH_PORT_ENTRY* entry,
                                     UINT16* count) {
  Step();
  return gOriginalSwitchEntry(dpi, index, entry, count);
}

// May run only once per platform: a second run would save the wrappers as the originals, and each
// would then call itself without end.
void BoundSteps(host::HostPlatform& platform) {
  gSteps = 0;
  gPlatform = &platform;
  EFI_BOOT_SERVICES& services = *platform.BootServices();
  // A copy of the whole table, made before any entry is replaced; a reference would lead the
  // wrappers back to themselves.
  gOriginalServices = services;
  services.AllocatePool = BoundedAllocatePool;
  services.FreePool = BoundedFreePool;
  services.HandleProtocol = BoundedHandleProtocol;
  services.LocateHandleBuffer = BoundedLocateHandleBuffer;
  services.LocateProtocol = BoundedLocateProtocol;
  services.LocateDevicePath = BoundedLocateDevicePath;
  for (size_t i = 0; i < platform.Pci().Count(); ++i) {
    EFI_PCI_IO_PROTOCOL* pciIo = platform.PciIoOf(i);
    if (pciIo != nullptr) {
      gOriginalPciRead = pciIo->Pci.Read;
      gOriginalPciWrite = pciIo->Pci.Write;
      pciIo->Pci.Read = BoundedPciRead;
      pciIo->Pci.Write = BoundedPciWrite;
    }
  }
  std::optional<void*> dpi = platform.Database().First(gDpiPci2ProtocolGuid);
  if (dpi.has_value() && *dpi != nullptr) {
    auto* pci2 = static_cast<DPI_PCI2_PROTOCOL*>(*dpi);
    gOriginalDirectEntry = pci2->GetDirectPortEntry;
    gOriginalSwitchEntry = pci2->GetSwitchPortEntry;
    pci2->GetDirectPortEntry = BoundedDirectEntry;
    pci2->GetSwitchPortEntry = BoundedSwitchEntry;
  }
}

//
// Checks.
//
const std::set<uint64_t> kAllowedStatuses = {
    EFI_SUCCESS,     EFI_WARN_UNKNOWN_GLYPH, EFI_INVALID_PARAMETER, EFI_UNSUPPORTED,
    EFI_NOT_READY,   EFI_DEVICE_ERROR,       EFI_OUT_OF_RESOURCES,  EFI_NOT_FOUND,
};

void CheckStatus(const host::CallRecord& record, const std::string& where) {
  // EFI_TIMEOUT, EFI_BUFFER_TOO_SMALL and EFI_NO_RESPONSE are not in the set, though the BMC
  // family can answer with them: a driver that handed such a status on to its caller would fail
  // here.
  if (kAllowedStatuses.count(record.status) == 0) {
    Fail(where + " " + record.call + " returned " + host::StatusName(record.status));
  }
}

// UefiLib asserts a failed installation of a named event: the one assertion
// a failing event signal is expected to raise.
bool IsSignalAssertion(const host::AssertRecord& assertion, const host::Scenario& scenario) {
  const std::string kUefiLib = "MdePkg/Library/UefiLib/UefiLib.c";
  // Compares only the end of the path, as the part before it depends on the build tree. The size
  // test comes first because the unsigned subtraction would wrap for a shorter path.
  return !scenario.faults.failEventSignal.empty() && assertion.file.size() >= kUefiLib.size() &&
         assertion.file.compare(assertion.file.size() - kUefiLib.size(), kUefiLib.size(), kUefiLib) == 0;
}

// What the platform saw the image do wrong, so far.
void CheckPlatform(const host::Trace& trace, const host::Scenario& scenario, const std::string& where) {
  if (!trace.errors.empty()) {
    Fail(where + ": platform error: " + trace.errors.front().text);
  }
  for (const host::AssertRecord& assertion : trace.asserts) {
    if (!IsSignalAssertion(assertion, scenario)) {
      Fail(where + ": assertion " + assertion.expression + " in " + assertion.file);
    }
  }
}

using ConfigSpace = std::array<uint8_t, host::kConfigSpaceSize>;

// The PCI Express capability of a well-formed standard list: pointers inside
// 0x40..0xFC, each visited once, with room for Slot Capabilities.
std::optional<uint32_t> WellFormedPcieCapability(const ConfigSpace& config) {
  // Bit 7 of the header type marks a multi-function device and is masked off; type 2, CardBus,
  // keeps its capability pointer at 0x14 instead of 0x34.
  bool cardbus = (config[PCI_HEADER_TYPE_OFFSET] & 0x7F) == 2;
  uint32_t pointer = config[cardbus ? 0x14 : 0x34] & 0xFC;
  std::set<uint32_t> seen;
  // The insert fails on a pointer met before, which ends a list that loops.
  while (pointer >= 0x40 && pointer <= 0xFC && seen.insert(pointer).second) {
    uint8_t id = config[pointer];
    if (id == 0xFF) {
      return std::nullopt;
    }
    if (id == 0x10) {
      // Slot Capabilities takes the four bytes from 0x14, so the capability needs 0x18 bytes: at
      // 0xE8 it just ends at 0x100, at 0xEC it no longer fits.
      if (pointer + 0x18 > 0x100) {
        return std::nullopt;
      }
      return pointer;
    }
    pointer = config[pointer + 1] & 0xFC;
  }
  return std::nullopt;
}

// Per config byte, the bits the driver may change: Device Control bits 7:5,
// Slot Capabilities bits 31:19 and bit 30 of the register at 0xF60.
std::map<uint32_t, uint8_t> WritableBits(const ConfigSpace& config) {
  std::map<uint32_t, uint8_t> bits;
  if (std::optional<uint32_t> pcie = WellFormedPcieCapability(config)) {
    bits[*pcie + 0x08] = 0xE0;
    // A zero mask differs from a missing entry: the byte may be part of a wider write as long as
    // its value stays the same, while a byte without an entry may not be written at all.
    bits[*pcie + 0x09] = 0x00;
    bits[*pcie + 0x14] = 0x00;
    bits[*pcie + 0x15] = 0x00;
    // Bits 19 to 23 are the upper five bits of the register's third byte, hence 0xF8; bits 24 to
    // 31 fill the fourth.
    bits[*pcie + 0x16] = 0xF8;
    bits[*pcie + 0x17] = 0xFF;
  }
  bits[0xF60] = 0x00;
  bits[0xF61] = 0x00;
  bits[0xF62] = 0x00;
  // Bit 30 is bit 6 of the fourth byte, 0x40 at 0xF63. These four entries hold for every function,
  // with or without a PCI Express capability.
  bits[0xF63] = 0x40;
  return bits;
}

void CheckConfigWrites(const host::Scenario& scenario, const host::Trace& trace) {
  if (trace.configWrites.empty()) {
    return;
  }
  std::map<std::string, size_t> byName;
  for (size_t i = 0; i < scenario.functions.size(); ++i) {
    byName[scenario.functions[i].name] = i;
  }
  // The configuration space of each written function, as the writes so far left it.
  std::map<size_t, ConfigSpace> config;
  // Replays the writes in the order they were made, since the capability list that decides what is
  // writable is read from the space as it stood before each write.
  for (const host::ConfigWrite& write : trace.configWrites) {
    auto found = byName.find(write.port);
    if (found == byName.end()) {
      Fail("config write to " + write.port + ", where no function answers");
    }
    auto [written, first] = config.try_emplace(found->second);
    // The first write to a function starts from the scenario's bytes; later ones go on with the
    // copy kept in config.
    if (first) {
      written->second = scenario.functions[found->second].config;
    }
    ConfigSpace& space = written->second;
    std::map<uint32_t, uint8_t> writable = WritableBits(space);
    // Only changed bits count. Writing 0x00000002 over 0x40000002 at 0xF60 gives 0x40000000: the
    // three low bytes are unchanged and the fourth changes 0x40, which its mask allows.
    uint32_t changed = write.before ^ write.value;
    for (uint32_t k = 0; k < write.width; ++k) {
      auto bits = writable.find(write.offset + k);
      uint8_t changedByte = static_cast<uint8_t>(changed >> (8 * k));
      if (bits == writable.end() || (changedByte & ~bits->second) != 0) {
        char text[160];
        std::snprintf(text, sizeof(text), "config write to %s offset 0x%X width %u: 0x%X over 0x%X",
                      write.port.c_str(), write.offset, write.width, write.value, write.before);
        Fail(text);
      }
    }
    for (uint32_t k = 0; k < write.width; ++k) {
      // Takes what the register held after the write, which can differ from the value written.
      space[write.offset + k] = static_cast<uint8_t>(write.after >> (8 * k));
    }
  }
}

// The header's switches, applied to the family's scenario.
void ApplyHeader(uint8_t flags, host::Scenario& scenario) {
  if ((flags & header::kLegacyFeature) != 0) {
    if (!scenario.dsf.has_value()) {
      // The feature needs a Dsf to sit in, so a scenario without one gets an empty one first.
      scenario.dsf = host::Dsf{};
    }
    scenario.dsf->features.insert(0x36);
  }
  if ((flags & header::kListeners) != 0) {
    // The calls these listeners make are recorded with the event, and RunChecked checks their
    // statuses after the last service.
    scenario.listeners.push_back({"gNvmeTessaroBaySlotDataCompletedGuid",
                                  {{"GetNVMeBaySlotMap", true}, {"GetPcieSsdSlotInfoList", true},
                                   {"PrepareNVMeBusToBaySlotMap", true}}});
    scenario.listeners.push_back(
        {"gNvmeLegacyBaySlotDataAvailableGuid", {{"GetNVMeBaySlotMap", true}, {"ConfigureMaxPayloadSize", true}}});
  }
  if ((flags & header::kFailCompletion) != 0) {
    // A name in failEventSignal also makes IsSignalAssertion accept UefiLib's assertions for this
    // run.
    scenario.faults.failEventSignal.insert("gNvmeTessaroBaySlotDataCompletedGuid");
  }
  if ((flags & header::kFailLegacyEvent) != 0) {
    scenario.faults.failEventSignal.insert("gNvmeLegacyBaySlotDataAvailableGuid");
  }
  if ((flags & header::kNoSettings) != 0) {
    scenario.settings.reset();
  }
}

}  // namespace

// Forces the snapshot to be taken now. It has to happen before any driver code runs, or Restore
// would bring back a state that is no longer the load-time one.
void PrepareImage() { Image(); }

const host::Scenario& BaseBoard() {
  // Loaded once and kept for the life of the process; RunInput works on a copy, so no input
  // changes the board for the next.
  static host::Scenario* board = [] {
    auto* scenario = new host::Scenario;
    std::string error;
    if (!host::LoadScenarioFile(std::string(OSKAN_SOURCE_DIR) + "/Tests/Fuzz/FuzzBoard.json", *scenario, error)) {
      Fail("the base board does not load: " + error);
    }
    // RunChecked gets its services as an argument, so the board's own steps are dropped.
    scenario->steps.clear();
    return scenario;
  }();
  return *board;
}

host::Trace RunChecked(host::Scenario board, const std::function<void(host::HostPlatform&)>& adjust,
                       const std::vector<std::string>& services, bool wholeTrace) {
  const ImageSnapshot& image = Image();
  // The image stays loaded between inputs, so its globals still hold what the last run left;
  // without this a result would depend on the inputs before it.
  image.Restore();

  host::Trace trace;
  {
    host::HostPlatform platform(std::move(board));
    // The board has been moved into the platform, so the checks read the scenario from there.
    const host::Scenario& scenario = platform.GetScenario();
    platform.KeepDetail(wholeTrace);
    if (adjust) {
      // Comes before BoundSteps, so that a table entry replaced by the family is what the wrappers
      // save and call.
      adjust(platform);
    }
    BoundSteps(platform);
    host::HostPlatform* previous = platform.Activate();

    host::CallRecord load;
    load.call = "load";
    // Taken just before the entry point, so that load.counters holds only what the image did.
    host::Counters before = platform.GetTrace().counters;
    load.status = image.Entry()(platform.Database().NewImageHandle(), platform.SystemTable());
    load.counters = host::Difference(platform.GetTrace().counters, before);
    platform.GetTrace().steps.push_back(load);
    CheckStatus(load, "the entry point");
    CheckPlatform(platform.GetTrace(), scenario, "load");
    // Only the private record stays, and nothing at all when the entry failed.
    uint64_t kept = EFI_ERROR(load.status) ? 0 : sizeof(SET_BAY_AND_SLOT_PRIVATE);
    // Tests for equality, so a leaked buffer fails and so does a private record that was freed
    // although the entry succeeded.
    if (platform.GetPool().OutstandingBytes() != kept) {
      Fail("after load " + std::to_string(platform.GetPool().OutstandingBytes()) + " bytes are outstanding");
    }

    for (size_t i = 0; i < services.size(); ++i) {
      platform.SetStep(i + 1);
      host::CallRecord record = platform.RunCall({services[i], true});
      platform.GetTrace().steps.push_back(record);
      CheckStatus(record, "service");
      CheckPlatform(platform.GetTrace(), scenario, record.call);
      // Checked after each service, so the message names the one that changed the total.
      if (platform.GetPool().OutstandingBytes() != kept) {
        Fail("after " + record.call + " " + std::to_string(platform.GetPool().OutstandingBytes()) +
             " bytes are outstanding, not " + std::to_string(kept));
      }
    }
    for (const host::EventRecord& event : platform.GetTrace().events) {
      for (const host::CallRecord& call : event.listenerCalls) {
        CheckStatus(call, "listener of " + event.event);
      }
    }
    if (wholeTrace) {
      platform.FinishTrace();
    }
    CheckConfigWrites(scenario, platform.GetTrace());
    // Moved out only after the last check has read it, and before the platform that owns it goes
    // out of scope.
    trace = std::move(platform.GetTrace());
    host::HostPlatform::Restore(previous);
    gPlatform = nullptr;
  }
  return trace;
}

void RunInput(const Family& family, const uint8_t* data, size_t size) {
  Input input(data, size);
  // The first byte is the header, holding the switches and the service order; the family sees only
  // the bytes after it.
  uint8_t flags = input.U8();
  host::Scenario scenario = BaseBoard();
  family.build(input, scenario);
  // Follows the family's build, so a switch wins over what the family set: kNoSettings drops the
  // settings even if the family has just filled them.
  ApplyHeader(flags, scenario);
  RunChecked(std::move(scenario), family.adjust, kOrders[flags & header::kOrderMask], false);
}

}  // namespace fuzz
