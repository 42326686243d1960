// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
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

// How much of a function a dump must hold.
enum class DumpExtent {
  // Any rows, in ascending order: a scenario's configDump may leave rows out
  // (they read 0).
  Rows,
  // lspci's whole dump of one function: every row from 00 on, 64, 128
  // (CardBus), 256 or 4096 bytes.
  Whole,
};

// Reads the hex lines of an lspci -x / -xxx / -xxxx dump ("00: 86 80 ...")
// into config; rows the dump lacks keep what config held. A hex line is one
// whose first field is a hex offset and a colon; it must be a whole row: a
// 16-byte aligned offset inside the 4 KiB space, above the row before it,
// and 16 two-digit hex bytes. Every other line (lspci's own decoding, the
// function's header line) is passed over. Returns nullopt, or what is wrong
// and on which line ("line 7: row 30 appears twice (first on line 5)").
// dumpedBytes, when given, receives the end of the highest row read.
std::optional<std::string> ParseConfigDump(std::string_view text, ConfigSpace& config, size_t* dumpedBytes = nullptr,
                                           DumpExtent extent = DumpExtent::Rows);

// The offset of the first capability with that ID in the standard list
// (0x40..0xFF); extended capabilities are never searched.
std::optional<uint32_t> FindStandardCapability(const ConfigSpace& config, uint8_t id);

}  // namespace host
