// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The protocol database of the simulated platform as a driver sees it
// through the boot services: the handles a scenario creates, installs and
// removals, LocateDevicePath, protocol notification and named events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LibraryTest.h"
#include "PlatformBoard.h"

namespace test {
namespace {

// Exercises the handle and protocol calls of a simulated UEFI platform the way a driver would use
// them. Board builders such as FullBoard and PathBoard return a scenario, a test turns it into a
// platform, and the checks then go through the boot services and compare what comes back with the
// scenario or with the trace. Most tests use the fixture's platform through gBS; those that need a
// fresh platform per case create an ActivePlatform in a loop and call its own boot services. Order
// matters throughout, since lookups return the first match in the order of installation.
EFI_GUID kFirstGuid = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
// The three GUIDs differ in their last byte alone (0x55, 0x56, 0x57), so a lookup that compared
// less than the whole GUID would mix them up.
EFI_GUID kSecondGuid = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x56}};
EFI_GUID kThirdGuid = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x57}};

host::Scenario FullBoard() {
  host::Scenario scenario;
  scenario.functions.push_back(MakeFunction("a", 0, 0, 1, 0, 1));
  host::PciFunction hidden = MakeFunction("hidden", 0, 0, 2, 0, 2);
  // This function exists on the board but gets no PCI I/O handle, so handle numbers and function
  // indexes differ from here on: "b" is function 2 and handle 1.
  hidden.pciIo = false;
  scenario.functions.push_back(hidden);
  scenario.functions.push_back(MakeFunction("b", 0, 3, 0, 0, 3));
  scenario.dpiNvme.emplace();
  scenario.dpiPci2.emplace();
  scenario.bmc.emplace();
  scenario.dsf.emplace();
  scenario.settings.emplace();
  return scenario;
}

// The order is part of the test: entry i is expected on handle 2 + i of FullBoard, behind the two
// PCI handles. The switch in the test on absent protocols uses the same indexes, so a change here
// has to be made there as well.
const EFI_GUID* const kPlatformProtocolsInOrder[] = {&gDpiNvmeProtocolGuid, &gDpiPci2ProtocolGuid,
                                                     &gOskanIpmiTransportProtocolGuid, &gDsfProtocolGuid,
                                                     &gPlatformSettingProtocolGuid};

class PlatformProtocolTest : public LibraryTest {};

TEST_F(PlatformProtocolTest, HandlesComeInScenarioOrderPciFirst) {
  SetUpPlatform(FullBoard());

  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  ASSERT_EQ(gBS->LocateHandleBuffer(ByProtocol, &gEfiPciIoProtocolGuid, nullptr, &count, &handles), EFI_SUCCESS);
  ASSERT_EQ(count, 2u);
  // Buses of "a" and "b". Had "hidden" received a handle, it would have come second with bus 0,
  // and the count would have been 3.
  const UINTN expectedBus[] = {0, 3};
  for (UINTN i = 0; i < count; ++i) {
    VOID* interface = nullptr;
    ASSERT_EQ(gBS->HandleProtocol(handles[i], &gEfiPciIoProtocolGuid, &interface), EFI_SUCCESS);
    auto* pciIo = static_cast<EFI_PCI_IO_PROTOCOL*>(interface);
    UINTN segment, bus, device, function;
    ASSERT_EQ(pciIo->GetLocation(pciIo, &segment, &bus, &device, &function), EFI_SUCCESS);
    EXPECT_EQ(bus, expectedBus[i]);
    VOID* path = nullptr;
    // GET_PROTOCOL is a plain lookup that needs no agent or controller handle, hence the two
    // nulls.
    EXPECT_EQ(gBS->OpenProtocol(handles[i], &gEfiDevicePathProtocolGuid, &path, nullptr, nullptr,
                                EFI_OPEN_PROTOCOL_GET_PROTOCOL),
              EFI_SUCCESS);
    EXPECT_NE(path, nullptr);
  }
  gBS->FreePool(handles);

  ASSERT_EQ(gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &handles), EFI_SUCCESS);
  // Two PCI handles and five platform protocols make 7, so "hidden" adds no handle of any other
  // kind either.
  ASSERT_EQ(count, 2 + std::size(kPlatformProtocolsInOrder));
  for (size_t i = 0; i < std::size(kPlatformProtocolsInOrder); ++i) {
    VOID* interface = nullptr;
    EXPECT_EQ(gBS->HandleProtocol(handles[2 + i], const_cast<EFI_GUID*>(kPlatformProtocolsInOrder[i]), &interface),
              EFI_SUCCESS)
        << "handle " << 2 + i;
    EXPECT_NE(interface, nullptr);
  }
  VOID* interface = nullptr;
  // A live handle without the protocol answers EFI_UNSUPPORTED; a handle that no longer exists
  // answers EFI_INVALID_PARAMETER, as the install test shows.
  EXPECT_EQ(gBS->HandleProtocol(handles[0], &gDsfProtocolGuid, &interface), EFI_UNSUPPORTED);
  gBS->FreePool(handles);
}

TEST_F(PlatformProtocolTest, PlatformProtocolsExistOnlyWhenTheScenarioHasThem) {
  // Removes one protocol per round and looks for all five, which shows both that the absent one is
  // missing and that the other four do not depend on it.
  for (size_t absent = 0; absent < std::size(kPlatformProtocolsInOrder); ++absent) {
    SCOPED_TRACE("without protocol " + std::to_string(absent));
    host::Scenario scenario = FullBoard();
    switch (absent) {
      case 0: scenario.dpiNvme.reset(); break;
      case 1: scenario.dpiPci2.reset(); break;
      case 2: scenario.bmc.reset(); break;
      case 3: scenario.dsf.reset(); break;
      default: scenario.settings.reset(); break;
    }
    // A new platform for each round keeps the protocols of one round out of the next; the calls go
    // through its own table instead of gBS.
    ActivePlatform platform(scenario);
    EFI_BOOT_SERVICES* bs = platform->BootServices();
    for (size_t i = 0; i < std::size(kPlatformProtocolsInOrder); ++i) {
      // The value 1 is neither null nor a real interface, so the null check below proves that a
      // failed lookup clears the output.
      VOID* interface = reinterpret_cast<VOID*>(1);
      EFI_STATUS status = bs->LocateProtocol(const_cast<EFI_GUID*>(kPlatformProtocolsInOrder[i]), nullptr, &interface);
      EXPECT_EQ(status, i == absent ? EFI_NOT_FOUND : EFI_SUCCESS) << "protocol " << i;
      // True on both sides for the absent protocol, false on both sides for the four others.
      EXPECT_EQ(interface == nullptr, i == absent);
    }
  }
}

TEST_F(PlatformProtocolTest, InstallsAreAllOrNothingAndLocateFindsTheFirst) {
  SetUpPlatform(host::Scenario{});
  int one = 1, two = 2, three = 3, four = 4;
  EFI_HANDLE first = nullptr;
  // A null handle asks for a new one. The pairs of GUID and interface end with a null, without
  // which the call would read past its arguments.
  ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&first, &kFirstGuid, &one, &kSecondGuid, &two, nullptr),
            EFI_SUCCESS);
  EFI_HANDLE second = nullptr;
  // Puts the same GUID on a second handle with another interface, so that the lookups below have
  // two candidates to choose from.
  ASSERT_EQ(gBS->InstallProtocolInterface(&second, &kFirstGuid, EFI_NATIVE_INTERFACE, &three), EFI_SUCCESS);
  ASSERT_NE(first, second);

  VOID* found = nullptr;
  ASSERT_EQ(gBS->LocateProtocol(&kFirstGuid, nullptr, &found), EFI_SUCCESS);
  // Both handles carry kFirstGuid; the earlier installation wins until it is removed.
  EXPECT_EQ(found, &one);

  // The second pair clashes with what the handle carries: the first is taken back.
  EFI_HANDLE again = first;
  // kThirdGuid is new to the handle and goes in, then kFirstGuid is refused because the handle
  // already has it. The call has to undo the first step, or the failed call would leave kThirdGuid
  // behind.
  EXPECT_EQ(gBS->InstallMultipleProtocolInterfaces(&again, &kThirdGuid, &four, &kFirstGuid, &four, nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(again, first);
  EXPECT_EQ(gBS->LocateProtocol(&kThirdGuid, nullptr, &found), EFI_NOT_FOUND);
  EXPECT_EQ(found, nullptr);

  // A removal that names an interface the handle lacks puts the others back.
  EXPECT_EQ(gBS->UninstallMultipleProtocolInterfaces(first, &kSecondGuid, &two, &kFirstGuid, &four, nullptr),
            EFI_INVALID_PARAMETER);
  // kSecondGuid matched and came off first; then kFirstGuid was named with &four while the handle
  // holds &one. Finding &two again shows that the first removal was undone.
  EXPECT_EQ(gBS->HandleProtocol(first, &kSecondGuid, &found), EFI_SUCCESS);
  EXPECT_EQ(found, &two);

  // With the right interfaces named, both come off and the handle has no protocol left.
  ASSERT_EQ(gBS->UninstallMultipleProtocolInterfaces(first, &kFirstGuid, &one, &kSecondGuid, &two, nullptr),
            EFI_SUCCESS);
  ASSERT_EQ(gBS->LocateProtocol(&kFirstGuid, nullptr, &found), EFI_SUCCESS);
  // With the first handle out of the way, the lookup moves on to the second one.
  EXPECT_EQ(found, &three);
  // The emptied handle is gone.
  EXPECT_EQ(gBS->HandleProtocol(first, &kFirstGuid, &found), EFI_INVALID_PARAMETER);
  // The old handle value is not null, so it does not ask for a new handle, and it cannot bring the
  // deleted one back to life.
  EXPECT_EQ(gBS->InstallProtocolInterface(&first, &kFirstGuid, EFI_NATIVE_INTERFACE, &one), EFI_INVALID_PARAMETER);
}

// PciRoot(0)/Pci(1,0) is "a"; PciRoot(0)/Pci(1,0)/Pci(0,0) is "deep" and,
// installed after it, "twin"; "broken" starts as PciRoot(0)/Pci(1,0)/Pci(0,1)
// and goes on with a node shorter than a node header.
host::Scenario PathBoard() {
  host::Scenario scenario;
  scenario.functions.push_back(MakeFunction("a", 0, 0, 1, 0, 1));
  host::PciFunction deep = MakeFunction("deep", 0, 1, 0, 0, 2);
  deep.devicePath = {0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41, 0x03, 0x0A, 0, 0, 0, 0, 0x01, 0x01, 0x06,
                     0x00, 0x00, 0x01, 0x01, 0x01, 0x06, 0x00, 0x00, 0x00, 0x7F, 0xFF, 0x04, 0x00};
  scenario.functions.push_back(deep);
  host::PciFunction broken = MakeFunction("broken", 0, 1, 0, 1, 3);
  // The short node starts at offset 24, behind the root node of 12 bytes and two PCI nodes of 6.
  // It claims a length of 2, so a search that stepped on by that length would land inside the
  // node's own header.
  broken.devicePath = {0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41, 0x03, 0x0A, 0, 0, 0, 0, 0x01, 0x01, 0x06, 0x00, 0x00,
                       0x01, 0x01, 0x01, 0x06, 0x00, 0x01, 0x00, 0x01, 0x01, 0x02, 0x00, 0x7F, 0xFF, 0x04, 0x00};
  scenario.functions.push_back(broken);
  host::PciFunction twin = MakeFunction("twin", 0, 2, 0, 0, 4);
  // The same bytes on a later function, for the case in which two handles tie.
  twin.devicePath = deep.devicePath;
  scenario.functions.push_back(twin);
  return scenario;
}

// Builds a device path in the layout the board uses: a root node of 12 bytes, 6 bytes for each PCI
// node and an end node of 4. The pairs are (device, function), but the node stores the function
// first. Path({{1, 0}}) is 22 bytes long and its end node starts at offset 18.
host::Bytes Path(std::vector<std::pair<uint8_t, uint8_t>> pciNodes, uint8_t rootUid = 0) {
  host::Bytes path = {0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41, 0x03, 0x0A, rootUid, 0, 0, 0};
  for (auto [device, function] : pciNodes) {
    path.insert(path.end(), {0x01, 0x01, 0x06, 0x00, function, device});
  }
  path.insert(path.end(), {0x7F, 0xFF, 0x04, 0x00});
  return path;
}

// One lookup and its expected result. On failure the function index is not checked, and remaining
// is 0 because the cursor has to stay at the start.
struct PathCase {
  host::Bytes path;
  EFI_STATUS status;
  size_t function;   // the handle's function (index into the scenario)
  size_t remaining;  // cursor offset afterwards
};

TEST_F(PlatformProtocolTest, LocateDevicePathTakesTheLongestPrefix) {
  SetUpPlatform(PathBoard());
  // The offset follows from the matched nodes: root plus one PCI node is 12 + 6 = 18, root plus
  // two is 24. The third path ends in Pci(0,1), the start of "broken", yet falls back to "a", as a
  // malformed path matches nothing. The fourth leaves Pci(2,0) over at offset 24. The last three
  // find no handle: no such device, another root, and a root alone.
  const PathCase cases[] = {
      {Path({{1, 0}}), EFI_SUCCESS, 0, 18},
      {Path({{1, 0}, {0, 0}}), EFI_SUCCESS, 1, 24},
      {Path({{1, 0}, {0, 1}}), EFI_SUCCESS, 0, 18},
      {Path({{1, 0}, {0, 0}, {2, 0}}), EFI_SUCCESS, 1, 24},
      {Path({{2, 0}}), EFI_NOT_FOUND, 0, 0},
      {Path({{1, 0}}, 1), EFI_NOT_FOUND, 0, 0},
      {Path({}), EFI_NOT_FOUND, 0, 0},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE("path of " + std::to_string(c.path.size()) + " bytes, remaining " + std::to_string(c.remaining));
    // The call takes a pointer to writable bytes and the cases are const, so it works on a copy.
    host::Bytes path = c.path;
    auto* cursor = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(path.data());
    EFI_HANDLE device = nullptr;
    ASSERT_EQ(gBS->LocateDevicePath(&gEfiPciIoProtocolGuid, &cursor, &device), c.status);
    // Measures how far the cursor moved; it should point at the first node that the found handle
    // does not cover.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(cursor) - path.data(), static_cast<ptrdiff_t>(c.remaining));
    if (c.status == EFI_SUCCESS) {
      VOID* pciIo = nullptr;
      ASSERT_EQ(gBS->HandleProtocol(device, &gEfiPciIoProtocolGuid, &pciIo), EFI_SUCCESS);
      // Comparing interfaces tells handles with equal paths apart: index 1 is "deep", while "twin"
      // would be index 3.
      EXPECT_EQ(pciIo, Platform().PciIoOf(c.function));
    }
  }
  host::Bytes path = Path({{1, 0}});
  auto* cursor = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(path.data());
  EFI_HANDLE device = nullptr;
  // No handle on this board carries this protocol, so a path that matches is not enough.
  EXPECT_EQ(gBS->LocateDevicePath(&gDsfProtocolGuid, &cursor, &device), EFI_NOT_FOUND);
  // The same path matches "a" for this protocol, so the missing place for the handle is what gets
  // refused.
  EXPECT_EQ(gBS->LocateDevicePath(&gEfiPciIoProtocolGuid, &cursor, nullptr), EFI_INVALID_PARAMETER);
}

// Of two handles with one path the first installed is found; once it no
// longer carries the protocol sought, the other; once it has no path, neither
// it nor its nodes match.
TEST_F(PlatformProtocolTest, LocateDevicePathFollowsInstallsAndRemovals) {
  SetUpPlatform(PathBoard());
  // Positions in PathBoard's list: "a" 0, "deep" 1, "broken" 2, "twin" 3.
  constexpr size_t kDeep = 1;
  constexpr size_t kTwin = 3;
  // Takes the path by value, as the cursor points into it. The offset is worked out before the
  // copy goes away, and a failed lookup comes back as a null handle.
  auto locate = [](const EFI_GUID& guid, host::Bytes path, size_t& remaining) {
    auto* cursor = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(path.data());
    EFI_HANDLE device = nullptr;
    EFI_STATUS status = gBS->LocateDevicePath(const_cast<EFI_GUID*>(&guid), &cursor, &device);
    remaining = reinterpret_cast<uint8_t*>(cursor) - path.data();
    return status == EFI_SUCCESS ? device : nullptr;
  };
  size_t remaining = 0;
  EFI_HANDLE deep = locate(gEfiPciIoProtocolGuid, Path({{1, 0}, {0, 0}}), remaining);
  ASSERT_NE(deep, nullptr);
  VOID* pciIo = nullptr;
  ASSERT_EQ(gBS->HandleProtocol(deep, &gEfiPciIoProtocolGuid, &pciIo), EFI_SUCCESS);
  EXPECT_EQ(pciIo, Platform().PciIoOf(kDeep));

  // Takes away PCI I/O alone; the handle lives on because it still carries its device path.
  ASSERT_EQ(gBS->UninstallProtocolInterface(deep, &gEfiPciIoProtocolGuid, pciIo), EFI_SUCCESS);
  EFI_HANDLE twin = locate(gEfiPciIoProtocolGuid, Path({{1, 0}, {0, 0}}), remaining);
  ASSERT_NE(twin, nullptr);
  // The tie now goes to "twin" with the whole path matched; falling back to "a" would have given
  // 18.
  EXPECT_EQ(remaining, 24u);
  ASSERT_EQ(gBS->HandleProtocol(twin, &gEfiPciIoProtocolGuid, &pciIo), EFI_SUCCESS);
  EXPECT_EQ(pciIo, Platform().PciIoOf(kTwin));
  // The handle keeps its path and is still found by it.
  EXPECT_EQ(locate(gEfiDevicePathProtocolGuid, Path({{1, 0}, {0, 0}}), remaining), deep);

  VOID* path = nullptr;
  ASSERT_EQ(gBS->HandleProtocol(deep, &gEfiDevicePathProtocolGuid, &path), EFI_SUCCESS);
  // The removal has to name the installed interface pointer, which is why it was looked up just
  // before.
  ASSERT_EQ(gBS->UninstallProtocolInterface(deep, &gEfiDevicePathProtocolGuid, path), EFI_SUCCESS);
  EXPECT_EQ(locate(gEfiDevicePathProtocolGuid, Path({{1, 0}, {0, 0}}), remaining), twin);
}

// Passed to the event as its context; it has to outlive the event, which the test closes before
// returning.
struct NotifyCount {
  int calls = 0;
};

// Adds one per notification, so the count shows a missed call as well as a repeated one.
VOID EFIAPI CountNotify(EFI_EVENT, VOID* context) { ++static_cast<NotifyCount*>(context)->calls; }

TEST_F(PlatformProtocolTest, ProtocolNotifyRunsOnInstallAndHandsOutTheNewInterface) {
  SetUpPlatform(host::Scenario{});
  NotifyCount count;
  EFI_EVENT event = nullptr;
  ASSERT_EQ(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountNotify, &count, &event), EFI_SUCCESS);
  VOID* registration = nullptr;
  // Registered before anything is installed, so the count starts from zero.
  ASSERT_EQ(gBS->RegisterProtocolNotify(&kFirstGuid, event, &registration), EFI_SUCCESS);
  int other = 0, watched = 0;
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &kSecondGuid, EFI_NATIVE_INTERFACE, &other), EFI_SUCCESS);
  // An installation of another GUID does not signal the event.
  EXPECT_EQ(count.calls, 0);
  // Adds the watched GUID to a handle that already exists; that has to notify just as a new handle
  // would.
  ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &kFirstGuid, EFI_NATIVE_INTERFACE, &watched), EFI_SUCCESS);
  EXPECT_EQ(count.calls, 1);

  VOID* found = nullptr;
  ASSERT_EQ(gBS->LocateProtocol(&kFirstGuid, registration, &found), EFI_SUCCESS);
  EXPECT_EQ(found, &watched);
  // The registration remembers what it has handed out: the one new interface was returned above,
  // so nothing is left for a second call.
  EXPECT_EQ(gBS->LocateProtocol(&kFirstGuid, registration, &found), EFI_NOT_FOUND);
  EXPECT_EQ(gBS->CloseEvent(event), EFI_SUCCESS);
}

// One signal and what it should leave in the trace; listenerCalls lists the calls in the order
// they are expected.
struct SignalCase {
  const EFI_GUID* event;
  bool failSignal;
  EFI_STATUS status;
  std::vector<std::string> listenerCalls;
};

TEST_F(PlatformProtocolTest, NamedEventsWakeTheListenersOfThatEventOnly) {
  // The third case has no listeners, yet its signal is still expected in the trace, under an event
  // with an empty call list.
  const SignalCase cases[] = {
      {&gNvmeLegacyBaySlotDataAvailableGuid, false, EFI_SUCCESS, {"GetNVMeBaySlotMap", "ConfigureMaxPayloadSize"}},
      {&gNvmeTessaroBaySlotDataCompletedGuid, false, EFI_SUCCESS, {"PrepareNVMeBusToBaySlotMap"}},
      {&kFirstGuid, false, EFI_SUCCESS, {}},
      // The failed installation is asserted; UefiLib still removes the
      // interface, from no handle, and returns what that removal gives.
      {&gNvmeLegacyBaySlotDataAvailableGuid, true, EFI_INVALID_PARAMETER, {}},
  };
  for (const SignalCase& c : cases) {
    host::Scenario scenario;
    // Listeners are attached by the name of the event GUID, the same text that GuidName returns
    // for it.
    scenario.listeners = {{"gNvmeLegacyBaySlotDataAvailableGuid", {{"GetNVMeBaySlotMap"}, {"ConfigureMaxPayloadSize"}}},
                          {"gNvmeTessaroBaySlotDataCompletedGuid", {{"PrepareNVMeBusToBaySlotMap"}}}};
    if (c.failSignal) {
      scenario.faults.failEventSignal = {"gNvmeLegacyBaySlotDataAvailableGuid"};
    }
    ActivePlatform platform(scenario);
    // Gives the platform a step number that the event record has to repeat.
    platform->SetStep(2);
    // EfiNamedEventSignal reaches the platform through the global gBS, so that has to point at
    // this platform for the call. It is put back at once, before a failing check can leave the
    // test with a table that is about to go away.
    EFI_BOOT_SERVICES* savedBs = gBS;
    gBS = platform->BootServices();
    const EFI_STATUS status = EfiNamedEventSignal(c.event);
    gBS = savedBs;

    SCOPED_TRACE(host::GuidName(*c.event));
    EXPECT_EQ(status, c.status);
    const host::Trace& trace = platform->GetTrace();
    if (c.failSignal) {
      EXPECT_TRUE(trace.events.empty());
      // UefiLib asserts once for the failed installation and once for the failed removal.
      EXPECT_EQ(trace.asserts.size(), 2u);
      continue;
    }
    EXPECT_TRUE(trace.asserts.empty());
    ASSERT_EQ(trace.events.size(), 1u);
    EXPECT_EQ(trace.events[0].event, host::GuidName(*c.event));
    EXPECT_EQ(trace.events[0].step, 2u);
    std::vector<std::string> calls;
    for (const host::CallRecord& call : trace.events[0].listenerCalls) {
      calls.push_back(call.call);
      EXPECT_EQ(call.status, EFI_NOT_FOUND);  // no driver is loaded
    }
    EXPECT_EQ(calls, c.listenerCalls);
    // The signal leaves nothing installed.
    VOID* found = nullptr;
    // A named event is signalled by installing its GUID and removing it again, so a later lookup
    // has to come back empty.
    EXPECT_EQ(platform->BootServices()->LocateProtocol(const_cast<EFI_GUID*>(c.event), nullptr, &found),
              EFI_NOT_FOUND);
  }
}

TEST_F(PlatformProtocolTest, SystemTableCarriesBothServiceTablesAndAnEmptyHobList) {
  SetUpPlatform(host::Scenario{});
  EFI_SYSTEM_TABLE* st = Platform().SystemTable();
  EXPECT_EQ(st->Hdr.Signature, EFI_SYSTEM_TABLE_SIGNATURE);
  EXPECT_EQ(st->BootServices->Hdr.Signature, EFI_BOOT_SERVICES_SIGNATURE);
  EXPECT_EQ(st->RuntimeServices->Hdr.Signature, EFI_RUNTIME_SERVICES_SIGNATURE);

  VOID* table = nullptr;
  ASSERT_EQ(EfiGetSystemConfigurationTable(&gEfiHobListGuid, &table), EFI_SUCCESS);
  auto* hob = static_cast<const EFI_HOB_GENERIC_HEADER*>(table);
  ASSERT_NE(hob, nullptr);
  // The list consists of its end marker alone, so a walk over it stops at the first entry.
  EXPECT_EQ(hob->HobType, EFI_HOB_TYPE_END_OF_HOB_LIST);
  EXPECT_EQ(hob->HobLength, sizeof(EFI_HOB_GENERIC_HEADER));

  // What is not modelled answers EFI_UNSUPPORTED; copying and TPLs work.
  EXPECT_EQ(st->BootServices->Stall(1), EFI_UNSUPPORTED);
  EXPECT_EQ(st->BootServices->ReinstallProtocolInterface(nullptr, &kFirstGuid, nullptr, nullptr), EFI_UNSUPPORTED);
  EFI_TIME time;
  EXPECT_EQ(st->RuntimeServices->GetTime(&time, nullptr), EFI_UNSUPPORTED);
  UINT8 from[4] = {1, 2, 3, 4}, to[4] = {};
  st->BootServices->CopyMem(to, from, sizeof(to));
  EXPECT_EQ(std::vector<UINT8>(to, to + 4), std::vector<UINT8>(from, from + 4));
  EFI_TPL old = st->BootServices->RaiseTPL(TPL_NOTIFY);
  EXPECT_EQ(old, static_cast<EFI_TPL>(TPL_APPLICATION));
  st->BootServices->RestoreTPL(old);
  // Returning TPL_APPLICATION once more proves that RestoreTPL took effect; otherwise the old
  // level would read TPL_NOTIFY.
  EXPECT_EQ(st->BootServices->RaiseTPL(TPL_CALLBACK), static_cast<EFI_TPL>(TPL_APPLICATION));
}

TEST_F(PlatformProtocolTest, ScenarioTextBuildsThePlatformItDescribes) {
  SetUpPlatform(R"({
    "pci": { "functions": [
      { "name": "rp0", "location": "0000:00:01.0", "type": "rootPort", "secondaryBus": 1 },
      { "name": "quiet", "location": "0000:00:02.0", "type": "endpoint", "pciIo": false }
    ] },
    "bmc": {}
  })");
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  ASSERT_EQ(gBS->LocateHandleBuffer(ByProtocol, &gEfiPciIoProtocolGuid, nullptr, &count, &handles), EFI_SUCCESS);
  // "rp0" alone is counted, as "quiet" switches its PCI I/O off.
  EXPECT_EQ(count, 1u);
  gBS->FreePool(handles);
  // Offset 0x19 of a bridge header is the secondary bus number, set to 1 by the text.
  EXPECT_EQ(PciSegmentRead8(PCI_SEGMENT_LIB_ADDRESS(0, 0, 1, 0, 0x19)), 1);
  // A function without a PCI I/O handle still answers configuration reads. The text gives it no
  // vendor, so this value is the loader's default.
  EXPECT_EQ(PciSegmentRead16(PCI_SEGMENT_LIB_ADDRESS(0, 0, 2, 0, 0x00)), 0x1AF4);
  VOID* transport = nullptr;
  // An empty "bmc" object is enough to get the transport, while a key left out, as for the next
  // lookup, means no protocol.
  EXPECT_EQ(gBS->LocateProtocol(&gOskanIpmiTransportProtocolGuid, nullptr, &transport), EFI_SUCCESS);
  EXPECT_EQ(gBS->LocateProtocol(&gDpiNvmeProtocolGuid, nullptr, &transport), EFI_NOT_FOUND);
}

TEST(PlatformGuidTest, EventGuidsPrintAsPrintLibDoes) {
  EXPECT_EQ(host::GuidText(gNvmeLegacyBaySlotDataAvailableGuid), "6D1BA782-F557-49E4-ACA8-FAD5425891E9");
  EXPECT_EQ(host::GuidText(gNvmeTessaroBaySlotDataCompletedGuid), "DD83A556-2A38-41F2-9D3E-EDE32A2C695B");
  EXPECT_EQ(host::GuidName(gNvmeTessaroBaySlotDataCompletedGuid), "gNvmeTessaroBaySlotDataCompletedGuid");
  // A GUID without a known name falls back to its printed form.
  EXPECT_EQ(host::GuidName(kFirstGuid), host::GuidText(kFirstGuid));
}

}  // namespace
}  // namespace test
