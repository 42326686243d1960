// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Decoding for people: the OEM storage-mapping IPMI messages and the names of
// the SMBIOS System Slots codes, as text lines.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "HostScenario.h"

namespace sim {

// Bytes from the trace's byte-string form ("0a 10 ff").
host::Bytes ParseHexText(const std::string& text);

// What one exchange says: the sub-command and its elements, and for Get
// System Storage Mapping the bay and slot the answer carries.
std::vector<std::string> DecodeIpmi(uint8_t netFn, uint8_t command, const host::Bytes& request,
                                    const host::Bytes& response);

// What a Get System Storage Mapping (0x37) exchange asked and was told: the
// bus, and the bay and slot of the answer (response bytes 7 and 8), or
// nothing for any other message or a response too short to carry them.
struct StorageMappingAnswer {
  uint8_t bus = 0;
  uint8_t bay = 0;
  uint8_t slot = 0;
};
std::optional<StorageMappingAnswer> AnswerOf(uint8_t netFn, uint8_t command, const host::Bytes& request,
                                             const host::Bytes& response);

// SMBIOS names of a System Slots structure's codes, as dmidecode 3.4 prints them.
std::string SlotTypeName(unsigned code);
std::string SlotWidthName(unsigned code);
std::string SlotUsageName(unsigned code);
std::string SlotLengthName(unsigned code);
// The names of the characteristic bits set, Slot Characteristics 1 first.
std::vector<std::string> SlotCharacteristicLines(unsigned c1, unsigned c2);

}  // namespace sim
