// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The check of a device path from the platform before any device-path library
// code walks it: every node at least its header and the structure its text
// form reads, strings terminated inside their node, an end node of four bytes
// within the bound. A path that fails is measured 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DevicePathBytes.h"

#include "../../Feature/OskanSetBayAndSlotDxe/OskanSetBayAndSlotDxe.h"

namespace {

using namespace test::path;

struct CheckCase {
  const char* label;
  PathBytes path;
  UINTN size;  // 0: malformed
};

// Bytes of an ASCII string with its terminator.
PathBytes Ascii(const std::string& text) {
  PathBytes bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

std::vector<CheckCase> Cases() {
  const UINT32 pciRoot = EISA_PNP_ID(0x0A03);
  const PathBytes hidUidCid = {0xD0, 0x41, 0x03, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0};
  const PathBytes nvmeNamespace = {1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  const PathBytes usbIds = {0, 0, 0x86, 0x80, 0x01, 0x00};  // interface, vendor, product
  const UINTN bound = NVME_MAX_DEVICE_PATH_SIZE;
  return {
      {"end node only", End(), 4},
      {"root bridge and port", Join({Acpi(pciRoot, 0), Pci(0x1C, 0), End()}), 22},
      {"two instances", Join({Pci(1, 0), EndInstance(), Pci(2, 0), End()}), 20},
      {"a kind no text form reads, header only", Join({Node(MEDIA_DEVICE_PATH, 0x7F, {}), End()}), 8},
      {"NVMe namespace node whole", Join({Pci(1, 0), Node(MESSAGING_DEVICE_PATH, MSG_NVME_NAMESPACE_DP, nvmeNamespace), End()}),
       26},
      // Headers that cannot be walked.
      {"zero-length node", Join({Pci(1, 0), Node(1, 1, {0, 0}, 0), End()}), 0},
      {"node shorter than its header", Join({Node(1, 1, {0, 0}, 3), End()}), 0},
      {"node running past the bound", Join({Pci(1, 0), Node(1, 1, {}, 0xFFFF)}), 0},
      // Nodes shorter than what their text form reads.
      {"ACPI node without its UID", Join({Node(ACPI_DEVICE_PATH, ACPI_DP, {0xD0, 0x41, 0x03, 0x0A}), End()}), 0},
      {"six-byte ACPI node", Join({Node(ACPI_DEVICE_PATH, ACPI_DP, {0xD0, 0x41}), End()}), 0},
      {"PCI node without its device", Join({Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, {0}), End()}), 0},
      {"short NVMe namespace node", Join({Node(MESSAGING_DEVICE_PATH, MSG_NVME_NAMESPACE_DP, {0xAB, 0x01}), End()}), 0},
      {"short vendor node", Join({Node(MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, {}), End()}), 0},
      {"short hard drive node", Join({Node(MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP, {}), End()}), 0},
      // A USB WWID node's serial number is read as a string: a node without
      // a whole character of it would be read past.
      {"USB WWID node without a serial number", Join({Node(MESSAGING_DEVICE_PATH, MSG_USB_WWID_DP, usbIds), End()}), 0},
      {"USB WWID node with half a character",
       Join({Node(MESSAGING_DEVICE_PATH, MSG_USB_WWID_DP, Join({usbIds, {'a'}})), End()}), 0},
      {"USB WWID node with a serial number", Join({Node(MESSAGING_DEVICE_PATH, MSG_USB_WWID_DP, Join({usbIds, {'a', 0}})), End()}),
       4 + 6 + 2 + 4},
      // Strings that must end inside their node.
      {"expanded ACPI node with its three strings",
       Join({Node(ACPI_DEVICE_PATH, ACPI_EXTENDED_DP, Join({hidUidCid, Ascii("PNP0A08"), Ascii("1"), Ascii("")})), End()}),
       4 + 12 + 8 + 2 + 1 + 4},
      {"expanded ACPI node with two strings",
       Join({Node(ACPI_DEVICE_PATH, ACPI_EXTENDED_DP, Join({hidUidCid, Ascii("PNP0A08"), Ascii("1")})), End()}), 0},
      {"file path ending in its terminator", Join({Node(MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, {'a', 0, 0, 0}), End()}), 12},
      {"file path without a terminator", Join({Node(MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, {'a', 0, 'b', 0}), End()}), 0},
      // Its name is whole characters: the last two bytes of an odd length
      // are half of one character and half of the next.
      {"file path of odd length", Join({Node(MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, {'a', 0, 0}), End()}), 0},
      {"file path of odd length ending early", Join({Node(MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, {'a', 0, 0, 0, 'b', 0, 0}), End()}),
       0},
      {"file path ending early", Join({Node(MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, {'a', 0, 0, 0, 'b', 0, 0, 0}), End()}), 16},
      {"iSCSI node without a target name", Join({Node(MESSAGING_DEVICE_PATH, MSG_ISCSI_DP, PathBytes(14, 1)), End()}), 0},
      {"BBS node with its description", Join({Node(BBS_DEVICE_PATH, BBS_BBS_DP, Join({{1, 0, 0, 0}, Ascii("Boot")})), End()}),
       4 + 4 + 5 + 4},
      {"BBS node without a terminator", Join({Node(BBS_DEVICE_PATH, BBS_BBS_DP, {1, 0, 0, 0, 'B', 'o'}), End()}), 0},
      // The end node and the bound.
      {"end node with data", Join({Pci(1, 0), Node(END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {0, 0})}), 0},
      {"end exactly at the bound", Filler(bound - 4, End()), bound},
      {"end just past the bound", Filler(bound, End()), 0},
      {"no end node at all", Filler(bound + 64, {}), 0},
  };
}

TEST(DevicePathCheck, MeasuresWellFormedPathsAndRefusesTheRest) {
  EXPECT_EQ(GetPlatformDevicePathSize(nullptr), 0u);
  for (const CheckCase& c : Cases()) {
    EXPECT_EQ(GetPlatformDevicePathSize(AsPath(c.path)), c.size) << c.label;
  }
}

// A path the check accepts is one MdePkg's helpers agree on.
TEST(DevicePathCheck, AcceptedPathsHaveTheSizeTheLibraryGives) {
  for (const CheckCase& c : Cases()) {
    if (c.size != 0) {
      EXPECT_EQ(GetDevicePathSize(AsPath(c.path)), c.size) << c.label;
    }
  }
}

}  // namespace
