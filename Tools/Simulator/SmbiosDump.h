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

// The simulator's own rendering of one Type 9 structure, as dmidecode 3.4
// prints it.
DecodedStructure RenderSlotStructure(const host::Bytes& structure);

// The SMBIOS part of a comparison: QEMU's table and the simulator's dump at
// the board's version ("" = 2.8, OVMF's under QEMU), each decoded by
// dmidecode: the version line and every Type 9 structure, line by line
// (handle numbers aside, since QEMU's own structures take some).
ComparedPart CompareSmbios(const Session& simulator, const qemu::FirmwareRun& run, const std::string& version);

}  // namespace sim
