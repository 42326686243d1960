// Decoding for people: the OEM storage-mapping IPMI messages and the SMBIOS
// Type 9 style slot records, as text lines.
#pragma once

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

// One slot record of the trace, in the lines `dmidecode -t 9` prints for a
// System Slot record (designation aside), plus the bay.
std::vector<std::string> DescribeSlotRecord(const nlohmann::json& record);

// SMBIOS names of the record's codes.
std::string SlotTypeName(unsigned code);
std::string SlotWidthName(unsigned code);
std::string SlotUsageName(unsigned code);
std::string SlotLengthName(unsigned code);

}  // namespace sim
