// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// GetPcieSsdSlotInfoList with no place for the list: a caller that passes
// NULL gets EFI_INVALID_PARAMETER before the service does any work. The
// scenario runner always passes a list pointer, so the image is loaded and
// its protocol located here as another driver would.
#include <gtest/gtest.h>

#include "HostRun.h"
#include "LibraryTest.h"

namespace {

class SlotInfoListNull : public test::LibraryTest {};

TEST_F(SlotInfoListNull, NullListIsRefusedBeforeAnyWork) {
  SetUpPlatform(R"({
    "pci": { "hostBridges": [ { "name": "pci1", "bus": 128, "uid": 1 } ],
             "functions": [ { "name": "rp", "location": "0000:80:01.0", "type": "rootPort",
                              "secondaryBus": 129, "hotPlug": true } ] },
    "dpiNvme": { "portInfo": 0 }
  })");
  ASSERT_EQ(Platform().LoadImage(host::DefaultImagePath()), EFI_SUCCESS);

  void* interface = nullptr;
  ASSERT_EQ(Platform().LocateProtocol(&gOskanSetBayAndSlotProtocolGuid, nullptr, &interface), EFI_SUCCESS);
  auto* protocol = static_cast<OSKAN_SET_BAY_AND_SLOT_PROTOCOL*>(interface);

  const host::Counters before = Trace().counters;
  const size_t logBefore = Trace().log.size();
  const uint64_t poolBefore = Platform().GetPool().OutstandingBytes();
  EXPECT_EQ(protocol->GetPcieSsdSlotInfoList(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Trace().counters.configReads, before.configReads);
  EXPECT_EQ(Trace().counters.ioReads, before.ioReads);
  EXPECT_EQ(Trace().log.size(), logBefore);
  EXPECT_EQ(Platform().GetPool().OutstandingBytes(), poolBefore);

  // The same image still hands out a list to a caller with a place for it.
  PCIE_SSD_SLOT_INFO* list = nullptr;
  EXPECT_EQ(protocol->GetPcieSsdSlotInfoList(&list), EFI_SUCCESS);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->BusNum, 129);
  EXPECT_EQ(list->Next, nullptr);
  EXPECT_EQ(Platform().GetPool().OutstandingBytes(), poolBefore + sizeof(PCIE_SSD_SLOT_INFO));
  EXPECT_EQ(Platform().FreePool(list), EFI_SUCCESS);
  EXPECT_EQ(Platform().GetPool().OutstandingBytes(), poolBefore);
}

}  // namespace
