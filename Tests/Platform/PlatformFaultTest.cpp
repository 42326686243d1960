// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// faults.failCalls as a driver meets it: each call kind, failed through the
// service the image calls, returns what a failed call returns and leaves its
// outputs as the format says, while the calls around it are served; the
// trace counts each fault that was reached.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "LibraryTest.h"

namespace test {
namespace {

using nlohmann::json;

// Every protocol installed, so that each call kind has something to reach.
json Board() {
  // The cases rely on details of this board: rp0 is function 0 and nvme0 is function 1, each table
  // has one entry, feature 54 is set, and the two CPLD bytes fill 0x1A10 and 0x1A11. The faults
  // are not part of it; each test adds its own before the text is parsed.
  return json::parse(R"({
    "pci": { "functions": [
      { "name": "rp0", "location": "0000:00:01.0", "type": "rootPort", "secondaryBus": 1, "hotPlug": true },
      { "name": "nvme0", "location": "0000:01:00.0", "type": "nvme", "deviceId": "0xA824" } ] },
    "dpiPci2": { "direct": [ { "locationType": "0x12", "port": "rp0", "bay": 0, "slot": 3 } ],
                 "switch": [ { "rootPort": "rp0", "bay": 1, "slot": 2 } ] },
    "dpiNvme": { "portInfo": 3, "swizzle": "reverse",
                 "busSequence": { "connectors": [ { "entries": [ { "bus": 1, "port": "rp0" } ] } ] } },
    "dsf": { "features": [54] },
    "settings": { "ESISSDSettingCust1": "Enabled" },
    "cpld": { "bytes": { "0x1A10": "25 1c" } },
    "bmc": {}
  })");
}

// One row of the suite: the fault to inject and the calls that run into it. The calls check their
// own results, and the test body afterwards checks the trace.
struct FaultCase {
  // Also becomes the suffix of the test's name, so it has to be unique in the suite and made of
  // characters GoogleTest accepts there, such as letters and digits.
  const char* name;
  json fault;  // one faults.failCalls entry
  // Runs after the platform is set up with the fault. An ASSERT in it ends only this function, so
  // the hit count is still checked afterwards.
  std::function<void(host::HostPlatform&)> calls;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FaultCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// LibraryTest already brings in GoogleTest's Test base, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PlatformFaultTest : public LibraryTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(PlatformFaultTest, FailsOnlyTheCallItNamesAndCountsIt) {
  json board = Board();
  // The case's fault becomes the one element of failCalls, which is why the trace is expected to
  // hold exactly one fault record.
  board["faults"] = {{"failCalls", {GetParam().fault}}};
  SetUpPlatform(board.dump());
  GetParam().calls(Platform());
  // An ASSERT, because the lines below index the first record.
  ASSERT_EQ(Trace().faults.size(), 1u);
  EXPECT_EQ(Trace().faults[0].call, GetParam().fault["call"].get<std::string>());
  // A case has to reach its fault exactly once. Cases without nth therefore make a single call
  // that matches the filters, and cases that repeat a matching call use nth to pick one.
  EXPECT_EQ(Trace().faults[0].hits, 1u) << "the fault failed exactly the one call it names";
}

// The index counts the handles that carry PciIo, and the cases use it like the index of PciIoOf: 0
// for rp0, 1 for nvme0.
EFI_HANDLE HandleOf(host::HostPlatform& platform, size_t function) {
  return platform.Database().ByProtocol(gEfiPciIoProtocolGuid).at(function);
}

// Takes a const GUID and casts that away, since LocateProtocol wants a non-const pointer. This is
// itself a LocateProtocol call, so a case that fails that service needs a guid filter to keep its
// uses of this helper served.
template <typename Protocol>
Protocol* Located(const EFI_GUID& guid) {
  VOID* interface = nullptr;
  EXPECT_EQ(gBS->LocateProtocol(const_cast<EFI_GUID*>(&guid), nullptr, &interface), EFI_SUCCESS);
  return static_cast<Protocol*>(interface);
}

// The CPLD register at address, read as the library reads it.
UINT8 CpldByte(UINT16 address) {
  // The address goes out in two halves before the data port is read: 0x1A10 becomes 0x10 on port
  // 0x900 and 0x1A on port 0x901. Reading 0x904 earlier would answer for the address set before.
  IoWrite8(0x900, static_cast<UINT8>(address & 0xFF));
  IoWrite8(0x901, static_cast<UINT8>(address >> 8));
  UINT8 value = IoRead8(0x904);
  // Clears the high half again, so that after reading 0x1A10 the address left behind is 0x0010.
  IoWrite8(0x901, 0);
  return value;
}

// Serves as a second protocol that the fault's guid filter does not match. It is not const because
// the boot services take non-const GUID pointers.
EFI_GUID kOtherGuid = {0x5A5A5A5A, 0x1234, 0x5678, {0x9A, 0xBC, 0xDE, 0xF0, 0x01, 0x02, 0x03, 0x04}};
// Only the address is used: as an interface to install, and as a non-null start value for output
// pointers, so that a null afterwards shows the service wrote it.
UINT64 gInterface = 0;

// Most rows follow one pattern: the failing call with its status and outputs, then a similar call
// that must be served. The second half shows that the filters do not catch too much.
INSTANTIATE_TEST_SUITE_P(
    Calls, PlatformFaultTest,
    ::testing::Values(
        FaultCase{"AllocatePool", {{"call", "AllocatePool"}, {"nth", 2}},
                  [](host::HostPlatform&) {
                    VOID* buffers[3] = {nullptr, nullptr, nullptr};
                    EXPECT_EQ(gBS->AllocatePool(EfiBootServicesData, 8, &buffers[0]), EFI_SUCCESS);
                    EXPECT_EQ(gBS->AllocatePool(EfiBootServicesData, 8, &buffers[1]), EFI_OUT_OF_RESOURCES);
                    EXPECT_EQ(buffers[1], nullptr);
                    // With nth 2 the third call succeeds again, so the number picks one call and
                    // does not mean "from then on".
                    EXPECT_EQ(gBS->AllocatePool(EfiBootServicesData, 8, &buffers[2]), EFI_SUCCESS);
                    gBS->FreePool(buffers[0]);
                    gBS->FreePool(buffers[2]);
                  }},
        FaultCase{"HandleProtocolOfOnePort",
                  {{"call", "HandleProtocol"}, {"guid", "gEfiPciIoProtocolGuid"}, {"port", "nvme0"}},
                  [](host::HostPlatform& platform) {
                    VOID* interface = &gInterface;
                    EXPECT_EQ(gBS->HandleProtocol(HandleOf(platform, 1), &gEfiPciIoProtocolGuid, &interface),
                              EFI_UNSUPPORTED);
                    EXPECT_EQ(interface, nullptr);
                    // Same handle with another GUID, then the same GUID on another handle: each
                    // call differs from the failing one in a single filter, so both the guid and
                    // the port filter are tested.
                    EXPECT_EQ(gBS->HandleProtocol(HandleOf(platform, 1), &gEfiDevicePathProtocolGuid, &interface),
                              EFI_SUCCESS);
                    EXPECT_EQ(gBS->HandleProtocol(HandleOf(platform, 0), &gEfiPciIoProtocolGuid, &interface),
                              EFI_SUCCESS);
                  }},
        FaultCase{"LocateHandleBufferWithAStatus",
                  {{"call", "LocateHandleBuffer"}, {"guid", "gEfiPciIoProtocolGuid"}, {"status", "EFI_NOT_FOUND"}},
                  [](host::HostPlatform&) {
                    UINTN count = 9;
                    EFI_HANDLE* handles = nullptr;
                    EXPECT_EQ(gBS->LocateHandleBuffer(ByProtocol, &gEfiPciIoProtocolGuid, nullptr, &count, &handles),
                              EFI_NOT_FOUND);
                    // The count started at 9, so a 0 here was written by the failed call.
                    EXPECT_EQ(count, 0u);
                    EXPECT_EQ(handles, nullptr);
                    EXPECT_EQ(
                        gBS->LocateHandleBuffer(ByProtocol, &gEfiDevicePathProtocolGuid, nullptr, &count, &handles),
                        EFI_SUCCESS);
                    // The handle buffer of a successful call belongs to the caller. The failed
                    // call gave none, so there is one buffer to free.
                    gBS->FreePool(handles);
                  }},
        FaultCase{"LocateProtocol", {{"call", "LocateProtocol"}, {"guid", "gDsfProtocolGuid"}},
                  [](host::HostPlatform&) {
                    // Starts non-null so that the null check below proves the failed lookup
                    // cleared it.
                    VOID* interface = &gInterface;
                    EXPECT_EQ(gBS->LocateProtocol(&gDsfProtocolGuid, nullptr, &interface), EFI_NOT_FOUND);
                    EXPECT_EQ(interface, nullptr);
                    EXPECT_NE(Located<DPI_NVME_PROTOCOL>(gDpiNvmeProtocolGuid), nullptr);
                  }},
        FaultCase{"LocateProtocolWithoutAnInterface",
                  {{"call", "LocateProtocol"}, {"guid", "gOskanIpmiTransportProtocolGuid"}, {"nullInterface", true}},
                  [](host::HostPlatform&) {
                    VOID* interface = &gInterface;
                    // The call reports success and still gives a null interface, which a caller
                    // that looks only at the status would go on to use.
                    EXPECT_EQ(gBS->LocateProtocol(&gOskanIpmiTransportProtocolGuid, nullptr, &interface), EFI_SUCCESS);
                    EXPECT_EQ(interface, nullptr);
                    EXPECT_NE(Located<DPI_NVME_PROTOCOL>(gDpiNvmeProtocolGuid), nullptr);
                  }},
        FaultCase{"LocateDevicePath", {{"call", "LocateDevicePath"}},
                  [](host::HostPlatform& platform) {
                    VOID* path = nullptr;
                    ASSERT_EQ(gBS->HandleProtocol(HandleOf(platform, 0), &gEfiDevicePathProtocolGuid, &path),
                              EFI_SUCCESS);
                    // LocateDevicePath moves this pointer past the matched part on success. The
                    // copy keeps the start in path, so the check after the failure can tell that
                    // it did not move.
                    auto* cursor = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(path);
                    EFI_HANDLE device = nullptr;
                    EXPECT_EQ(gBS->LocateDevicePath(&gEfiPciIoProtocolGuid, &cursor, &device), EFI_NOT_FOUND);
                    EXPECT_EQ(cursor, path);
                    EXPECT_EQ(device, nullptr);
                  }},
        FaultCase{"InstallMultipleProtocolInterfaces",
                  {{"call", "InstallMultipleProtocolInterfaces"}, {"guid", "gOskanSetBayAndSlotProtocolGuid"}},
                  [](host::HostPlatform&) {
                    // A null handle asks for a new one to be created, so it has to be still null
                    // when the installation is refused.
                    EFI_HANDLE handle = nullptr;
                    EXPECT_EQ(gBS->InstallMultipleProtocolInterfaces(&handle, &gOskanSetBayAndSlotProtocolGuid,
                                                                     &gInterface, nullptr),
                              EFI_OUT_OF_RESOURCES);
                    EXPECT_EQ(handle, nullptr);
                    VOID* interface = nullptr;
                    // The status alone would not show a half-done installation; looking the
                    // protocol up shows that nothing was left in the database.
                    EXPECT_EQ(gBS->LocateProtocol(&gOskanSetBayAndSlotProtocolGuid, nullptr, &interface),
                              EFI_NOT_FOUND);
                  }},
        FaultCase{"NamedEventSignal",
                  {{"call", "InstallProtocolInterface"}, {"guid", "gNvmeLegacyBaySlotDataAvailableGuid"}},
                  [](host::HostPlatform& platform) {
                    EFI_HANDLE handle = nullptr;
                    // The installation with a null interface is the signal here, so when it is
                    // refused the trace must hold no event.
                    EXPECT_EQ(gBS->InstallProtocolInterface(&handle, &gNvmeLegacyBaySlotDataAvailableGuid,
                                                            EFI_NATIVE_INTERFACE, nullptr),
                              EFI_OUT_OF_RESOURCES);
                    EXPECT_EQ(handle, nullptr);
                    EXPECT_TRUE(platform.GetTrace().events.empty()) << "no listener woke";
                  }},
        FaultCase{"UninstallProtocolInterface",
                  {{"call", "UninstallProtocolInterface"}, {"guid", "gOskanSetBayAndSlotProtocolGuid"}},
                  [](host::HostPlatform&) {
                    EFI_HANDLE handle = nullptr;
                    ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &gOskanSetBayAndSlotProtocolGuid,
                                                            EFI_NATIVE_INTERFACE, &gInterface),
                              EFI_SUCCESS);
                    // The first installation filled in the handle and this one reuses it, so both
                    // protocols sit on one handle and the two uninstalls below differ only in
                    // their GUID.
                    ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &kOtherGuid, EFI_NATIVE_INTERFACE, &gInterface),
                              EFI_SUCCESS);
                    EXPECT_EQ(gBS->UninstallProtocolInterface(handle, &gOskanSetBayAndSlotProtocolGuid, &gInterface),
                              EFI_ACCESS_DENIED);
                    EXPECT_EQ(gBS->UninstallProtocolInterface(handle, &kOtherGuid, &gInterface), EFI_SUCCESS);
                    VOID* interface = nullptr;
                    // A refused uninstall has to leave the protocol in place, so it can still be
                    // located.
                    EXPECT_EQ(gBS->LocateProtocol(&gOskanSetBayAndSlotProtocolGuid, nullptr, &interface),
                              EFI_SUCCESS);
                  }},
        FaultCase{"PciReadOfOneRegister", {{"call", "Pci.Read"}, {"port", "rp0"}, {"offset", "0x19"}},
                  [](host::HostPlatform& platform) {
                    EFI_PCI_IO_PROTOCOL* pciIo = platform.PciIoOf(0);
                    UINT8 value = 0xAB;
                    // The offset filter names 0x19. The read of 0x18 next to it is served and
                    // replaces the 0xAB that the failed read left in the buffer.
                    EXPECT_EQ(pciIo->Pci.Read(pciIo, EfiPciIoWidthUint8, 0x19, 1, &value), EFI_DEVICE_ERROR);
                    EXPECT_EQ(value, 0xAB) << "the buffer is left as it was";
                    EXPECT_EQ(pciIo->Pci.Read(pciIo, EfiPciIoWidthUint8, 0x18, 1, &value), EFI_SUCCESS);
                    EXPECT_EQ(value, 0x00) << "primary bus";
                  }},
        FaultCase{"PciWrite", {{"call", "Pci.Write"}, {"port", "rp0"}, {"offset", "0x48"}},
                  [](host::HostPlatform& platform) {
                    EFI_PCI_IO_PROTOCOL* pciIo = platform.PciIoOf(0);
                    UINT16 before = 0;
                    UINT16 value = 0x1234;
                    // The register's value is read first and compared later, so the case does not
                    // depend on what the board puts at 0x48.
                    ASSERT_EQ(pciIo->Pci.Read(pciIo, EfiPciIoWidthUint16, 0x48, 1, &before), EFI_SUCCESS);
                    EXPECT_EQ(pciIo->Pci.Write(pciIo, EfiPciIoWidthUint16, 0x48, 1, &value), EFI_DEVICE_ERROR);
                    UINT16 after = 0;
                    ASSERT_EQ(pciIo->Pci.Read(pciIo, EfiPciIoWidthUint16, 0x48, 1, &after), EFI_SUCCESS);
                    EXPECT_EQ(after, before);
                    // The refused write must also be missing from the trace, which would otherwise
                    // show a change that did not happen.
                    EXPECT_TRUE(platform.GetTrace().configWrites.empty());
                  }},
        FaultCase{"GetLocation", {{"call", "GetLocation"}, {"port", "nvme0"}},
                  [](host::HostPlatform& platform) {
                    // Four sevens add up to 28, so one sum covers the four outputs after the
                    // failed call. The served call then sets device to 1, from rp0's location
                    // 00:01.0.
                    UINTN segment = 7, bus = 7, device = 7, function = 7;
                    EFI_PCI_IO_PROTOCOL* nvme = platform.PciIoOf(1);
                    EXPECT_EQ(nvme->GetLocation(nvme, &segment, &bus, &device, &function), EFI_DEVICE_ERROR);
                    EXPECT_EQ(segment + bus + device + function, 28u) << "the outputs are left as they were";
                    EFI_PCI_IO_PROTOCOL* port = platform.PciIoOf(0);
                    EXPECT_EQ(port->GetLocation(port, &segment, &bus, &device, &function), EFI_SUCCESS);
                    EXPECT_EQ(device, 1u);
                  }},
        FaultCase{"EcamReadReadsAllOnes", {{"call", "EcamRead"}, {"port", "nvme0"}, {"offset", 0}},
                  [](host::HostPlatform&) {
                    const UINT64 nvme = PCI_SEGMENT_LIB_ADDRESS(0, 1, 0, 0, 0);
                    // These reads return no status, so a failed one can be seen only as all ones,
                    // as on a real bus.
                    EXPECT_EQ(PciSegmentRead32(nvme), 0xFFFFFFFFu);
                    // This read starts at offset 2 and the fault names offset 0, so it is served
                    // and gives the board's device ID. The next line reads the same register
                    // through the other library.
                    EXPECT_EQ(PciSegmentRead16(nvme + 2), 0xA824u);
                    EXPECT_EQ(PciExpressRead16(PCI_EXPRESS_LIB_ADDRESS(1, 0, 0, 2)), 0xA824u);
                  }},
        FaultCase{"CountCallLeavesTheCount", {{"call", "GetDirectPortEntry"}, {"countOnly", true}},
                  [](host::HostPlatform&) {
                    auto* dpi = Located<DPI_PCI2_PROTOCOL>(gDpiPci2ProtocolGuid);
                    UINT16 count = 77;
                    // A null entry makes this the count call that countOnly matches. The count
                    // keeps its 77, so a caller that ignores the status would loop over entries
                    // that do not exist.
                    EXPECT_EQ(dpi->GetDirectPortEntry(dpi, 0, nullptr, &count), EFI_DEVICE_ERROR);
                    EXPECT_EQ(count, 77u);
                    DPI_DIRECT_PORT_ENTRY entry{};
                    // Same index, but with an entry buffer, so the fault does not match and the
                    // true count of 1 comes back.
                    EXPECT_EQ(dpi->GetDirectPortEntry(dpi, 0, &entry, &count), EFI_SUCCESS);
                    EXPECT_EQ(count, 1u);
                    EXPECT_EQ(entry.Slot, 3u);
                  }},
        FaultCase{"EntryCallWithAnotherCount", {{"call", "GetSwitchPortEntry"}, {"index", 0}, {"count", 5}},
                  [](host::HostPlatform&) {
                    auto* dpi = Located<DPI_PCI2_PROTOCOL>(gDpiPci2ProtocolGuid);
                    UINT16 count = 0;
                    DPI_SWITCH_PORT_ENTRY entry{};
                    EXPECT_EQ(dpi->GetSwitchPortEntry(dpi, 0, &entry, &count), EFI_SUCCESS);
                    // The table has one entry, yet the call succeeds and reports 5: the fault
                    // changes the count and nothing else.
                    EXPECT_EQ(count, 5u);
                    EXPECT_EQ(entry.Slot, 2u) << "answered as usual";
                    // The index is 0 here as well, but a call without an entry is not matched by
                    // the index filter. It reports the true count of 1, and the fault stays at one
                    // hit.
                    EXPECT_EQ(dpi->GetSwitchPortEntry(dpi, 0, nullptr, &count), EFI_SUCCESS);
                    EXPECT_EQ(count, 1u);
                  }},
        FaultCase{"PortInfoWithoutARecord", {{"call", "GetDpiPortInfo"}, {"nullRecord", true}, {"nth", 1}},
                  [](host::HostPlatform&) {
                    auto* dpi = Located<DPI_NVME_PROTOCOL>(gDpiNvmeProtocolGuid);
                    VOID* info = &gInterface;
                    // Success with a null record, from a start value that was not null. The second
                    // call gets the real record, which holds the board's portInfo of 3.
                    EXPECT_EQ(dpi->GetDpiPortInfo(0, &info), EFI_SUCCESS);
                    EXPECT_EQ(info, nullptr);
                    EXPECT_EQ(dpi->GetDpiPortInfo(0, &info), EFI_SUCCESS);
                    ASSERT_NE(info, nullptr);
                    EXPECT_EQ(static_cast<DPI_NVME_PORT_INFO*>(info)->SwitchPortsToPassOver, 3u);
                  }},
        FaultCase{"GetNvmeBusSequence", {{"call", "GetNvmeBusSequence"}},
                  [](host::HostPlatform&) {
                    auto* dpi = Located<DPI_NVME_PROTOCOL>(gDpiNvmeProtocolGuid);
                    UINT8 count = 9;
                    ACTIVE_NVME_LIST* list = nullptr;
                    EXPECT_EQ(dpi->GetNvmeBusSequence(&count, &list), EFI_DEVICE_ERROR);
                    // An injected failure leaves the count alone. A board without a bus sequence
                    // behaves differently: it answers EFI_NOT_FOUND and sets the count to 0.
                    EXPECT_EQ(count, 9u);
                    EXPECT_EQ(list, nullptr);
                  }},
        FaultCase{"SwizzleNvmeEntries", {{"call", "SwizzleNvmeEntries"}, {"nth", 1}},
                  [](host::HostPlatform&) {
                    auto* dpi = Located<DPI_NVME_PROTOCOL>(gDpiNvmeProtocolGuid);
                    ACTIVE_NVME_ENTRY entries[2] = {};
                    entries[0].Busnum = 1;
                    entries[1].Busnum = 2;
                    EXPECT_EQ(dpi->SwizzleNvmeEntries(2, entries), EFI_DEVICE_ERROR);
                    EXPECT_EQ(entries[0].Busnum, 1u) << "not reversed";
                    // The board's swizzle is "reverse", so buses 1, 2 become 2, 1 on this call.
                    // The failed call before it had to leave them in order, or this one would turn
                    // them back to 1, 2.
                    EXPECT_EQ(dpi->SwizzleNvmeEntries(2, entries), EFI_SUCCESS);
                    EXPECT_EQ(entries[0].Busnum, 2u);
                  }},
        FaultCase{"IsFeatureSetAnswersTheOpposite", {{"call", "IsFeatureSet"}, {"nth", 2}},
                  [](host::HostPlatform&) {
                    auto* dsf = Located<DSF_PROTOCOL>(gDsfProtocolGuid);
                    // IsFeatureSet has no status to fail with, so its fault inverts the answer.
                    // Feature 54 is set on the board, which gives true, false, true with the fault
                    // on the second call.
                    EXPECT_TRUE(dsf->IsFeatureSet(54));
                    EXPECT_FALSE(dsf->IsFeatureSet(54));
                    EXPECT_TRUE(dsf->IsFeatureSet(54));
                  }},
        FaultCase{"GetSettingValue", {{"call", "GetSettingValue"}},
                  [](host::HostPlatform&) {
                    auto* setting = Located<PLATFORM_SETTING_PROTOCOL>(gPlatformSettingProtocolGuid);
                    UINT16 size = 3;
                    VOID* value = nullptr;
                    EXPECT_EQ(setting->GetSettingValue(setting, &gPlatformSettingNamespaceGuid,
                                                       const_cast<CHAR16*>(host::AsChar16(u"ESISSDSettingCust1")),
                                                       &size, &value),
                              EFI_DEVICE_ERROR);
                    // Size and value keep what they held before the call, so a caller must go by
                    // the status before it uses or frees the value.
                    EXPECT_EQ(size, 3u);
                    EXPECT_EQ(value, nullptr);
                  }},
        FaultCase{"SendIpmiCommand", {{"call", "SendIpmiCommand"}},
                  [](host::HostPlatform& platform) {
                    auto* ipmi = Located<OSKAN_IPMI_TRANSPORT_PROTOCOL>(gOskanIpmiTransportProtocolGuid);
                    UINT8 request[8] = {0x01, 0x37, 0x06, 0, 0, 0, 0x01, 0};
                    UINT8 response[11];
                    // The fill shows whether the failed command wrote to the response.
                    std::memset(response, 0x5C, sizeof(response));
                    UINT8 size = sizeof(response);
                    EXPECT_EQ(ipmi->SendIpmiCommand(ipmi, 0x30, 0, 0xD5, request, sizeof(request), response, &size),
                              EFI_DEVICE_ERROR);
                    EXPECT_EQ(response[0], 0x5C) << "the response is not touched";
                    // A failed command is still recorded, together with the status it returned.
                    ASSERT_EQ(platform.GetTrace().ipmi.size(), 1u);
                    EXPECT_EQ(platform.GetTrace().ipmi[0].status, EFI_DEVICE_ERROR);
                  }},
        FaultCase{"IoRead8OfOneCpldRegister", {{"call", "IoRead8"}, {"ioPort", "0x904"}, {"cpldAddress", "0x1A10"}, {"nth", 1}},
                  [](host::HostPlatform&) {
                    // The filter looks at the CPLD address set through the two address ports as
                    // well as at port 0x904, so the read of 0x1A11 in between is served and does
                    // not use up nth.
                    EXPECT_EQ(CpldByte(0x1A10), 0xFF) << "a failed LPC cycle";
                    EXPECT_EQ(CpldByte(0x1A11), 0x1C);
                    EXPECT_EQ(CpldByte(0x1A10), 0x25) << "only the first read of it failed";
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// With nth, the count runs over the calls the filters match, not over all
// calls of the kind; an entry whose call never comes is counted as 0.
TEST_F(LibraryTest, FaultNumbersRunOverTheMatchingCalls) {
  json board = Board();
  // Both entries match the same reads and differ only in nth. Three matching reads follow, which
  // reaches 2 but not 9.
  board["faults"] = {{"failCalls", json::array({{{"call", "Pci.Read"}, {"offset", "0x19"}, {"nth", 2}},
                                                {{"call", "Pci.Read"}, {"offset", "0x19"}, {"nth", 9}}})}};
  SetUpPlatform(board.dump());
  EFI_PCI_IO_PROTOCOL* pciIo = Platform().PciIoOf(0);
  UINT8 value = 0;
  EXPECT_EQ(pciIo->Pci.Read(pciIo, EfiPciIoWidthUint8, 0x18, 1, &value), EFI_SUCCESS);
  // This is the second Pci.Read but the first at 0x19. It would fail if nth counted all calls of
  // the kind.
  EXPECT_EQ(pciIo->Pci.Read(pciIo, EfiPciIoWidthUint8, 0x19, 1, &value), EFI_SUCCESS);
  EXPECT_EQ(pciIo->Pci.Read(pciIo, EfiPciIoWidthUint8, 0x18, 1, &value), EFI_SUCCESS);
  // The second read at 0x19 and the fourth in all, so this is the one that fails; the third at
  // 0x19 is served again.
  EXPECT_EQ(pciIo->Pci.Read(pciIo, EfiPciIoWidthUint8, 0x19, 1, &value), EFI_DEVICE_ERROR);
  EXPECT_EQ(pciIo->Pci.Read(pciIo, EfiPciIoWidthUint8, 0x19, 1, &value), EFI_SUCCESS);
  // The records come in the order of the failCalls entries, and one that was not reached is still
  // listed, so a fault that missed its call can be noticed.
  ASSERT_EQ(Trace().faults.size(), 2u);
  EXPECT_EQ(Trace().faults[0].hits, 1u);
  EXPECT_EQ(Trace().faults[1].hits, 0u);
}

}  // namespace
}  // namespace test
