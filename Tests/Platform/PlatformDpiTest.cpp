// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The DPI PCI-2 tables, the DPI NVMe services, the feature flags and the
// settings as the driver calls them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LibraryTest.h"
#include "PlatformBoard.h"

namespace test {
namespace {

// Fetches a protocol through gBS, so the platform has to be set up first. It checks with EXPECT_EQ
// because GoogleTest's ASSERT macros cannot be used in a function that returns a value; after a
// failure the test therefore goes on with whatever pointer the call left.
template <typename Protocol>
Protocol* Locate(EFI_GUID& guid) {
  VOID* interface = nullptr;
  EXPECT_EQ(gBS->LocateProtocol(&guid, nullptr, &interface), EFI_SUCCESS);
  return static_cast<Protocol*>(interface);
}

// Laid out like the devicePath of MakeFunction, here PciRoot(0)/Pci(1, 0): in the second node the
// function byte comes before the device byte.
const host::Bytes kRootPortPath = {0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41, 0x03, 0x0A, 0, 0, 0, 0,
                                   0x01, 0x01, 0x06, 0x00, 0x00, 0x01, 0x7F, 0xFF, 0x04, 0x00};

class PlatformDpiTest : public LibraryTest {
 protected:
  // The direct table is present in both variants, with one entry that has a device path and one
  // that has none. Without withSwitchTable the switch table stays unset, which is the state the
  // EFI_NOT_FOUND rows of the count test need.
  void SetUpTables(bool withSwitchTable) {
    host::Scenario scenario;
    scenario.dpiPci2.emplace();
    scenario.dpiPci2->direct = std::vector<host::DirectPortEntry>{{0x12, kRootPortPath, 1, 2},
                                                                  {0x16, std::nullopt, 0xFF, 0xFF}};
    if (withSwitchTable) {
      // SwitchEntriesCarryTheirFieldsAtTheirOffsets looks for these values byte by byte, so a
      // change here has to be made in its expected array too.
      scenario.dpiPci2->switchEntries = std::vector<host::SwitchPortEntry>{{7, 3, 0x01, 0x40, 0x03, 0x02, 2, 5}};
    }
    SetUpPlatform(scenario);
    dpi_ = Locate<DPI_PCI2_PROTOCOL>(gDpiPci2ProtocolGuid);
  }

  DPI_PCI2_PROTOCOL* dpi_ = nullptr;
};

// One call and its expected answer. With withEntry false the call passes a null entry pointer,
// which asks for the count alone.
struct TableCall {
  bool switchTable;
  UINT16 index;
  bool withEntry;
  EFI_STATUS status;
  UINT16 count;
};

TEST_F(PlatformDpiTest, CountCallsAndIndexesFollowTheTableContract) {
  SetUpTables(false);
  // The direct table holds two entries, so index 1 is the last good one and index 2 is the first
  // to fail. A bad index still reports the count of 2, while an absent table reports 0 whether or
  // not an entry is asked for.
  const TableCall calls[] = {
      {false, 0, false, EFI_SUCCESS, 2},       {false, 0, true, EFI_SUCCESS, 2},
      {false, 1, true, EFI_SUCCESS, 2},        {false, 2, true, EFI_INVALID_PARAMETER, 2},
      {false, 0xFFFF, true, EFI_INVALID_PARAMETER, 2},
      {true, 0, false, EFI_NOT_FOUND, 0},      {true, 0, true, EFI_NOT_FOUND, 0},
  };
  for (const TableCall& c : calls) {
    SCOPED_TRACE(std::string(c.switchTable ? "switch" : "direct") + " index " + std::to_string(c.index));
    // None of the expected counts is 0xBEEF, so a call that fails without writing the count is
    // noticed.
    UINT16 count = 0xBEEF;
    DPI_DIRECT_PORT_ENTRY direct;
    DPI_SWITCH_PORT_ENTRY sw;
    EFI_STATUS status = c.switchTable ? dpi_->GetSwitchPortEntry(dpi_, c.index, c.withEntry ? &sw : nullptr, &count)
                                      : dpi_->GetDirectPortEntry(dpi_, c.index, c.withEntry ? &direct : nullptr, &count);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(count, c.count);
  }
}

TEST_F(PlatformDpiTest, DirectPathsAreStableWritablePlatformBuffers) {
  SetUpTables(false);
  UINT16 count = 0;
  DPI_DIRECT_PORT_ENTRY entry;
  // The fill makes the checks on the reserved bytes mean something: they read 0 only if the call
  // wrote them.
  std::memset(&entry, 0xCC, sizeof(entry));
  ASSERT_EQ(dpi_->GetDirectPortEntry(dpi_, 0, &entry, &count), EFI_SUCCESS);
  EXPECT_EQ(entry.LocationType, 0x12u);
  EXPECT_EQ(entry.Bay, 1);
  EXPECT_EQ(entry.Slot, 2);
  EXPECT_EQ(entry.Reserved0[0], 0);
  EXPECT_EQ(entry.Reserved2[6], 0);
  ASSERT_NE(entry.DevicePath, nullptr);
  EXPECT_EQ(std::memcmp(entry.DevicePath, kRootPortPath.data(), kRootPortPath.size()), 0);

  // The driver may rewrite the HID of the first node in place; later calls see it.
  auto* root = reinterpret_cast<ACPI_HID_DEVICE_PATH*>(entry.DevicePath);
  root->HID = EISA_PNP_ID(0x0A08);
  DPI_DIRECT_PORT_ENTRY again;
  ASSERT_EQ(dpi_->GetDirectPortEntry(dpi_, 0, &again, &count), EFI_SUCCESS);
  // Both calls hand out the same buffer, which is why the HID written through the first pointer
  // shows up through the second.
  EXPECT_EQ(again.DevicePath, entry.DevicePath);
  EXPECT_EQ(reinterpret_cast<ACPI_HID_DEVICE_PATH*>(again.DevicePath)->HID, EISA_PNP_ID(0x0A08));

  // The entry variable still holds the first row's path, so the null check below shows that a row
  // without a port overwrites the field instead of skipping it.
  ASSERT_EQ(dpi_->GetDirectPortEntry(dpi_, 1, &entry, &count), EFI_SUCCESS);
  EXPECT_EQ(entry.DevicePath, nullptr);
  EXPECT_EQ(entry.LocationType, 0x16u);
  EXPECT_EQ(entry.Bay, DPI_NO_BAY_OR_SLOT);
}

TEST_F(PlatformDpiTest, SwitchEntriesCarryTheirFieldsAtTheirOffsets) {
  SetUpTables(true);
  UINT16 count = 0;
  DPI_SWITCH_PORT_ENTRY entry;
  std::memset(&entry, 0xCC, sizeof(entry));
  ASSERT_EQ(dpi_->GetSwitchPortEntry(dpi_, 0, &entry, &count), EFI_SUCCESS);
  EXPECT_EQ(count, 1);
  UINT8 bytes[sizeof(entry)];
  std::memcpy(bytes, &entry, sizeof(entry));
  // The 7 sits at byte 0 and the 3 at byte 12, followed by four single bytes at 13 to 16 and then
  // 2 and 5 at 17 and 18. The remaining bytes must be 0 despite the 0xCC fill.
  const UINT8 expected[24] = {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0x01, 0x40, 0x03, 0x02, 2, 5, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes, expected, sizeof(expected)), 0);
}

// The order of the functions matters: PciIoOf(0) is "a" and PciIoOf(1) is "b". The bus sequence
// refers to them by these names, and an entry with std::nullopt gets a null PciIo.
host::Scenario NvmeBoard() {
  host::Scenario scenario;
  scenario.functions.push_back(MakeFunction("a", 0, 0, 1, 0, 1));
  scenario.functions.push_back(MakeFunction("b", 0, 0, 2, 0, 2));
  scenario.dpiNvme.emplace();
  scenario.dpiNvme->portInfo = 2;
  host::BusSequence sequence;
  sequence.driveCount = 2;
  // A connector is its number, its type and its entries; an entry is bus, port name, valid flag
  // and slot. There are three entries but driveCount is 2, so the drive count cannot pass by being
  // the number of entries.
  sequence.connectors = {{1, 0, {{5, "a", 1, 3}, {6, std::nullopt, 0, 4}}}, {7, 1, {{9, "b", 1, 0}}}};
  scenario.dpiNvme->busSequence = sequence;
  return scenario;
}

class PlatformDpiNvmeTest : public LibraryTest {};

TEST_F(PlatformDpiNvmeTest, BusSequenceIsAPackedListInPlatformMemory) {
  SetUpPlatform(NvmeBoard());
  auto* nvme = Locate<DPI_NVME_PROTOCOL>(gDpiNvmeProtocolGuid);
  UINT8 driveCount = 0xEE;
  ACTIVE_NVME_LIST* list = nullptr;
  ASSERT_EQ(nvme->GetNvmeBusSequence(&driveCount, &list), EFI_SUCCESS);
  EXPECT_EQ(driveCount, 2);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->ConnectorCount, 2);
  EXPECT_EQ(list->DriveCount, 2);
  const ACTIVE_NVME_CONNECTOR* connectors = list->Connectors;
  EXPECT_EQ(connectors[0].ConnectorNum, 1);
  EXPECT_EQ(connectors[0].EntriesPerConnector, 2);
  EXPECT_EQ(connectors[0].ConnectorType, 0);
  EXPECT_EQ(connectors[1].ConnectorNum, 7);
  EXPECT_EQ(connectors[1].EntriesPerConnector, 1);
  EXPECT_EQ(connectors[1].ConnectorType, 1);
  // The entries of all connectors follow one another in one flat array. Connector 1 owns entries 0
  // and 1 and connector 7 owns entry 2, so a reader finds its place by adding up
  // EntriesPerConnector. DspSlotNums runs parallel to this array.
  const ACTIVE_NVME_ENTRY* entries = list->Entries;
  const UINT8 buses[] = {5, 6, 9};
  EFI_PCI_IO_PROTOCOL* const ports[] = {Platform().PciIoOf(0), nullptr, Platform().PciIoOf(1)};
  const UINT8 valid[] = {1, 0, 1};
  const UINT8 slots[] = {3, 4, 0};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(entries[i].Busnum, buses[i]) << i;
    EFI_PCI_IO_PROTOCOL* port = entries[i].PciIo;  // a packed field: read by value
    EXPECT_EQ(port, ports[i]) << i;
    EXPECT_EQ(entries[i].ValidEntry, valid[i]) << i;
    EXPECT_EQ(list->DspSlotNums[i], slots[i]) << i;
  }
  // Not pool: the driver must not free it.
  EXPECT_EQ(Platform().GetPool().Holding(list, sizeof(*list)), nullptr);

  VOID* info = nullptr;
  ASSERT_EQ(nvme->GetDpiPortInfo(0, &info), EFI_SUCCESS);
  EXPECT_EQ(*static_cast<UINT8*>(info), 2);
}

TEST_F(PlatformDpiNvmeTest, MissingPiecesFail) {
  host::Scenario scenario = NvmeBoard();
  // The dpiNvme member itself stays set, so the protocol can still be located and each service has
  // to report its own missing piece.
  scenario.dpiNvme->portInfo.reset();
  scenario.dpiNvme->busSequence.reset();
  SetUpPlatform(scenario);
  auto* nvme = Locate<DPI_NVME_PROTOCOL>(gDpiNvmeProtocolGuid);
  UINT8 driveCount = 0xEE;
  ACTIVE_NVME_LIST* list = nullptr;
  EXPECT_EQ(nvme->GetNvmeBusSequence(&driveCount, &list), EFI_NOT_FOUND);
  EXPECT_EQ(driveCount, 0);
  EXPECT_EQ(list, nullptr);
  VOID* info = nullptr;
  EXPECT_EQ(nvme->GetDpiPortInfo(0, &info), EFI_NOT_FOUND);
  EXPECT_EQ(info, nullptr);
}

// The buses and valid flags are those expected after the call, in array order.
struct SwizzleCase {
  host::Swizzle swizzle;
  EFI_STATUS status;
  std::vector<UINT8> buses;
  std::vector<UINT8> valid;
};

TEST_F(PlatformDpiNvmeTest, SwizzleRewritesTheEntriesInPlace) {
  const SwizzleCase cases[] = {
      {host::Swizzle::Identity, EFI_SUCCESS, {5, 6, 9}, {1, 1, 1}},
      {host::Swizzle::Reverse, EFI_SUCCESS, {9, 6, 5}, {1, 1, 1}},
      {host::Swizzle::InvalidateFirst, EFI_SUCCESS, {5, 6, 9}, {0, 1, 1}},
      {host::Swizzle::Fail, EFI_DEVICE_ERROR, {5, 6, 9}, {1, 1, 1}},
  };
  for (const SwizzleCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.swizzle));
    host::Scenario scenario = NvmeBoard();
    scenario.dpiNvme->swizzle = c.swizzle;
    scenario.dpiNvme->swizzleFailStatus = EFI_DEVICE_ERROR;
    // Each case gets its own board, and the destructor puts the previously active platform back
    // before the next one starts.
    ActivePlatform platform(scenario);
    VOID* interface = nullptr;
    ASSERT_EQ(platform->BootServices()->LocateProtocol(&gDpiNvmeProtocolGuid, nullptr, &interface), EFI_SUCCESS);
    auto* nvme = static_cast<DPI_NVME_PROTOCOL*>(interface);
    EFI_PCI_IO_PROTOCOL* a = platform->PciIoOf(0);
    // Only bus 5 carries a port. After Reverse the buses read 9, 6, 5, and the port has to be
    // found in the last entry, which shows that whole entries move and not just bus numbers.
    ACTIVE_NVME_ENTRY entries[3] = {{5, a, 1}, {6, nullptr, 1}, {9, nullptr, 1}};
    EXPECT_EQ(nvme->SwizzleNvmeEntries(3, entries), c.status);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(entries[i].Busnum, c.buses[i]) << i;
      EXPECT_EQ(entries[i].ValidEntry, c.valid[i]) << i;
      // EXPECT_EQ takes its arguments by reference, which a packed field does not allow, hence the
      // copy.
      EFI_PCI_IO_PROTOCOL* port = entries[i].PciIo;
      EXPECT_EQ(port, entries[i].Busnum == 5 ? a : nullptr) << i;
    }
  }
}

TEST_F(PlatformDpiNvmeTest, FeatureFlagsAndSettingsAnswerFromTheScenario) {
  host::Scenario scenario;
  scenario.dsf.emplace();
  scenario.dsf->features = {54};
  scenario.settings.emplace();
  (*scenario.settings)[u"ESISSDSettingCust1"] = {0x45, 0x00, 0x6E, 0x00, 0x00, 0x00};
  SetUpPlatform(scenario);

  auto* dsf = Locate<DSF_PROTOCOL>(gDsfProtocolGuid);
  EXPECT_EQ(dsf->IsFeatureSet(54), TRUE);
  EXPECT_EQ(dsf->IsFeatureSet(55), FALSE);
  // The low 32 bits of this number are again 54, so a feature number cut to 32 bits would wrongly
  // answer TRUE.
  EXPECT_EQ(dsf->IsFeatureSet(54 + (1ULL << 32)), FALSE);

  auto* settings = Locate<PLATFORM_SETTING_PROTOCOL>(gPlatformSettingProtocolGuid);
  // The names are arrays and not literals because the service takes a pointer to non-const
  // characters.
  char16_t known[] = u"ESISSDSettingCust1";
  char16_t unknown[] = u"ESISSDSettingCust2";
  // A known name under another namespace GUID must not be found, so the lookup has to depend on
  // both.
  EFI_GUID otherNamespace = gPlatformSettingProtocolGuid;
  UINT16 size = 0;
  VOID* value = nullptr;
  ASSERT_EQ(settings->GetSettingValue(settings, &gPlatformSettingNamespaceGuid, host::AsChar16(known), &size, &value), EFI_SUCCESS);
  ASSERT_EQ(size, 6);
  const UINT8 expected[] = {0x45, 0x00, 0x6E, 0x00, 0x00, 0x00};
  EXPECT_EQ(std::memcmp(value, expected, sizeof(expected)), 0);
  // Unlike the bus sequence list, the value is a pool buffer that the caller owns and frees.
  EXPECT_EQ(gBS->FreePool(value), EFI_SUCCESS);
  EXPECT_EQ(settings->GetSettingValue(settings, &gPlatformSettingNamespaceGuid, host::AsChar16(unknown), &size, &value),
            EFI_NOT_FOUND);
  EXPECT_EQ(settings->GetSettingValue(settings, &otherNamespace, host::AsChar16(known), &size, &value), EFI_NOT_FOUND);
  EXPECT_TRUE(Trace().errors.empty());
}

}  // namespace
}  // namespace test
