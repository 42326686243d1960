// Configuration-space bytes as the scenario loader reads them: the hex lines
// of an lspci dump, and the standard capability list.
#include "ConfigDump.h"

#include "HostUefi.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

namespace host {

namespace {

constexpr size_t kRowBytes = 16;
// An lspci offset is at most three hex digits ("ff0").
constexpr size_t kMaxOffsetDigits = 3;

bool IsHex(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

uint32_t CapabilityPointerOffset(const ConfigSpace& config) {
  return (config[PCI_HEADER_TYPE_OFFSET] & HEADER_LAYOUT_CODE) == HEADER_TYPE_CARDBUS_BRIDGE
             ? EFI_PCI_CARDBUS_BRIDGE_CAPABILITY_PTR
             : PCI_CAPBILITY_POINTER_OFFSET;
}

}  // namespace

std::optional<std::string> ParseConfigDump(std::string_view text, ConfigSpace& config, size_t* dumpedBytes) {
  std::istringstream lines{std::string(text)};
  std::string line;
  std::vector<bool> seen(kConfigSpaceSize / kRowBytes, false);
  size_t lineNumber = 0;
  size_t end = 0;
  bool any = false;
  while (std::getline(lines, line)) {
    lineNumber++;
    size_t colon = line.find(':');
    size_t start = line.find_first_not_of(" \t");
    if (colon == std::string::npos || start >= colon || colon - start > kMaxOffsetDigits) {
      continue;
    }
    std::string offsetText = line.substr(start, colon - start);
    if (!std::all_of(offsetText.begin(), offsetText.end(), IsHex)) {
      continue;
    }
    std::istringstream rest(line.substr(colon + 1));
    std::vector<uint8_t> bytes;
    std::string token;
    bool hexLine = !line.substr(colon + 1).empty() && std::isspace(static_cast<unsigned char>(line[colon + 1]));
    while (hexLine && rest >> token) {
      hexLine = token.size() == 2 && IsHex(token[0]) && IsHex(token[1]);
      bytes.push_back(static_cast<uint8_t>(std::stoul(hexLine ? token : "0", nullptr, 16)));
    }
    if (!hexLine || bytes.empty() || bytes.size() > kRowBytes) {
      continue;
    }
    uint32_t offset = static_cast<uint32_t>(std::stoul(offsetText, nullptr, 16));
    std::string where = "line " + std::to_string(lineNumber) + ": ";
    if (offset % kRowBytes != 0 || offset + bytes.size() > kConfigSpaceSize) {
      return where + "offset " + offsetText + " is not a 16-byte row of the 4 KiB configuration space";
    }
    if (seen[offset / kRowBytes]) {
      return where + "offset " + offsetText + " appears twice";
    }
    seen[offset / kRowBytes] = true;
    any = true;
    std::copy(bytes.begin(), bytes.end(), config.begin() + offset);
    end = std::max(end, offset + bytes.size());
  }
  if (!any) {
    return "no hex dump lines such as \"00: 86 80 ...\"";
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
