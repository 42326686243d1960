// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The lspci importer: splits lspci's output into functions, reads each hex
// dump with the scenario loader's own reader, and writes a scenario skeleton
// that the loader accepts as it stands.
#include "ImportLspci.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "ConfigDump.h"
#include "HostUefi.h"
#include "ScenarioLoader.h"

namespace sim {

namespace {

// Turns lspci text into a scenario that the loader accepts. ImportLspci runs the stages in a fixed
// order: split the text into functions, parse each dump, work out the root buses, let the loader
// derive the types, and write the skeleton. Each stage fills fields of Function that the next ones
// read, so none can be moved forward. The scenario loader is used twice, first to classify the
// functions and then to check the finished text.
constexpr size_t kRowBytes = 16;
// These offsets count from the start of the PCI Express capability, so each is added to the offset
// that FindStandardCapability returns.
constexpr uint32_t kPcieCapabilities = OFFSET_OF(PCI_CAPABILITY_PCIEXP, Capability);
constexpr uint32_t kPcieLinkCapabilities = OFFSET_OF(PCI_CAPABILITY_PCIEXP, LinkCapability);
constexpr uint32_t kPcieSlotCapabilities = OFFSET_OF(PCI_CAPABILITY_PCIEXP, SlotCapability);

struct TypeName {
  host::FunctionType type;
  const char* key;     // the scenario's "type" value
  const char* prefix;  // the start of the names the importer gives
  const char* text;    // for the skeleton's comments
};

constexpr TypeName kTypeNames[] = {
    {host::FunctionType::RootPort, "rootPort", "rp", "root port"},
    {host::FunctionType::UpstreamPort, "upstreamPort", "usp", "switch upstream port"},
    {host::FunctionType::DownstreamPort, "downstreamPort", "dsp", "switch downstream port"},
    {host::FunctionType::Endpoint, "endpoint", "ep", "endpoint"},
    {host::FunctionType::Nvme, "nvme", "nvme", "NVMe endpoint"},
    {host::FunctionType::PciBridge, "pciBridge", "br", "PCI bridge"},
    {host::FunctionType::Cardbus, "cardbus", "cb", "CardBus bridge"},
};

const TypeName& NameOf(host::FunctionType type) {
  // The search result is dereferenced as it is, so every type the loader can derive needs a row in
  // kTypeNames.
  return *std::find_if(std::begin(kTypeNames), std::end(kTypeNames), [type](const TypeName& t) { return t.type == type; });
}

// One function of the dump.
struct Function {
  uint16_t segment = 0;
  uint8_t bus = 0;
  uint8_t device = 0;
  uint8_t function = 0;
  std::string description;  // lspci's text after the location on the header line
  std::string text;         // the function's lines, at their line numbers in the dump
  host::ConfigSpace config{};
  size_t dumpedBytes = 0;
  host::FunctionType type = host::FunctionType::Endpoint;
  std::string name;
};

// Takes up to four unsigned values; printf ignores the ones the format does not use. The result
// has to fit 63 characters, which suits the short pieces built here.
std::string Format(const char* format, unsigned a, unsigned b = 0, unsigned c = 0, unsigned d = 0) {
  char text[64];
  std::snprintf(text, sizeof(text), format, a, b, c, d);
  return text;
}

std::string Location(const Function& f) {
  return Format("%04x:%02x:%02x.%x", f.segment, f.bus, f.device, f.function);
}

// The digits are a minimum width: Hex(7, 2) gives "0x07". Callers store the result as a JSON
// string, since JSON has no hexadecimal numbers.
std::string Hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%0*X", digits, value);
  return text;
}

uint32_t Read(const host::ConfigSpace& config, uint32_t offset, int width) {
  uint32_t value = 0;
  for (int i = 0; i < width; i++) {
    // Configuration space is little-endian: the bytes 34 12 read with width 2 give 0x1234. A width
    // above 4 would not fit the result.
    value |= static_cast<uint32_t>(config[offset + i]) << (8 * i);
  }
  return value;
}

bool HasBusNumbers(const host::ConfigSpace& config) {
  // The mask drops the multi-function flag. Both layouts accepted below keep the secondary and
  // subordinate bus numbers at the same offsets, so callers can read them alike.
  uint8_t layout = config[PCI_HEADER_TYPE_OFFSET] & HEADER_LAYOUT_CODE;
  return layout == HEADER_TYPE_PCI_TO_PCI_BRIDGE || layout == HEADER_TYPE_CARDBUS_BRIDGE;
}

// Header lines: "0000:07:00.0 PCI bridge: ..." (lspci -D) or "07:00.0 ...".
std::vector<Function> SplitFunctions(std::string_view lspci) {
  // The whole line has to match, so a dump row such as "00: 86 80" is not taken for a header: a
  // space follows its colon. The segment is optional, and static builds the expression only once.
  static const std::regex header(R"(^(?:([0-9a-fA-F]{4}):)?([0-9a-fA-F]{2}):([0-9a-fA-F]{2})\.([0-7])(?:[ \t]+(.*))?$)");
  std::vector<Function> functions;
  std::istringstream lines{std::string(lspci)};
  std::string line;
  size_t lineNumber = 0;
  while (std::getline(lines, line)) {
    lineNumber++;
    // Text with CRLF line ends leaves a carriage return here, which would otherwise end up in the
    // description and the dump text.
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    std::smatch match;
    // Two hex digits reach 0xff but a PCI bus has only 32 devices, so a line with a larger number
    // is treated as ordinary text.
    if (std::regex_match(line, match, header) && std::stoul(match[3].str(), nullptr, 16) <= PCI_MAX_DEVICE) {
      Function f;
      f.segment = static_cast<uint16_t>(match[1].matched ? std::stoul(match[1].str(), nullptr, 16) : 0);
      f.bus = static_cast<uint8_t>(std::stoul(match[2].str(), nullptr, 16));
      f.device = static_cast<uint8_t>(std::stoul(match[3].str(), nullptr, 16));
      f.function = static_cast<uint8_t>(std::stoul(match[4].str(), nullptr, 16));
      f.description = match[5].str();
      // Line numbers in the reader's messages stay those of the dump.
      f.text = std::string(lineNumber, '\n');
      functions.push_back(std::move(f));
    } else if (!functions.empty()) {
      // Lines ahead of the first header belong to no function and are dropped.
      functions.back().text += line + "\n";
    }
  }
  return functions;
}

// The dump's rows that hold anything, as lspci writes them; the rows left out
// read 0, as bytes past the end of a dump do.
std::string DumpText(const Function& f) {
  std::string text;
  for (uint32_t row = 0; row < f.dumpedBytes; row += kRowBytes) {
    bool zero = std::all_of(f.config.begin() + row, f.config.begin() + row + kRowBytes, [](uint8_t b) { return b == 0; });
    // Row 0 is written even when it is all zero, so a function with dumped bytes never ends up
    // with an empty dump.
    if (zero && row != 0) {
      continue;
    }
    text += Format(row < 0x100 ? "%02x:" : "%03x:", row);
    for (uint32_t i = 0; i < kRowBytes; i++) {
      text += Format(" %02x", f.config[row + i]);
    }
    text += "\n";
  }
  return text;
}

struct RootBus {
  uint16_t segment;
  uint8_t bus;
  // The segment counts first, then the bus; the set in RootBuses sorts by this, and the numbering
  // of the host bridges follows from it.
  bool operator<(const RootBus& o) const { return std::tie(segment, bus) < std::tie(o.segment, o.bus); }
};

// The buses that no bridge of the dump leads to: each hangs below a host bridge.
std::vector<RootBus> RootBuses(const std::vector<Function>& functions) {
  std::set<RootBus> roots;
  for (const Function& f : functions) {
    bool reached = std::any_of(functions.begin(), functions.end(), [&](const Function& b) {
      uint8_t secondary = b.config[PCI_BRIDGE_SECONDARY_BUS_REGISTER_OFFSET];
      // A secondary bus of 0 means the bridge has not been given its buses; without this test its
      // range could claim bus 0. A bridge with secondary 1 and subordinate 5 reaches buses 1 to 5.
      return HasBusNumbers(b.config) && b.segment == f.segment && secondary != 0 && secondary <= f.bus &&
             f.bus <= b.config[PCI_BRIDGE_SUBORDINATE_BUS_REGISTER_OFFSET];
    });
    if (!reached) {
      roots.insert({f.segment, f.bus});
    }
  }
  return {roots.begin(), roots.end()};
}

// Numbers the bridges in the order of the roots, so the same dump gives the same names: hb0, hb1
// and so on.
nlohmann::ordered_json HostBridges(const std::vector<RootBus>& roots) {
  nlohmann::ordered_json bridges = nlohmann::ordered_json::array();
  for (size_t i = 0; i < roots.size(); i++) {
    bridges.push_back({{"name", "hb" + std::to_string(i)}, {"segment", roots[i].segment}, {"bus", Hex(roots[i].bus, 2)},
                       {"uid", i}});
  }
  return bridges;
}

// The types the loader gives the dumps, from a first load under provisional
// names.
bool DeriveTypes(std::vector<Function>& functions, const nlohmann::ordered_json& hostBridges, std::string& error) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Function& f : functions) {
    // The location serves as the name because the final names start with the type, which is not
    // known yet. No "type" key is given, which leaves the choice to the loader.
    list.push_back({{"name", Location(f)}, {"location", Location(f)}, {"configDump", DumpText(f)}});
  }
  host::Scenario scenario;
  nlohmann::ordered_json provisional = {{"pci", {{"hostBridges", hostBridges}, {"functions", list}}}};
  if (!host::LoadScenarioText(provisional.dump(), scenario, error)) {
    return false;
  }
  // Relies on the loader keeping the functions in the order of the list, since results are matched
  // by index.
  for (size_t i = 0; i < functions.size(); i++) {
    functions[i].type = scenario.functions[i].type;
    // A root port at 0000:00:01.0 becomes "rp_00_01_0"; in segment 1 it would be
    // "rp_0001_00_01_0", so that equal locations in different segments keep different names.
    functions[i].name = std::string(NameOf(functions[i].type).prefix) + "_" +
                        (functions[i].segment ? Format("%04x_", functions[i].segment) : "") +
                        Format("%02x_%02x_%x", functions[i].bus, functions[i].device, functions[i].function);
  }
  return true;
}

std::string LinkSpeed(uint32_t code) {
  static const char* const kSpeeds[] = {"2.5", "5", "8", "16", "32", "64"};
  // Codes count from 1: code 4 gives "16 GT/s", while 0 or 7 falls outside the table and is
  // printed as a number.
  return code >= 1 && code <= std::size(kSpeeds) ? std::string(kSpeeds[code - 1]) + " GT/s" : "speed code " + std::to_string(code);
}

// The Slot Capabilities of a function whose PCI Express capability says it
// has a slot.
std::optional<PCI_REG_PCIE_SLOT_CAPABILITY> SlotCapabilities(const Function& f, uint32_t pcie) {
  PCI_REG_PCIE_CAPABILITY capabilities;
  capabilities.Uint16 = static_cast<UINT16>(Read(f.config, pcie + kPcieCapabilities, 2));
  // Slot Capabilities mean something only when this bit is set, so the register is not read
  // otherwise.
  if (capabilities.Bits.SlotImplemented == 0) {
    return std::nullopt;
  }
  PCI_REG_PCIE_SLOT_CAPABILITY slot;
  slot.Uint32 = Read(f.config, pcie + kPcieSlotCapabilities, 4);
  return slot;
}

std::optional<uint32_t> HotPlugSlot(const Function& f) {
  auto pcie = host::FindStandardCapability(f.config, EFI_PCI_CAPABILITY_ID_PCIEXP);
  auto slot = pcie ? SlotCapabilities(f, *pcie) : std::nullopt;
  if (!slot || slot->Bits.HotPlugCapable == 0) {
    // Absence is nullopt and not 0, because 0 is a value the Physical Slot Number field can hold.
    // Candidates asks only whether there is a result.
    return std::nullopt;
  }
  return static_cast<uint32_t>(slot->Bits.PhysicalSlotNumber);
}

// What the dump says of the function, for the comment above its entry.
std::string Facts(const Function& f) {
  // Builds text such as "root port, 16 GT/s x4, slot 3, hot-plug, 256 bytes dumped"; the link and
  // slot parts are left out when the capability is missing.
  std::string facts = NameOf(f.type).text;
  if (auto pcie = host::FindStandardCapability(f.config, EFI_PCI_CAPABILITY_ID_PCIEXP)) {
    PCI_REG_PCIE_LINK_CAPABILITY link;
    link.Uint32 = Read(f.config, *pcie + kPcieLinkCapabilities, 4);
    facts += ", " + LinkSpeed(link.Bits.MaxLinkSpeed) + " x" + std::to_string(link.Bits.MaxLinkWidth);
    if (auto slot = SlotCapabilities(f, *pcie)) {
      facts += ", slot " + std::to_string(slot->Bits.PhysicalSlotNumber) +
               (slot->Bits.HotPlugCapable != 0 ? ", hot-plug" : ", no hot-plug");
    }
  }
  facts += ", " + std::to_string(f.dumpedBytes) + " bytes dumped";
  return facts;
}

// One pci.functions entry; keys that restate the dump are there to be read
// and changed (a platform switch port wants "ssvid": "platform").
nlohmann::ordered_json Entry(const Function& f) {
  // ordered_json keeps the keys as inserted, and Skeleton breaks its lines at certain keys, so the
  // order here shapes the output.
  nlohmann::ordered_json entry = {{"name", f.name}, {"location", Location(f)}, {"type", NameOf(f.type).key}};
  if (HasBusNumbers(f.config)) {
    entry["secondaryBus"] = Hex(f.config[PCI_BRIDGE_SECONDARY_BUS_REGISTER_OFFSET], 2);
    entry["subordinateBus"] = Hex(f.config[PCI_BRIDGE_SUBORDINATE_BUS_REGISTER_OFFSET], 2);
  }
  if (auto ssid = host::FindStandardCapability(f.config, EFI_PCI_CAPABILITY_ID_SSID)) {
    entry["ssvid"] = Hex(Read(f.config, *ssid + PCI_SSID_CAPABILITY_SUBSYSTEM_VENDOR_ID_OFFSET, 2), 4);
    entry["ssid"] = Hex(Read(f.config, *ssid + PCI_SSID_CAPABILITY_SUBSYSTEM_ID_OFFSET, 2), 4);
  }
  entry["configDump"] = DumpText(f);
  return entry;
}

uint8_t Secondary(const Function& b) { return b.config[PCI_BRIDGE_SECONDARY_BUS_REGISTER_OFFSET]; }
uint8_t Subordinate(const Function& b) { return b.config[PCI_BRIDGE_SUBORDINATE_BUS_REGISTER_OFFSET]; }

// The bridge whose bus range holds the function's bus most narrowly, as the
// device paths go: the bridge above it, or one further up when the dump
// lacks the bridges between.
const Function* Enclosing(const std::vector<Function>& functions, const Function& f) {
  const Function* best = nullptr;
  for (const Function& b : functions) {
    if (&b != &f && HasBusNumbers(b.config) && b.segment == f.segment && Secondary(b) > b.bus &&
        Secondary(b) <= f.bus && f.bus <= Subordinate(b) && (!best || Secondary(b) > Secondary(*best))) {
      best = &b;
    }
  }
  return best;
}

// The bridge whose secondary bus the function sits on, when the dump has it.
const Function* Above(const std::vector<Function>& functions, const Function& f) {
  const Function* b = Enclosing(functions, f);
  return b && Secondary(*b) == f.bus ? b : nullptr;
}

// The root port at the top of the chain of bridges above the function.
const Function* RootPortAbove(const std::vector<Function>& functions, const Function& f) {
  const Function* b = Above(functions, f);
  for (size_t depth = 0; b && b->type != host::FunctionType::RootPort && depth < functions.size(); depth++) {
    b = Above(functions, *b);
  }
  return b && b->type == host::FunctionType::RootPort ? b : nullptr;
}

// Functions the bus ranges do not place: a bus inside a bridge's range that
// no bridge of the dump has as its secondary bus (dumps of parts of one
// machine, or of several), and bridges whose range reaches past the one
// above them.
std::string Unplaced(const std::vector<Function>& functions) {
  std::string text;
  for (const Function& f : functions) {
    const Function* e = Enclosing(functions, f);
    if (!e) {
      continue;
    }
    std::string range = Hex(Secondary(*e), 2) + ".." + Hex(Subordinate(*e), 2);
    if (Secondary(*e) != f.bus) {
      text += "//   " + f.name + " (bus " + Hex(f.bus, 2) + ") lies in " + e->name + "'s buses " + range +
              ", but no bridge of the dump has bus " + Hex(f.bus, 2) +
              " as its secondary bus: the bridges between are not in it\n";
    }
    if (HasBusNumbers(f.config) && Subordinate(f) > Subordinate(*e)) {
      text += "//   " + f.name + "'s buses " + Hex(Secondary(f), 2) + ".." + Hex(Subordinate(f), 2) +
              " reach past " + e->name + "'s " + range + ", so no one board holds both as they are\n";
    }
  }
  return text;
}

// Hot-plug ports, each with the table line that would make it a drive bay.
std::string Candidates(const std::vector<Function>& functions) {
  std::string text;
  for (const Function& f : functions) {
    if (!HotPlugSlot(f)) {
      continue;
    }
    if (f.type == host::FunctionType::RootPort) {
      text += "//   " + f.name + "  dpiPci2.direct: { \"locationType\": \"0x12\", \"port\": \"" + f.name +
              "\", \"bay\": 0, \"slot\": 0 }\n";
    } else if (f.type == host::FunctionType::DownstreamPort) {
      const Function* up = Above(functions, f);
      const Function* root = up && up->type == host::FunctionType::UpstreamPort ? RootPortAbove(functions, *up) : nullptr;
      text += "//   " + f.name + "  dpiPci2.switch: " +
              (root ? "{ \"rootPort\": \"" + root->name + "\", \"bay\": 0, \"slot\": 0 }"
                    : !up || up->type != host::FunctionType::UpstreamPort
                          ? "none: no switch upstream port of the dump leads to bus " + Hex(f.bus, 2)
                          : "none: no root port of the dump leads to " + up->name) +
              "\n";
    }
  }
  return text.empty() ? "//   none in this dump\n" : text;
}

// An object on one line, as the hand-written scenarios have them.
std::string Inline(const nlohmann::ordered_json& object) {
  std::string text = "{";
  for (const auto& [key, value] : object.items()) {
    // A size above 1 means that a key already follows the brace, so a comma is due.
    text += (text.size() > 1 ? ", " : " ") + nlohmann::json(key).dump() + ": " + value.dump();
  }
  return text + " }";
}

std::string Skeleton(const std::vector<Function>& functions, const nlohmann::ordered_json& hostBridges,
                     const std::string& source) {
  std::ostringstream out;
  out << "// Scenario skeleton imported by `bayslot-sim import-lspci` from " << source << ".\n"
      << "// Each function's configDump holds the dump's rows that are not all zero; the\n"
      << "// other keys restate it and may be changed. Complete the board with the\n"
      << "// platform's port tables (dpiPci2, dpiNvme), its backplanes (cpld) and the BMC.\n"
      << "// Hot-plug ports, and the table entry that would give each a bay and a slot\n"
      << "// (a switch port is a drive port only with \"ssvid\": \"platform\" or 0x1000):\n"
      << Candidates(functions);
  std::string unplaced = Unplaced(functions);
  if (!unplaced.empty()) {
    out << "// What the bridges' bus ranges do not place:\n" << unplaced;
  }
  out << "{\n"
      << "  \"description\": " << nlohmann::json("Imported from " + source).dump() << ",\n"
      << "  \"pci\": {\n"
      << "    // One host bridge per bus that no bridge of the dump leads to.\n"
      << "    \"hostBridges\": [\n";
  for (size_t i = 0; i < hostBridges.size(); i++) {
    out << "      " << Inline(hostBridges[i]) << (i + 1 < hostBridges.size() ? "," : "") << "\n";
  }
  out << "    ],\n    \"functions\": [\n";
  for (size_t i = 0; i < functions.size(); i++) {
    const Function& f = functions[i];
    out << "      // " << Location(f) << (f.description.empty() ? "" : " " + f.description) << "\n"
        << "      //   " << Facts(f) << "\n";
    // Where the function is, what the dump restates, then the dump.
    nlohmann::ordered_json entry = Entry(f);
    out << "      {";
    const char* separator = " ";
    for (const auto& [key, value] : entry.items()) {
      bool newLine = key == "secondaryBus" || (key == "ssvid" && !entry.contains("secondaryBus")) || key == "configDump";
      out << (newLine ? ",\n        " : separator) << nlohmann::json(key).dump() << ": " << value.dump();
      separator = ", ";
    }
    out << " }" << (i + 1 < functions.size() ? "," : "") << "\n";
  }
  out << "    ]\n  }\n}\n";
  return out.str();
}

}  // namespace

// On failure it returns false with the reason in error and leaves skeleton untouched; the text is
// moved there only after the last check.
bool ImportLspci(std::string_view lspci, const std::string& source, std::string& skeleton, std::string& error) {
  std::vector<Function> functions = SplitFunctions(lspci);
  if (functions.empty()) {
    error = "no function header line such as \"0000:00:01.0 PCI bridge: ...\"";
    return false;
  }
  for (Function& f : functions) {
    // The parser writes into the function's own config, so the loop needs a reference. The first
    // unreadable dump ends the import, and its message names the function.
    if (auto problem = host::ParseConfigDump(f.text, f.config, &f.dumpedBytes, host::DumpExtent::Whole)) {
      error = "function " + Location(f) + ": " + *problem;
      return false;
    }
  }
  // Needs the parsed dumps, since the bus ranges come from them; DeriveTypes in turn needs these
  // bridges for its first load.
  nlohmann::ordered_json hostBridges = HostBridges(RootBuses(functions));
  if (!DeriveTypes(functions, hostBridges, error)) {
    return false;
  }
  std::string text = Skeleton(functions, hostBridges, source);
  host::Scenario scenario;
  // Loads the finished text, now with final names, types and restated keys, to prove that it is
  // accepted. The scenario itself is not used further.
  if (!host::LoadScenarioText(text, scenario, error)) {
    error = "the skeleton does not load: " + error;
    return false;
  }
  skeleton = std::move(text);
  return true;
}

}  // namespace sim
