// Configuration-space bytes as the scenario loader reads them: the hex lines
// of an lspci dump, and the standard capability list.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "HostScenario.h"

namespace host {

using ConfigSpace = std::array<uint8_t, kConfigSpaceSize>;

// Reads the hex lines of an lspci -x / -xxx / -xxxx dump ("00: 86 80 ...")
// into config; rows the dump lacks keep what config held. Every other line
// (lspci's own decoding, the function's header line) is passed over. Returns
// nullopt, or what is wrong ("line 7: offset 30 appears twice"). dumpedBytes,
// when given, receives the end of the highest row read.
std::optional<std::string> ParseConfigDump(std::string_view text, ConfigSpace& config, size_t* dumpedBytes = nullptr);

// The offset of the first capability with that ID in the standard list
// (0x40..0xFF); extended capabilities are never searched.
std::optional<uint32_t> FindStandardCapability(const ConfigSpace& config, uint8_t id);

}  // namespace host
