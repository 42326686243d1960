// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Configuration-space bytes as the scenario loader reads them: the hex lines
// of an lspci dump, and the standard capability list.
#include "ConfigDump.h"

#include "HostUefi.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <vector>

namespace host {

namespace {

constexpr size_t kRowBytes = 16;
// lspci writes an offset with two or three hex digits; a fourth still reads
// as an offset, so that a row past the 4 KiB space is named and refused.
constexpr size_t kMaxOffsetDigits = 4;
// What lspci dumps of a function: -x, a CardBus bridge's header, -xxx, -xxxx.
constexpr size_t kWholeDumpSizes[] = {64, 128, 256, kConfigSpaceSize};

bool IsHex(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool IsSpace(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// A row's offset as lspci writes it.
std::string RowName(size_t offset) {
  char text[8];
  std::snprintf(text, sizeof(text), offset < 0x100 ? "%02zx" : "%03zx", offset);
  return text;
}

// In a whole dump, the first row below its end that it lacks, named with
// the lines around the gap.
std::optional<std::string> MissingRow(const std::vector<size_t>& lineOfRow, size_t end) {
  for (size_t row = 0; row < end / kRowBytes; row++) {
    if (lineOfRow[row] != 0) {
      continue;
    }
    size_t next = row + 1;
    while (lineOfRow[next] == 0) {
      next++;
    }
    std::string where = "line " + std::to_string(lineOfRow[next]) + ": ";
    if (row == 0) {
      return where + "the dump starts at row " + RowName(next * kRowBytes) + "; row 00 is missing";
    }
    return where + "row " + RowName(next * kRowBytes) + " follows row " + RowName((row - 1) * kRowBytes) + " (line " +
           std::to_string(lineOfRow[row - 1]) + "); row " + RowName(row * kRowBytes) + " is missing";
  }
  return std::nullopt;
}

uint32_t CapabilityPointerOffset(const ConfigSpace& config) {
  return (config[PCI_HEADER_TYPE_OFFSET] & HEADER_LAYOUT_CODE) == HEADER_TYPE_CARDBUS_BRIDGE
             ? EFI_PCI_CARDBUS_BRIDGE_CAPABILITY_PTR
             : PCI_CAPBILITY_POINTER_OFFSET;
}

}  // namespace

std::optional<std::string> ParseConfigDump(std::string_view text, ConfigSpace& config, size_t* dumpedBytes,
                                           DumpExtent extent) {
  std::istringstream lines{std::string(text)};
  std::string line;
  std::vector<size_t> lineOfRow(kConfigSpaceSize / kRowBytes, 0);
  std::optional<size_t> lastRow;
  size_t lastLine = 0;
  size_t lineNumber = 0;
  while (std::getline(lines, line)) {
    lineNumber++;
    size_t start = line.find_first_not_of(" \t");
    size_t colon = line.find(':', start == std::string::npos ? line.size() : start);
    if (start == std::string::npos || colon == std::string::npos || colon == start ||
        colon - start > kMaxOffsetDigits) {
      continue;
    }
    std::string offsetText = line.substr(start, colon - start);
    // A header line ("00:1f.0 ISA bridge") has no blank after its colon.
    if (!std::all_of(offsetText.begin(), offsetText.end(), IsHex) || (colon + 1 < line.size() && !IsSpace(line[colon + 1]))) {
      continue;
    }
    // From here on the line is a row of the dump and must be a whole one.
    std::string where = "line " + std::to_string(lineNumber) + ": ";
    size_t offset = std::stoul(offsetText, nullptr, 16);
    if (offset % kRowBytes != 0) {
      return where + "offset " + offsetText + " does not start a 16-byte row";
    }
    if (offset >= kConfigSpaceSize) {
      return where + "row " + offsetText + " lies outside the 4 KiB configuration space";
    }
    std::istringstream rest(line.substr(colon + 1));
    std::vector<uint8_t> bytes;
    for (std::string token; rest >> token;) {
      if (token.size() != 2 || !IsHex(token[0]) || !IsHex(token[1])) {
        return where + "row " + offsetText + ": \"" + token + "\" is not a two-digit hex byte";
      }
      bytes.push_back(static_cast<uint8_t>(std::stoul(token, nullptr, 16)));
    }
    if (bytes.size() != kRowBytes) {
      return where + "row " + offsetText + " has " + std::to_string(bytes.size()) + " bytes; a row has 16";
    }
    size_t& firstLine = lineOfRow[offset / kRowBytes];
    if (firstLine != 0) {
      return where + "row " + offsetText + " appears twice (first on line " + std::to_string(firstLine) + ")";
    }
    if (lastRow && offset < *lastRow) {
      return where + "row " + offsetText + " comes after row " + RowName(*lastRow) + " (line " +
             std::to_string(lastLine) + "); rows go up from 00";
    }
    firstLine = lineNumber;
    lastRow = offset;
    lastLine = lineNumber;
    std::copy(bytes.begin(), bytes.end(), config.begin() + offset);
  }
  if (!lastRow) {
    return "no hex dump lines such as \"00: 86 80 ...\"";
  }
  size_t end = *lastRow + kRowBytes;
  if (extent == DumpExtent::Whole) {
    if (auto gap = MissingRow(lineOfRow, end)) {
      return *gap;
    }
  }
  if (extent == DumpExtent::Whole && std::find(std::begin(kWholeDumpSizes), std::end(kWholeDumpSizes), end) ==
                                         std::end(kWholeDumpSizes)) {
    return "line " + std::to_string(lastLine) + ": the dump ends after row " + RowName(*lastRow) + ", " +
           std::to_string(end) + " bytes; lspci dumps 64, 128 (CardBus), 256 or 4096 bytes of a function";
  }
  if (dumpedBytes) {
    *dumpedBytes = end;
  }
  return std::nullopt;
}

std::optional<uint32_t> FindStandardCapability(const ConfigSpace& config, uint8_t id) {
  uint32_t pointer = config[CapabilityPointerOffset(config)] & PCI_CAPABILITY_POINTER_MASK;
  for (int steps = 0; steps < PCI_MAX_CAPABILITY_LIST_ENTRIES && pointer >= PCI_CAPABILITY_LIST_FIRST; steps++) {
    if (config[pointer] == id) {
      return pointer;
    }
    pointer = config[pointer + 1] & PCI_CAPABILITY_POINTER_MASK;
  }
  return std::nullopt;
}

}  // namespace host
