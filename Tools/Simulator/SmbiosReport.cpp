// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The report's slot records: the System Slots structures the reference
// producer adds for them, as dmidecode prints them.
#include "Decode.h"
#include "SlotStructure.h"
#include "SmbiosDump.h"

namespace sim {

namespace {

// Rebuilds a record from the trace's JSON. Hex text longer than the record is cut to its size, so
// the copy can't overrun.
host::SlotRecord RecordOf(const nlohmann::json& record) {
  host::SlotRecord slot;
  host::Bytes bytes = ParseHexText(record.value("hex", std::string()));
  std::copy_n(bytes.begin(), std::min(bytes.size(), slot.bytes.size()), slot.bytes.begin());
  return slot;
}

// The space goes in front of every byte but the first, so 0x0A 0xFF gives "0a ff" with no trailing
// space.
std::string HexText(const host::Bytes& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : bytes) {
    text += std::string(text.empty() ? "" : " ") + digits[byte >> 4] + digits[byte & 0xF];
  }
  return text;
}

void WriteHex(std::ostream& out, const char* name, const host::Bytes& bytes) {
  std::string text = HexText(bytes);
  out << "\t" << name << ":\n";
  // A byte takes three characters with its space, so 48 are 16 bytes, and printing 47 drops the
  // space at the line's end. Twenty bytes make 59 characters: a full line, then four bytes.
  for (size_t at = 0; at < text.size(); at += 48) {
    out << "\t\t" << text.substr(at, 47) << "\n";
  }
}

}  // namespace

void WriteSlotStructures(std::ostream& out, const std::vector<ReportedSlotRecord>& records,
                         const ReportOptions& options) {
  SmbiosVersion version;
  ParseSmbiosVersion(options.smbiosVersion, version);
  std::vector<host::SlotRecord> slots;
  for (const auto& record : records) {
    slots.push_back(RecordOf(*record.record));
  }
  std::vector<DecodedStructure> decoded;
  // No records means no dmidecode run, and nothing is printed further down.
  std::optional<std::string> output = slots.empty() ? std::nullopt : RunDmidecode(SimulatedDump(slots, version));
  if (output) {
    decoded = ParseDmidecode(*output);
  }
  // dmidecode's text is used only if it has one structure for each record. The loop below indexes
  // decoded by record number, so fewer would read past the end.
  bool byDmidecode = decoded.size() == slots.size();
  if (!slots.empty()) {
    out << "  each as the SMBIOS " << options.smbiosVersion
        << " System Slots structure the reference producer adds for it, "
        << (byDmidecode ? "decoded by dmidecode --from-dump -t 9"
                        : "in dmidecode 3.4's words (dmidecode is not installed)")
        << "\n";
  }
  for (size_t i = 0; i < slots.size(); i++) {
    host::Bytes structure = SlotStructure(slots[i], version);
    DecodedStructure text = byDmidecode ? decoded[i] : RenderSlotStructure(structure);
    out << "  record " << i << " (" << records[i].where << "): " << text.header << "\n";
    if (!records[i].note.empty()) {
      out << "  \t" << records[i].note << "\n";
    }
    for (const std::string& line : text.lines) {
      out << "  " << line << "\n";
    }
    // A record without a BayId in its JSON is shown as bay 0.
    out << "  \tBay: " << records[i].record->value("BayId", 0u)
        << "  (the driver's own: the record's BayId, which no structure field holds)\n";
    // What the structure holds and dmidecode 3.4 leaves out for this type.
    unsigned type = structure[OFFSET_OF(PCIE_SSD_SLOT_INFO, SlotType)];
    if (!ShowsIdAndGeneration(type)) {
      // Both ID bytes are joined here, low byte first: 0x05 and 0x01 give 261. RenderSlotStructure
      // prints the low byte alone.
      out << "  \tID: " << (structure[0x09] | structure[0x0A] << 8)
          << "  (in the structure; dmidecode 3.4 prints no ID for this slot type)\n";
      // The length is tested first, because shorter structures have no Slot Information byte at
      // that offset.
      if (structure[1] >= SLOT_STRUCTURE_LENGTH_3_4 && structure[SLOT_STRUCTURE_SLOT_INFORMATION] != 0) {
        out << "  \tPCI Express Generation: " << unsigned(structure[SLOT_STRUCTURE_SLOT_INFORMATION])
            << "  (in the structure's Slot Information; dmidecode 3.4 prints it for no such slot type)\n";
      }
    }
    if (options.hex) {
      // Shows the bytes from the trace and the structure built from them, so the two can be
      // compared field by field.
      WriteHex(out, "Record", host::Bytes(slots[i].bytes.begin(), slots[i].bytes.end()));
      WriteHex(out, "Structure", structure);
    }
  }
}

}  // namespace sim
