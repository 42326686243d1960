// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// SMBIOS dumps for dmidecode, from the firmware's table or from the
// simulator's records, and dmidecode itself, run without a shell.
#include "SmbiosDump.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Decode.h"
#include "HostProcess.h"
#include "HostRun.h"

#include "SlotStructure.h"

namespace sim {

namespace {

// Where dmidecode --dump-bin puts the table, and the entry point fields it
// rewrites (SMBIOS 7.1.1 and 7.1.2 describe both entry points).
constexpr size_t kDumpTableOffset = 32;
constexpr size_t kEntry2Length = 0x1F;
constexpr size_t kEntry2Checksum = 0x04;
// The intermediate part runs from here to the end of the entry point and has a checksum of its
// own. The table's length, address and structure count all lie inside it.
constexpr size_t kEntry2Intermediate = 0x10;
constexpr size_t kEntry2IntermediateChecksum = 0x15;
constexpr size_t kEntry2TableLength = 0x16;
constexpr size_t kEntry2TableAddress = 0x18;
constexpr size_t kEntry2StructureCount = 0x1C;
constexpr size_t kEntry3Length = 0x18;
constexpr size_t kEntry3Checksum = 0x05;
constexpr size_t kEntry3TableMaximum = 0x0C;
constexpr size_t kEntry3TableAddress = 0x10;
// Appended after the last slot structure. It's also the starting value for the largest structure
// size, so a dump without records still has a valid one.
constexpr uint8_t kEndOfTable[] = {127, 4, 0xFE, 0xFF, 0, 0};
constexpr const char* kDmidecodeFolders[] = {"/usr/sbin", "/sbin", "/usr/bin", "/bin"};
constexpr const char* kLegacyEvent = "gNvmeLegacyBaySlotDataAvailableGuid";

// Writes value little-endian, low byte first: 0x0123 with width 2 becomes 23 01. The bytes must
// already exist, since nothing grows here, and bits beyond width are dropped.
void Put(host::Bytes& bytes, size_t at, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; i++) {
    bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// Sets bytes[at] so that the size bytes from first sum to 0.
void FixChecksum(host::Bytes& bytes, size_t first, size_t size, size_t at) {
  // The checksum byte lies inside the summed range, so its old value has to be cleared first. If
  // the other bytes sum to 0xF0, it becomes 0x10, and the total wraps to 0 in eight bits.
  bytes[at] = 0;
  uint8_t sum = 0;
  for (size_t i = first; i < first + size; i++) {
    sum = static_cast<uint8_t>(sum + bytes[i]);
  }
  bytes[at] = static_cast<uint8_t>(-sum);
}

// The size test comes first, so memcmp never reads past a short or empty buffer.
bool StartsWith(const host::Bytes& bytes, const char* text) {
  size_t n = std::strlen(text);
  return bytes.size() >= n && std::memcmp(bytes.data(), text, n) == 0;
}

// Formats take unsigned values only, and arguments the format doesn't use are ignored. Results are
// cut at 63 characters.
std::string Format(const char* format, unsigned a, unsigned b = 0, unsigned c = 0, unsigned d = 0) {
  char text[64];
  std::snprintf(text, sizeof(text), format, a, b, c, d);
  return text;
}

// Only lane widths go in front of a slot type: 0x0A gives "x4 ", while bit widths and unassigned
// codes give nothing.
std::string WidthPrefix(unsigned code) { return code >= 0x08 && code <= 0x0E ? SlotWidthName(code) + " " : ""; }

std::string HeightName(unsigned code) {
  const char* const names[] = {"Not applicable", "Other", "Unknown", "Full height", "Low-profile"};
  return code < 5 ? names[code] : "<OUT OF SPEC>";
}

// The first folder with an executable dmidecode wins. The PATH variable isn't consulted, and an
// empty result means none was found.
std::string FindDmidecode() {
  for (const char* folder : kDmidecodeFolders) {
    std::string path = std::string(folder) + "/dmidecode";
    if (access(path.c_str(), X_OK) == 0) {
      return path;
    }
  }
  return "";
}

}  // namespace

// The second range takes in the plain and lane-specific codes of generations 1 to 4 and stops just
// before 0xBE, the plain generation 5 code.
bool ShowsIdAndGeneration(unsigned type) {
  return (type >= 0x1F && type <= 0x23) || (type >= 0xA5 && type <= 0xBD);
}

// On false, version keeps the value it had, so a caller's default survives an unknown text.
bool ParseSmbiosVersion(const std::string& text, SmbiosVersion& version) {
  if (text == "2.8") {
    version = {2, 8};
  } else if (text == "3.5") {
    version = {3, 5};
  } else {
    return false;
  }
  return true;
}

// The gap between the entry point and offset 32 stays zero. SimulatedDump also ends here, so
// firmware and simulator dumps get the same layout.
host::Bytes DumpFromTable(const host::Bytes& entryPoint, const host::Bytes& table) {
  host::Bytes dump(kDumpTableOffset, 0);
  // The anchor and the minimum length are tested together, so the fixed-size copy below can't run
  // past a truncated entry point.
  if (StartsWith(entryPoint, "_SM3_") && entryPoint.size() >= kEntry3Length) {
    std::copy_n(entryPoint.begin(), kEntry3Length, dump.begin());
    Put(dump, kEntry3TableAddress, kDumpTableOffset, 8);
    FixChecksum(dump, 0, kEntry3Length, kEntry3Checksum);
  } else if (StartsWith(entryPoint, "_SM_") && entryPoint.size() >= kEntry2Length) {
    std::copy_n(entryPoint.begin(), kEntry2Length, dump.begin());
    Put(dump, kEntry2TableAddress, kDumpTableOffset, 4);
    // Only the intermediate checksum needs renewing. The address lies in that part, which sums to
    // 0 before and after the change, so the outer checksum over the whole entry point still holds.
    FixChecksum(dump, kEntry2Intermediate, kEntry2Length - kEntry2Intermediate, kEntry2IntermediateChecksum);
  } else {
    return {};
  }
  dump.insert(dump.end(), table.begin(), table.end());
  return dump;
}

// The record's bytes are copied into a real PCIE_SSD_SLOT_INFO rather than cast, which avoids
// alignment trouble. They must number at least sizeof(info).
host::Bytes SlotStructure(const host::SlotRecord& record, SmbiosVersion version) {
  PCIE_SSD_SLOT_INFO info;
  std::memcpy(&info, record.bytes.data(), sizeof(info));
  // The buffer starts at the maximum size so that BuildSlotStructure has room, then shrinks to the
  // length it returns, strings included.
  host::Bytes structure(SLOT_STRUCTURE_MAX_SIZE);
  structure.resize(BuildSlotStructure(&info, version.major, version.minor, structure.data()));
  return structure;
}

host::Bytes SimulatedDump(const std::vector<host::SlotRecord>& records, SmbiosVersion version) {
  host::Bytes table;
  size_t largest = sizeof(kEndOfTable);
  for (size_t i = 0; i < records.size(); i++) {
    host::Bytes structure = SlotStructure(records[i], version);
    // Handles start at 1 and follow record order, so record 0 gets handle 1. CompareSmbios and the
    // report rely on this order to pair decoded structures with records by index.
    Put(structure, OFFSET_OF(SMBIOS_STRUCTURE, Handle), i + 1, 2);
    largest = std::max(largest, structure.size());
    table.insert(table.end(), structure.begin(), structure.end());
  }
  table.insert(table.end(), std::begin(kEndOfTable), std::end(kEndOfTable));
  host::Bytes entry;
  if (version.major >= 3) {
    entry.assign(kEntry3Length, 0);
    std::memcpy(entry.data(), "_SM3_", 5);
    entry[0x06] = kEntry3Length;
    entry[0x07] = version.major;
    entry[0x08] = version.minor;
    entry[0x0A] = 1;  // entry point revision: 3.0
    // The size is taken after the end-of-table structure has been added, so the table must be
    // complete before the entry point is built. DumpFromTable fills in the address later and
    // renews the checksum.
    Put(entry, kEntry3TableMaximum, table.size(), 4);
    FixChecksum(entry, 0, kEntry3Length, kEntry3Checksum);
  } else {
    entry.assign(kEntry2Length, 0);
    std::memcpy(entry.data(), "_SM_", 4);
    entry[0x05] = kEntry2Length;
    entry[0x06] = version.major;
    entry[0x07] = version.minor;
    Put(entry, 0x08, largest, 2);
    std::memcpy(entry.data() + kEntry2Intermediate, "_DMI_", 5);
    Put(entry, kEntry2TableLength, table.size(), 2);
    // The end-of-table structure counts too: three records give 4.
    Put(entry, kEntry2StructureCount, records.size() + 1, 2);
    // Major version in the high four bits, minor in the low four: 2.8 becomes 0x28.
    entry[0x1E] = static_cast<uint8_t>(version.major << 4 | version.minor);
    // The order matters. The outer checksum covers the intermediate one, so fixing the inner one
    // afterwards would spoil the outer sum.
    FixChecksum(entry, kEntry2Intermediate, kEntry2Length - kEntry2Intermediate, kEntry2IntermediateChecksum);
    FixChecksum(entry, 0, kEntry2Length, kEntry2Checksum);
  }
  return DumpFromTable(entry, table);
}

// The session's own trace decides whether there are records at all; the extra run happens only
// when the legacy event appears in it.
std::vector<host::SlotRecord> ProducerRecords(const Session& session) {
  bool published = false;
  for (const host::EventRecord& event : session.trace.events) {
    published = published || event.event == kLegacyEvent;
  }
  if (!published) {
    return {};
  }
  // A copy takes the extra step, so the session's scenario and trace stay as they were. Its
  // records are those of the last step, or an empty list if that step has none.
  host::Scenario probe = session.scenario;
  probe.steps.push_back({"GetPcieSsdSlotInfoList", true});
  host::Trace probed = host::RunScenario(probe, session.image);
  return probed.steps.back().records.value_or(std::vector<host::SlotRecord>{});
}

// The version is checked before the file is opened, so an unknown one leaves an existing file at
// path untouched.
bool WriteSmbiosDump(const std::string& path, const Session& session, const std::string& versionText) {
  SmbiosVersion version;
  if (!ParseSmbiosVersion(versionText, version)) {
    return false;
  }
  host::Bytes dump = SimulatedDump(ProducerRecords(session), version);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(dump.data()), static_cast<std::streamsize>(dump.size()));
  return static_cast<bool>(out);
}

std::optional<std::string> RunDmidecode(const host::Bytes& dump) {
  std::string program = FindDmidecode();
  if (program.empty()) {
    return std::nullopt;
  }
  std::string path = (std::filesystem::temp_directory_path() / "bayslot-smbios-XXXXXX").string();
  // mkstemp replaces the XXXXXX in path itself, so path names the real file from here on.
  int file = mkstemp(path.data());
  if (file < 0) {
    return std::nullopt;
  }
  // A partial write counts as failure, since dmidecode would otherwise read a truncated table.
  bool written = write(file, dump.data(), dump.size()) == static_cast<ssize_t>(dump.size());
  close(file);
  std::optional<std::string> output;
  if (written) {
    output = host::RunProgram({program, "--from-dump", path, "-t", "9"});
  }
  // The file is removed whether or not the write and dmidecode succeeded; output is already in
  // memory.
  unlink(path.c_str());
  return output;
}

// A small state machine over lines: a handle line opens or skips a structure, an empty line closes
// it, and the lines between belong to the last one opened.
std::vector<DecodedStructure> ParseDmidecode(const std::string& output, std::string* version) {
  std::vector<DecodedStructure> structures;
  std::istringstream in(output);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind("SMBIOS ", 0) == 0 && version != nullptr) {
      *version = line;
    }
    if (line.rfind("Handle ", 0) == 0) {
      size_t at = line.find("DMI type ");
      // The comma is part of the match, so type 9 is taken but a type such as 90 isn't. The stored
      // header starts at "DMI type", which drops the handle number.
      inside = at != std::string::npos && line.compare(at, 11, "DMI type 9,") == 0;
      if (inside) {
        structures.push_back({line.substr(at), {}});
      }
    } else if (line.empty()) {
      inside = false;
    } else if (inside) {
      structures.back().lines.push_back(line);
    }
  }
  return structures;
}

// Fields are read at fixed offsets, and those added by later SMBIOS versions only when the length
// byte covers them. The structure must hold its whole formatted part and a terminated first
// string.
DecodedStructure RenderSlotStructure(const host::Bytes& s) {
  DecodedStructure decoded;
  unsigned length = s[1];
  decoded.header = Format("DMI type 9, %u bytes", length);
  auto word = [&](size_t at) { return static_cast<unsigned>(s[at] | s[at + 1] << 8); };
  std::vector<std::string>& out = decoded.lines;
  out.push_back("System Slot Information");
  // The strings begin right after the formatted part, so the first one, at offset length, is the
  // designation.
  out.push_back("\tDesignation: " + std::string(reinterpret_cast<const char*>(s.data() + length)));
  unsigned type = s[0x05];
  out.push_back("\tType: " + WidthPrefix(s[0x06]) + SlotTypeName(type));
  out.push_back("\tCurrent Usage: " + SlotUsageName(s[0x07]));
  out.push_back("\tLength: " + SlotLengthName(s[0x08]));
  // The ID of a PCI Express slot is its first byte (SMBIOS 7.10.5); dmidecode
  // prints that byte alone.
  if (ShowsIdAndGeneration(type)) {
    out.push_back(Format("\tID: %u", s[0x09]));
  }
  unsigned c1 = s[0x0B], c2 = s[0x0C];
  if ((c1 & 0xFE) == 0 && (c2 & 0x07) == 0 && (c1 & 1) == 0) {
    out.push_back("\tCharacteristics: None");
  } else {
    out.push_back("\tCharacteristics:");
    for (const std::string& line : SlotCharacteristicLines(c1, c2)) {
      out.push_back("\t\t" + line);
    }
  }
  // The last byte packs device and function: 0x29 gives device 5 (0x29 >> 3) and function 1 (0x29
  // & 7), printed as 05.1.
  out.push_back(Format("\tBus Address: %04x:%02x:%02x.%x", word(0x0D), s[0x0F], s[0x10] >> 3, s[0x10] & 7));
  if (length >= SLOT_STRUCTURE_LENGTH_3_2) {
    out.push_back(Format("\tData Bus Width: %u", s[SLOT_STRUCTURE_DATA_BUS_WIDTH]));
    out.push_back(Format("\tPeer Devices: %u", s[SLOT_STRUCTURE_PEER_GROUPING_COUNT]));
  }
  if (length >= SLOT_STRUCTURE_LENGTH_3_4) {
    if (ShowsIdAndGeneration(type) && s[SLOT_STRUCTURE_SLOT_INFORMATION] != 0) {
      out.push_back(Format("\tPCI Express Generation: %u", s[SLOT_STRUCTURE_SLOT_INFORMATION]));
    }
    out.push_back("\tSlot Physical Width: " + SlotWidthName(s[SLOT_STRUCTURE_PHYSICAL_WIDTH]));
    unsigned pitch = word(SLOT_STRUCTURE_SLOT_PITCH);
    if (pitch != 0) {
      // The pitch is in hundredths of a millimetre: 2352 prints as 23.52 mm. Two digits keep 1805
      // from turning into 18.5.
      out.push_back(Format("\tPitch: %u.%02u mm", pitch / 100, pitch % 100));
    }
  }
  if (length >= SLOT_STRUCTURE_LENGTH_3_5) {
    out.push_back("\tHeight: " + HeightName(s[SLOT_STRUCTURE_SLOT_HEIGHT]));
  }
  return decoded;
}

// Changes every record of the bay in place and leaves the others alone. Each is edited as a struct
// copy and written back, since the record itself is only bytes.
void MakeE3sBay(std::vector<host::SlotRecord>& records, uint8_t bay) {
  for (host::SlotRecord& record : records) {
    PCIE_SSD_SLOT_INFO info;
    std::memcpy(&info, record.bytes.data(), sizeof(info));
    if (info.BayId == bay) {
      info.SlotType = SlotTypeEnterpriseandDatacenter3E3FormFactorSlot;
      info.SlotLength = SlotLengthShort;
      info.SlotPitch = SMBIOS_SLOT_PITCH_E3_FORM_FACTOR;
      std::memcpy(record.bytes.data(), &info, sizeof(info));
    }
  }
}

// The simulator's dump is decoded by the same dmidecode as the firmware's, so differences in
// wording can't come from the tool. If either side can't be decoded, that is the only difference
// reported.
ComparedPart CompareSmbios(const Session& simulator, const qemu::FirmwareRun& run, const qemu::RunSettings& settings) {
  ComparedPart part("SMBIOS slot structures");
  SmbiosVersion version{2, 8};
  if (!settings.smbiosVersion.empty()) {
    ParseSmbiosVersion(settings.smbiosVersion, version);
  }
  std::vector<host::SlotRecord> records = ProducerRecords(simulator);
  // A negative bay means no E3.S bay was asked for. Only the simulator's records are changed here;
  // the firmware's dump is used as it came.
  if (settings.e3sBay >= 0) {
    MakeE3sBay(records, static_cast<uint8_t>(settings.e3sBay));
  }
  std::optional<std::string> simulated = RunDmidecode(SimulatedDump(records, version));
  std::optional<std::string> firmware;
  if (!run.smbiosDump.empty()) {
    firmware = RunDmidecode(run.smbiosDump);
  }
  if (!simulated) {
    part.differences.push_back({"dmidecode cannot decode the simulator's dump (is Debian's dmidecode installed?)"});
    return part;
  }
  if (!firmware) {
    part.differences.push_back({"no SMBIOS table from the firmware that dmidecode decodes"});
    return part;
  }
  std::string simulatorVersion, firmwareVersion;
  std::vector<DecodedStructure> ours = ParseDmidecode(*simulated, &simulatorVersion);
  std::vector<DecodedStructure> theirs = ParseDmidecode(*firmware, &firmwareVersion);
  // One more than the structures, for the version line.
  part.compared = ours.size() + 1;
  if (simulatorVersion != firmwareVersion) {
    part.differences.push_back({"version: simulator \"" + simulatorVersion + "\", QEMU \"" + firmwareVersion + "\""});
  }
  if (ours.size() != theirs.size()) {
    part.differences.push_back({"structures: simulator " + std::to_string(ours.size()) + ", QEMU " +
                                std::to_string(theirs.size())});
  }
  // The simulator's own rendering of each record is what dmidecode printed.
  for (size_t i = 0; i < std::min(ours.size(), records.size()); i++) {
    DecodedStructure own = RenderSlotStructure(SlotStructure(records[i], version));
    if (own.header != ours[i].header || own.lines != ours[i].lines) {
      part.differences.push_back({"structure " + std::to_string(i) + ": the report's rendering is not dmidecode's"});
    }
  }
  for (size_t i = 0; i < std::min(ours.size(), theirs.size()); i++) {
    std::vector<std::string> a = ours[i].lines, b = theirs[i].lines;
    a.insert(a.begin(), ours[i].header);
    b.insert(b.begin(), theirs[i].header);
    // Running to the longer list reports extra lines on either side, with "(none)" opposite them.
    // A line missing in the middle shifts the rest, so the lines after it may be reported too.
    for (size_t j = 0; j < std::max(a.size(), b.size()); j++) {
      std::string left = j < a.size() ? a[j] : "(none)", right = j < b.size() ? b[j] : "(none)";
      if (left != right) {
        part.differences.push_back({"structure " + std::to_string(i) + ": simulator \"" + left + "\", QEMU \"" +
                                    right + "\""});
      }
    }
  }
  return part;
}

}  // namespace sim
