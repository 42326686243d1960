// The human-readable report of a run, read from its JSON trace so that the
// report and --json never disagree.
#include "Report.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace sim {

namespace {

using nlohmann::json;

std::string Hex(uint64_t value, int digits = 2) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

std::string Text(const json& value) {
  if (value.is_null()) {
    return "-";
  }
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// Columns padded to their widest cell, indented under a section.
class Table {
 public:
  explicit Table(std::vector<std::string> head) : rows_{std::move(head)} {}

  void Add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }

  // Writes nothing when the table has no rows below its head.
  void Write(std::ostream& out, const std::string& indent) const {
    if (rows_.size() < 2) {
      return;
    }
    std::vector<size_t> widths;
    for (const auto& row : rows_) {
      widths.resize(std::max(widths.size(), row.size()));
      for (size_t i = 0; i < row.size(); i++) {
        widths[i] = std::max(widths[i], row[i].size());
      }
    }
    for (const auto& row : rows_) {
      std::string line = indent;
      for (size_t i = 0; i < row.size(); i++) {
        line += row[i] + (i + 1 < row.size() ? std::string(widths[i] - row[i].size() + 2, ' ') : "");
      }
      out << line << "\n";
    }
  }

 private:
  std::vector<std::vector<std::string>> rows_;
};

void Heading(std::ostream& out, const std::string& title, size_t count) {
  out << "\n" << title << " (" << count << ")\n";
}

void WriteMap(std::ostream& out, const json& map, const std::string& indent) {
  Table drives({"segment", "bus", "port", "bay", "slot"});
  for (const json& r : map["drivePorts"]) {
    drives.Add({Hex(r["segment"]), Hex(r["bus"]), Text(r["port"]), Text(r["bay"]), Text(r["slot"])});
  }
  out << indent << "drive ports (" << map["drivePorts"].size() << ")\n";
  drives.Write(out, indent + "  ");
  for (const char* key : {"switchLinkPorts", "rootPorts"}) {
    Table bridges({"bus", "port"});
    for (const json& r : map[key]) {
      bridges.Add({Hex(r["bus"]), Text(r["port"])});
    }
    out << indent << (std::string(key) == "rootPorts" ? "root ports" : "switch link ports") << " (" << map[key].size()
        << ")\n";
    bridges.Write(out, indent + "  ");
  }
}

void WriteRecords(std::ostream& out, const json& records, const std::string& indent) {
  Table table({"#", "next", "SegmentGroupNum", "BusNum", "BayId", "SlotID", "SlotType", "SlotDataBusWidth",
               "CurrentUsage", "SlotLength", "SlotCharacteristics1", "SlotCharacteristics2", "SlotInformation",
               "SlotPitch"});
  for (size_t i = 0; i < records.size(); i++) {
    const json& r = records[i];
    table.Add({std::to_string(i), Text(r["next"]), Hex(r["SegmentGroupNum"], 4), Hex(r["BusNum"]), Text(r["BayId"]),
               Hex(r["SlotID"], 4), Hex(r["SlotType"]), Hex(r["SlotDataBusWidth"]), Hex(r["CurrentUsage"]),
               Hex(r["SlotLength"]), Hex(r["SlotCharacteristics1"]), Hex(r["SlotCharacteristics2"]),
               Hex(r["SlotInformation"]), Text(r["SlotPitch"])});
  }
  out << indent << "slot records (" << records.size() << ")\n";
  table.Write(out, indent + "  ");
  for (size_t i = 0; i < records.size(); i++) {
    out << indent << "  #" << i << " bytes: " << Text(records[i]["hex"]) << "\n";
  }
}

// A call's status and whatever it handed out.
void WriteCall(std::ostream& out, const json& call, const std::string& indent) {
  if (call.contains("map")) {
    WriteMap(out, call["map"], indent);
  }
  if (call.contains("records")) {
    WriteRecords(out, call["records"], indent);
  }
}

std::string StepName(const json& trace, const json& step) {
  size_t index = step.get<size_t>();
  return "step " + std::to_string(index) +
         (index < trace["steps"].size() ? " " + trace["steps"][index]["call"].get<std::string>() : "");
}

void WriteSteps(std::ostream& out, const json& trace) {
  Heading(out, "Steps", trace["steps"].size());
  Table table({"#", "call", "status"});
  for (size_t i = 0; i < trace["steps"].size(); i++) {
    table.Add({std::to_string(i), Text(trace["steps"][i]["call"]), Text(trace["steps"][i]["status"])});
  }
  table.Write(out, "  ");
  for (size_t i = 0; i < trace["steps"].size(); i++) {
    const json& step = trace["steps"][i];
    if (step.contains("map") || step.contains("records")) {
      out << "\n  step " << i << " " << Text(step["call"]) << " handed out:\n";
      WriteCall(out, step, "    ");
    }
  }
}

void WriteIpmi(std::ostream& out, const json& trace) {
  Heading(out, "IPMI exchanges", trace["ipmi"].size());
  for (size_t i = 0; i < trace["ipmi"].size(); i++) {
    const json& e = trace["ipmi"][i];
    out << "  #" << i + 1 << "  netFn " << Hex(e["netFn"]) << "  lun " << Text(e["lun"]) << "  command "
        << Hex(e["command"]) << "  " << Text(e["status"]) << "\n"
        << "      request: " << Text(e["request"]) << "\n";
  }
}

void WriteConfigWrites(std::ostream& out, const json& trace) {
  Heading(out, "Config writes", trace["configWrites"].size());
  Table table({"port", "offset", "width", "before", "value", "after"});
  for (const json& w : trace["configWrites"]) {
    int digits = 2 * w["width"].get<int>();
    table.Add({Text(w["port"]), Hex(w["offset"], 3), Text(w["width"]), Hex(w["before"], digits),
               Hex(w["value"], digits), Hex(w["after"], digits) + (w["after"] != w["value"] ? "  (ignored)" : "")});
  }
  table.Write(out, "  ");
}

void WriteEvents(std::ostream& out, const json& trace) {
  Heading(out, "Events", trace["events"].size());
  for (const json& e : trace["events"]) {
    out << "  " << Text(e["event"]) << " {" << Text(e["guid"]) << "} in " << StepName(trace, e["step"]) << "\n";
    for (const json& call : e["listenerCalls"]) {
      out << "    listener called " << Text(call["call"]) << ": " << Text(call["status"]) << "\n";
      WriteCall(out, call, "      ");
    }
  }
}

void WriteAsserts(std::ostream& out, const json& trace) {
  Heading(out, "Asserts", trace["asserts"].size());
  for (const json& a : trace["asserts"]) {
    out << "  " << Text(a["file"]) << ": " << Text(a["expression"]) << " in " << StepName(trace, a["step"]) << "\n";
  }
}

void WriteLog(std::ostream& out, const json& trace) {
  Heading(out, "Log", trace["log"].size());
  for (const json& line : trace["log"]) {
    std::string level = Text(line["level"]);
    std::string text = Text(line["text"]);
    // One report line per text line, each under its level.
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      out << "  " << level << std::string(level.size() < 6 ? 6 - level.size() : 1, ' ') << part << "\n";
      if (end == std::string::npos) {
        break;
      }
      start = end + 1;
    }
  }
}

void WriteTotals(std::ostream& out, const json& trace) {
  const json& pool = trace["pool"];
  const json& c = trace["counters"];
  out << "\nPool\n  allocations " << Text(pool["allocations"]) << ", frees " << Text(pool["frees"]) << ", outstanding "
      << Text(pool["outstandingBytes"]) << " bytes\n";
  out << "\nCounters\n  config reads " << Text(c["configReads"]) << ", config writes " << Text(c["configWrites"])
      << ", I/O reads " << Text(c["ioReads"]) << ", I/O writes " << Text(c["ioWrites"]) << ", IPMI exchanges "
      << Text(c["ipmiExchanges"]) << ", log bytes " << Text(c["logBytes"]) << "\n";
}

void WritePlatformErrors(std::ostream& out, const host::Trace& run) {
  if (run.errors.empty()) {
    return;
  }
  Heading(out, "Platform errors", run.errors.size());
  for (const host::PlatformError& error : run.errors) {
    out << "  step " << error.step << ": " << error.text << "\n";
  }
}

}  // namespace

void WriteReport(std::ostream& out, const host::Scenario& scenario, const host::Trace& run, const nlohmann::json& trace) {
  out << "Scenario: " << (scenario.description.empty() ? "(no description)" : scenario.description) << "\n";
  out << "  " << scenario.functions.size() << " PCI functions, " << scenario.hostBridges.size() << " host bridges\n";
  WriteSteps(out, trace);
  WriteIpmi(out, trace);
  WriteConfigWrites(out, trace);
  WriteEvents(out, trace);
  WriteAsserts(out, trace);
  WritePlatformErrors(out, run);
  WriteLog(out, trace);
  WriteTotals(out, trace);
}

}  // namespace sim
