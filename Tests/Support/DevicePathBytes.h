// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Device paths written byte by byte, for tests of the code that reads them:
// nodes of any type and length, the common ones by their fields, and paths
// joined from them.
#pragma once

#include <initializer_list>
#include <vector>

#include "HostUefi.h"

namespace test::path {

using PathBytes = std::vector<UINT8>;

// A node with its header's length given, whatever the data is.
inline PathBytes Node(UINT8 type, UINT8 subType, const PathBytes& data, UINTN length) {
  PathBytes result = {type, subType, static_cast<UINT8>(length & 0xFF), static_cast<UINT8>(length >> 8)};
  result.insert(result.end(), data.begin(), data.end());
  return result;
}

inline PathBytes Node(UINT8 type, UINT8 subType, const PathBytes& data) {
  return Node(type, subType, data, 4 + data.size());
}

inline PathBytes Acpi(UINT32 hid, UINT32 uid) {
  PathBytes data;
  for (UINT32 value : {hid, uid}) {
    for (int shift = 0; shift < 32; shift += 8) {
      data.push_back(static_cast<UINT8>(value >> shift));
    }
  }
  return Node(ACPI_DEVICE_PATH, ACPI_DP, data);
}

inline PathBytes Pci(UINT8 device, UINT8 function) { return Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, {function, device}); }

inline PathBytes EndInstance() { return Node(END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, {}); }

inline PathBytes End() { return Node(END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {}); }

inline PathBytes Join(std::initializer_list<PathBytes> parts) {
  PathBytes result;
  for (const PathBytes& part : parts) {
    result.insert(result.end(), part.begin(), part.end());
  }
  return result;
}

// A run of 4-byte hardware nodes (a sub-type no text form reads) filling
// size bytes, then tail.
inline PathBytes Filler(UINTN size, const PathBytes& tail) {
  PathBytes result;
  while (result.size() < size) {
    PathBytes piece = Node(HARDWARE_DEVICE_PATH, 0x7F, {});
    result.insert(result.end(), piece.begin(), piece.end());
  }
  result.insert(result.end(), tail.begin(), tail.end());
  return result;
}

inline const EFI_DEVICE_PATH_PROTOCOL* AsPath(const PathBytes& path) {
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(path.data());
}

}  // namespace test::path
