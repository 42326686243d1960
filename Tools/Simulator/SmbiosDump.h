// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// SMBIOS tables as files that `dmidecode --from-dump` reads: the firmware's
// (its entry point and structure table from the test driver's lines) and
// the simulator's (the slot records turned into Type 9 structures by the
// reference producer's own code), dmidecode run on such a file, and the
// simulator's own rendering of a Type 9 structure in dmidecode 3.4's words.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Compare.h"
#include "HostTrace.h"
#include "QemuRun.h"
#include "Report.h"
#include "Session.h"

namespace sim {

struct SmbiosVersion {
  uint8_t major = 3;
  uint8_t minor = 5;
};

// "2.8" or "3.5"; false for anything else.
bool ParseSmbiosVersion(const std::string& text, SmbiosVersion& version);

// A `dmidecode --dump-bin` file: the entry point at offset 0, the table at
// offset 32, and the entry point's table address rewritten to 32 with its
// checksum made good again. Empty when the entry point is neither a 2.1 nor
// a 3.0 one.
host::Bytes DumpFromTable(const host::Bytes& entryPoint, const host::Bytes& table);

// The Type 9 structure the reference producer adds for a record.
host::Bytes SlotStructure(const host::SlotRecord& record, SmbiosVersion version);

// A dump of the producer's structures for these records, handles from 1 on,
// and the end-of-table structure, under an entry point of that version.
host::Bytes SimulatedDump(const std::vector<host::SlotRecord>& records, SmbiosVersion version);

// The records the producer gets: GetPcieSsdSlotInfoList called once more
// after the scenario's steps (in a second run), when a step or listener
// ended a publication; none otherwise, as the producer then never runs.
std::vector<host::SlotRecord> ProducerRecords(const Session& session);

// Writes the dump of ProducerRecords at version ("2.8" or "3.5") to path.
bool WriteSmbiosDump(const std::string& path, const Session& session, const std::string& version);

// `dmidecode --from-dump FILE -t 9` on the dump (through a temporary file,
// with a fixed argument list and no shell); nothing when dmidecode is not
// installed or fails.
std::optional<std::string> RunDmidecode(const host::Bytes& dump);

// One structure of dmidecode's output: the "DMI type 9, N bytes" part of its
// handle line and the lines below it, tabs kept.
struct DecodedStructure {
  std::string header;
  std::vector<std::string> lines;
};

// The Type 9 structures of dmidecode's output, and its "SMBIOS x.y present."
// line in version.
std::vector<DecodedStructure> ParseDmidecode(const std::string& output, std::string* version = nullptr);

// Whether dmidecode 3.4 prints the ID and the PCI Express generation (Slot
// Information) of a slot type: the PCI Express types it knows, up to the Gen
// 3 SFF-8639 and M.2 codes; not Gen 4 and 5 SFF-8639 (0x24, 0x25) or E3 (0xC6).
bool ShowsIdAndGeneration(unsigned type);

// The simulator's own rendering of one Type 9 structure, as dmidecode 3.4
// prints it.
DecodedStructure RenderSlotStructure(const host::Bytes& structure);

// The report's slot records (where each came from, and its JSON): each as
// the System Slots structure the reference producer adds for it at the
// report's SMBIOS version, in dmidecode's words (dmidecode's own output when
// it is installed), with the record's bay beside it; with hex, the record's
// and the structure's bytes.
struct ReportedSlotRecord {
  std::string where;             // the step or listener that was handed it
  const nlohmann::json* record;  // its JSON in the trace
  std::string note;              // what the injected faults did to it, "" when nothing
};
void WriteSlotStructures(std::ostream& out, const std::vector<ReportedSlotRecord>& records,
                         const ReportOptions& options);

// The SMBIOS part of a comparison: QEMU's table and the simulator's dump at
// the board's version ("" = 2.8, OVMF's under QEMU; with --e3s-bay's records
// on both sides), each decoded by
// dmidecode: the version line and every Type 9 structure, line by line
// (handle numbers aside, since QEMU's own structures take some).
ComparedPart CompareSmbios(const Session& simulator, const qemu::FirmwareRun& run, const qemu::RunSettings& settings);

// The records of a bay as an E3.S bay's, as the QEMU stand-in makes them
// for --e3s-bay: slot type 0xC6, slot length 3 (short), pitch 2352.
void MakeE3sBay(std::vector<host::SlotRecord>& records, uint8_t bay);

}  // namespace sim
