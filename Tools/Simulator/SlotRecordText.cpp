// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The SMBIOS names of a System Slots structure's codes, in the words
// dmidecode 3.4 prints them.
#include <cstdio>
#include <utility>

#include "Decode.h"

namespace sim {

namespace {

// Plain codes only: SlotTypeName works out the lane-specific ones from these names, so each base
// code it uses needs an entry here.
const std::pair<unsigned, const char*> kSlotTypes[] = {
    {0x01, "Other"},
    {0x02, "Unknown"},
    {0x06, "PCI"},
    {0x12, "PCI-X"},
    {0x1F, "PCI Express 2 SFF-8639 (U.2)"},
    {0x20, "PCI Express 3 SFF-8639 (U.2)"},
    {0x24, "PCI Express 4 SFF-8639 (U.2)"},
    {0x25, "PCI Express 5 SFF-8639 (U.2)"},
    {0xA5, "PCI Express"},
    {0xAB, "PCI Express 2"},
    {0xB1, "PCI Express 3"},
    {0xB8, "PCI Express 4"},
    {0xBE, "PCI Express 5"},
    {0xC4, "PCI Express 6+"},
    {0xC5, "EDSFF E1"},
    {0xC6, "EDSFF E3"},
};

// Data bus widths 0x08..0x0E are lanes.
const char* const kLaneWidths[] = {"x1", "x2", "x4", "x8", "x12", "x16", "x32"};
// Position 0 stands for code 0x03, and FromList subtracts that first code. Inserting an entry
// would shift the name of each later code.
const char* const kBitWidths[] = {"8 bit", "16 bit", "32 bit", "64 bit", "128 bit"};  // 0x03..0x07
const char* const kUsages[] = {"Other", "Unknown", "Available", "In Use", "Unavailable"};  // 0x01..0x05
const char* const kLengths[] = {"Other", "Unknown", "Short", "Long", "2.5\" drive form factor",
                                "3.5\" drive form factor"};  // 0x01..0x06
// Indexed by bit number, not by code: entry 0 belongs to bit 0. The loops in
// SlotCharacteristicLines read eight entries from each of the two lists.
const char* const kCharacteristics1[] = {"Unknown",
                                         "5.0 V is provided",
                                         "3.3 V is provided",
                                         "Opening is shared",
                                         "PC Card-16 is supported",
                                         "Cardbus is supported",
                                         "Zoom-Video is supported",
                                         "Modem ring resume is supported"};
const char* const kCharacteristics2[] = {"PME signal is supported",
                                         "Hot-plug devices are supported",
                                         "SMBus signal is supported",
                                         "PCIe slot bifurcation is supported",
                                         "Async/surprise removal is supported",
                                         "Flexbus slot, CXL 1.0 capable",
                                         "Flexbus slot, CXL 2.0 capable",
                                         "Flexbus slot, CXL 3.0 capable"};

// The buffer holds the text with up to five hex digits; snprintf cuts anything longer.
std::string UnknownCode(unsigned code) {
  char text[24];
  std::snprintf(text, sizeof(text), "unassigned code 0x%02X", code);
  return text;
}

// N comes from the array itself, so the range check follows the list's length. Testing code >=
// first before subtracting keeps the unsigned difference from wrapping: code 0 with first 1 gives
// the unassigned text.
template <size_t N>
std::string FromList(const char* const (&names)[N], unsigned code, unsigned first) {
  return code >= first && code - first < N ? names[code - first] : UnknownCode(code);
}

}  // namespace

std::string SlotTypeName(unsigned code) {
  // The lane-specific PCI Express codes follow each generation's plain code.
  const unsigned generations[] = {0xA5, 0xAB, 0xB1, 0xB8, 0xBE};
  for (unsigned base : generations) {
    // The five codes after a base are lane variants. The base itself fails code > base, which also
    // ends the recursion below.
    if (code > base && code <= base + 5) {
      // Offsets 0 to 3 are x1 to x8, but offset 4 is x16, so it skips the x12 entry at index 4.
      // Code 0xB4 is 0xB1 + 3, offset 2, giving "PCI Express 3 x4"; 0xB6 has offset 4 and gives
      // "PCI Express 3 x16".
      return SlotTypeName(base) + " " + kLaneWidths[(code - base - 1) == 4 ? 5 : code - base - 1];
    }
  }
  for (const auto& [value, name] : kSlotTypes) {
    if (value == code) {
      return name;
    }
  }
  return UnknownCode(code);
}

std::string SlotWidthName(unsigned code) {
  if (code == 0x01) {
    return "Other";
  }
  if (code == 0x02) {
    return "Unknown";
  }
  // Code 0x0D is index 5 of the lane list, "x16"; 0x05 is index 2 of the bit list, "32 bit". Code
  // 0 and codes above 0x0E come out as unassigned.
  return code >= 0x08 ? FromList(kLaneWidths, code, 0x08) : FromList(kBitWidths, code, 0x03);
}

std::string SlotUsageName(unsigned code) { return FromList(kUsages, code, 0x01); }

std::string SlotLengthName(unsigned code) { return FromList(kLengths, code, 0x01); }

// Lines come in bit order, those of c1 before those of c2. With c1 = 0x04 and c2 = 0x02 the result
// is the 3.3 V line, then the hot-plug line; two zero bytes give an empty list.
std::vector<std::string> SlotCharacteristicLines(unsigned c1, unsigned c2) {
  std::vector<std::string> lines;
  for (unsigned bit = 0; bit < 8; bit++) {
    if ((c1 >> bit & 1) != 0) {
      lines.push_back(kCharacteristics1[bit]);
    }
  }
  for (unsigned bit = 0; bit < 8; bit++) {
    if ((c2 >> bit & 1) != 0) {
      lines.push_back(kCharacteristics2[bit]);
    }
  }
  return lines;
}

}  // namespace sim
