// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// A QEMU run's files as a trace of the simulator's form. The test driver's
// "BAYSLOT-TEST" lines give the steps, what they handed out, the events, the
// IPMI exchanges, and each register write with the register before and
// after; the driver's DebugLib gives its log lines ("BAYSLOT-LOG") and
// assertions ("BAYSLOT-ASSERT"); QEMU's trace gives the configuration writes
// that reached the devices between the two selections of the test driver's
// window file; the BMC simulator's handler gives the requests it received.
// Each source is held against the others and against the scenario.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "ConfigView.h"
#include "HostPlatform.h"
#include "HostRun.h"
#include "QemuRun.h"
#include "SmbiosDump.h"
#include "TraceJson.h"

namespace sim::qemu {

namespace {

// Each tag ends in a blank, so the text after it starts at its first word.
constexpr const char* kTestTag = "BAYSLOT-TEST ";
constexpr const char* kLogTag = "BAYSLOT-LOG ";
constexpr const char* kAssertTag = "BAYSLOT-ASSERT ";
constexpr const char* kCompletedEvent = "gNvmeTessaroBaySlotDataCompletedGuid";
// What OVMF's PCI bus driver logs when the board's bridges want more than
// the root bridges have.
constexpr const char* kOutOfResources = "NotifyPhase(AllocateResources) - Out of Resources";
// The counters the firmware cannot count: config reads through ECAM and the
// CPLD's port accesses never pass a watch.
constexpr const char* kUnmeasured[] = {"configReads", "ioReads", "ioWrites"};

// The defaulted comparison orders by segment, then bus, device and function, which lets a location
// serve as a map key.
struct Location {
  uint16_t segment = 0;
  uint8_t bus = 0;
  uint8_t device = 0;
  uint8_t function = 0;
  bool operator==(const Location&) const = default;
  auto operator<=>(const Location&) const = default;
};

// "0x0:0x4:0x0.0x0", as the test driver prints a location.
std::optional<Location> ParseLocation(const std::string& text) {
  unsigned segment, bus, device, function;
  // %x accepts the 0x prefix, and all four numbers must be read: "0x0:0x4:0x0.0x0" gives segment
  // 0, bus 4, device 0, function 0.
  if (std::sscanf(text.c_str(), "%x:%x:%x.%x", &segment, &bus, &device, &function) != 4) {
    return std::nullopt;
  }
  return Location{static_cast<uint16_t>(segment), static_cast<uint8_t>(bus), static_cast<uint8_t>(device),
                  static_cast<uint8_t>(function)};
}

std::string LocationText(const Location& l) {
  char text[16];
  std::snprintf(text, sizeof(text), "%04x:%02x:%02x.%x", l.segment, l.bus, l.device, l.function);
  return text;
}

// Splits each word at its first equals sign and skips words without one. A repeated key keeps its
// last value, and looking up a missing key later yields an empty string, which Number reads as 0.
std::map<std::string, std::string> Fields(const std::string& line) {
  std::map<std::string, std::string> fields;
  std::istringstream words(line);
  std::string word;
  while (words >> word) {
    size_t equals = word.find('=');
    if (equals != std::string::npos) {
      fields[word.substr(0, equals)] = word.substr(equals + 1);
    }
  }
  return fields;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string word;
  while (in >> word) {
    words.push_back(word);
  }
  return words;
}

// Base 0 lets the prefix choose the base: "0x10" and "16" both give 16.
uint64_t Number(const std::string& text) { return text.empty() ? 0 : std::stoull(text, nullptr, 0); }

// Takes two digits at a time and drops an odd last one: "0A1B2" gives the bytes 0A and 1B.
host::Bytes HexBytes(const std::string& text) {
  host::Bytes bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// The text the driver's DebugLib escaped.
std::string Unescape(const std::string& text) {
  // Handles \n, \r and \x with two hex digits, so \x41 becomes A. Another escaped character stands
  // for itself, and a lone backslash at the end is kept.
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char next = text[++i];
    if (next == 'n') {
      out += '\n';
    } else if (next == 'r') {
      out += '\r';
    } else if (next == 'x' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += next;
    }
  }
  return out;
}

// PrintLib's "\r\n" line ends as the trace keeps them, "\n".
std::string TraceText(const std::string& raw) {
  // Only a carriage return directly before a line feed is dropped; one elsewhere stays in the
  // text.
  std::string line;
  for (size_t i = 0; i < raw.size(); i++) {
    if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) {
      line += raw[i];
    }
  }
  return line;
}

// A file that cannot be opened reads as empty text, so its absence shows up later through the
// cross-checks and not here.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A register write as the firmware's watch saw it. Unlike QEMU's trace it has the width, the
// register before and after, and the step.
struct WatchedWrite {
  Location location;
  uint32_t offset = 0;
  uint8_t width = 0;
  uint64_t before = 0;
  uint64_t value = 0;
  uint64_t after = 0;
  size_t step = 0;
};

struct TracedWrite {
  Location location;
  uint32_t offset = 0;
  uint64_t value = 0;
};

using Config = std::array<uint8_t, host::kConfigSpaceSize>;

// Collects debug.log into run_ line by line, then checks it against the other files and the
// scenario. It keeps a reference to the scenario, which must outlive it, and serves one Read,
// since that moves the result out.
class RunReader {
 public:
  RunReader(const host::Scenario& scenario, const std::string& directory, bool silentBmc)
      : scenario_(scenario), directory_(directory), silentBmc_(silentBmc) {
    for (const host::PciFunction& f : scenario.functions) {
      names_[{f.segment, f.bus, f.device, f.function}] = f.name;
    }
  }

  FirmwareRun Read() {
    run_.directory = directory_;
    std::istringstream log(ReadFile(directory_ + "/debug.log"));
    std::string line;
    while (std::getline(log, line)) {
      Line(line);
    }
    if (!protocol_) {
      run_.problems.push_back("the test driver found no bay/slot protocol: the driver did not load");
    }
    // The cross-checks wait until the whole log is read, because they need the window key, the
    // complete lists of writes and requests, and both sets of register dumps.
    Finish();
    if (!smbiosEntry_.empty()) {
      run_.smbiosDump = DumpFromTable(smbiosEntry_, smbiosTable_);
      std::ofstream(directory_ + "/smbios.bin", std::ios::binary)
          .write(reinterpret_cast<const char*>(run_.smbiosDump.data()),
                 static_cast<std::streamsize>(run_.smbiosDump.size()));
    }
    return std::move(run_);
  }

 private:
  // Locations outside the scenario have no name and appear as an address such as 0000:04:00.0.
  std::string Name(const Location& location) const {
    auto found = names_.find(location);
    return found == names_.end() ? LocationText(location) : found->second;
  }

  std::string PortName(const std::string& text) const {
    auto location = ParseLocation(text);
    return location ? Name(*location) : "";
  }

  // The tag is searched for anywhere in the line, so other output may come before it. A line goes
  // to one handler at most, with log lines tried first.
  void Line(const std::string& line) {
    size_t at;
    if ((at = line.find(kLogTag)) != std::string::npos) {
      Log(line.substr(at + std::string(kLogTag).size()));
    } else if ((at = line.find(kAssertTag)) != std::string::npos) {
      Assert(line.substr(at + std::string(kAssertTag).size()));
    } else if ((at = line.find(kTestTag)) != std::string::npos) {
      Test(line.substr(at + std::string(kTestTag).size()));
    }
  }

  // Log lines before the window are the load's, those after it the probe's.
  bool Traced() const { return windowState_ != Window::After; }

  // The line holds a hex level without prefix, a blank and the escaped text. "0x" is put in front
  // so that Number reads the level as hex.
  void Log(const std::string& rest) {
    size_t blank = rest.find(' ');
    if (!Traced() || blank == std::string::npos) {
      return;
    }
    std::string raw = Unescape(rest.substr(blank + 1));
    run_.trace.log.push_back({Number("0x" + rest.substr(0, blank)), TraceText(raw), step_});
    // Counts the unescaped bytes before line ends are shortened: "a\r\n" counts 3 although the
    // trace keeps 2 characters.
    Count().logBytes += raw.size();
  }

  // The words are the line number, the file and the expression. Unescaping comes after the split,
  // so an escaped blank cannot break a field in two.
  void Assert(const std::string& rest) {
    std::vector<std::string> words = Words(rest);
    if (!Traced() || words.size() < 3) {
      return;
    }
    std::string file = Unescape(words[1]);
    for (const char* root : {"/OskanSetBayAndSlotPkg/", "/MdePkg/"}) {
      size_t at = file.find(root);
      if (at != std::string::npos) {
        // Cuts the build machine's folder off the path. The package's own files lose the package
        // name too, while MdePkg files keep theirs: "/b/MdePkg/Library/X.c" becomes
        // "MdePkg/Library/X.c". A path with neither root stays whole.
        file = file.substr(at + (std::string(root) == "/MdePkg/" ? 1 : std::string(root).size()));
        break;
      }
    }
    run_.trace.asserts.push_back({file, Number(words[0]), Unescape(words[2]), step_});
  }

  // Before the window opens there are no steps yet, so counts go to load_, which is then copied in
  // as step 0 with what it has counted.
  host::Counters& Count() { return step_ < run_.trace.steps.size() ? run_.trace.steps[step_].counters : load_.counters; }

  // The first word picks the branch, and a line of unknown kind or with too few words is ignored.
  // Map and slot lines carry no owner: they belong to the call that last_ points to, so their
  // order in the log matters.
  void Test(const std::string& rest) {
    std::vector<std::string> words = Words(rest);
    if (words.empty()) {
      return;
    }
    std::map<std::string, std::string> fields = Fields(rest);
    const std::string& kind = words[0];
    if (kind == "protocol") {
      protocol_ = true;
    } else if (kind == "error") {
      run_.problems.push_back("the test driver: " + rest);
    } else if (kind == "function" && words.size() >= 4) {
      auto location = ParseLocation(words[3]);
      if (location) {
        if (words[1] == "before") {
          // The position in this list must equal the handle number in the config lines, because
          // Board uses it to look up the dumps.
          handles_.push_back(*location);
        }
      }
    } else if (kind == "config" && words.size() >= 5) {
      Dump(words[1] == "before" ? before_ : after_, Number(words[2]), Number(words[3]), HexBytes(words[4]));
    } else if (kind == "window") {
      windowState_ = words.size() > 1 && words[1] == "begin" ? Window::Inside : Window::After;
      // The key identifies the window file in QEMU's trace, where QemuWrites looks for its two
      // selections.
      windowKey_ = Number(fields["key"]);
      if (windowState_ == Window::Inside) {
        // The driver's load becomes step 0. Lines that follow still count towards it until a step
        // begins.
        run_.trace.steps.push_back(load_);
      }
    } else if (kind == "step" && words.size() >= 4) {
      Step(words, fields);
    } else if (kind == "listener" && words.size() >= 3 && !run_.trace.events.empty()) {
      host::CallRecord call;
      call.call = words[1];
      call.status = Number(fields["status"]);
      Handed(call);
      run_.trace.events.back().listenerCalls.push_back(call);
      // This points into a vector, so the call's map and slot lines must come before that vector
      // grows again.
      last_ = &run_.trace.events.back().listenerCalls.back();
    } else if (kind == "event" && words.size() >= 2) {
      Event(words[1]);
    } else if (kind == "map") {
      Map(words, fields);
    } else if (kind == "slot" && words.size() >= 2 && last_ != nullptr && last_->records) {
      host::SlotRecord record;
      host::Bytes bytes = HexBytes(words[1]);
      // Copies no more than a record holds; a shorter line leaves the remaining bytes as they were
      // initialised.
      std::copy_n(bytes.begin(), std::min(bytes.size(), record.bytes.size()), record.bytes.begin());
      if (!last_->records->empty()) {
        // Links the previous record to the one about to be added. With one record in the list the
        // size is 1, which is the index the new record gets.
        last_->records->back().next = last_->records->size();
      }
      last_->records->push_back(record);
    } else if (kind == "ipmi") {
      host::IpmiExchange exchange;
      exchange.netFn = static_cast<uint8_t>(Number(fields["netfn"]));
      exchange.lun = static_cast<uint8_t>(Number(fields["lun"]));
      exchange.command = static_cast<uint8_t>(Number(fields["cmd"]));
      exchange.status = Number(fields["status"]);
      exchange.step = step_;
      // The request and response lines that follow fill in this latest exchange, so it is added
      // before its bytes are known.
      run_.trace.ipmi.push_back(exchange);
      Count().ipmiExchanges++;
    } else if ((kind == "ipmi-request" || kind == "ipmi-response") && !run_.trace.ipmi.empty()) {
      (kind == "ipmi-request" ? run_.trace.ipmi.back().request : run_.trace.ipmi.back().response) =
          HexBytes(words.size() > 1 ? words[1] : "");
    } else if (kind == "write" && words.size() >= 2) {
      auto location = ParseLocation(words[1]);
      if (location) {
        // The step is noted here because QEMU's trace does not know it; ConfigWrites takes it over
        // for the matching write.
        watched_.push_back({*location, static_cast<uint32_t>(Number(fields["offset"])),
                            static_cast<uint8_t>(Number(fields["width"])), Number(fields["before"]),
                            Number(fields["value"]), Number(fields["after"]), step_});
      }
    } else if (kind == "smbios" && words.size() >= 2) {
      (words[1] == "entry" ? smbiosEntry_ : smbiosTable_) = HexBytes(words.size() > 2 ? words[2] : "");
    } else if (kind == "probe") {
      probe_.call = "GetNVMeBaySlotMap";
      probe_.status = Number(fields["status"]);
      // From here on, map lines describe the probe's result and leave the steps' records alone.
      last_ = &probe_;
    }
  }

  void Dump(std::map<size_t, Config>& dumps, size_t handle, size_t offset, const host::Bytes& row) {
    // The first row for a handle creates an all-zero configuration space, and each row overwrites
    // its own part. Bytes past the end of the space are dropped.
    Config& config = dumps.try_emplace(handle, Config{}).first->second;
    for (size_t i = 0; i < row.size() && offset + i < config.size(); i++) {
      config[offset + i] = row[i];
    }
  }

  // A step has a begin line that makes its record and a later line that completes it with status
  // and pool figures. Whatever is logged between the two is booked to this step through step_.
  void Step(const std::vector<std::string>& words, std::map<std::string, std::string>& fields) {
    size_t index = Number(words[1]);
    if (words[3] == "begin") {
      step_ = index;
      // Fills up to the index, so the record exists even if numbers were skipped; skipped steps
      // stay empty.
      while (run_.trace.steps.size() <= index) {
        run_.trace.steps.push_back({});
      }
      run_.trace.steps[index].call = words[2];
      return;
    }
    if (index >= run_.trace.steps.size()) {
      return;
    }
    host::CallRecord& step = run_.trace.steps[index];
    step.status = Number(fields["status"]);
    Handed(step);
    run_.trace.pool.allocations += Number(fields["allocations"]);
    run_.trace.pool.frees += Number(fields["frees"]);
    run_.trace.pool.outstandingBytes += Number(fields["outstanding"]);
    // Map and slot lines for a step are expected after its closing line, since only now does last_
    // point to it.
    last_ = &step;
  }

  // A GetPcieSsdSlotInfoList that succeeded hands out records (none, perhaps).
  static void Handed(host::CallRecord& call) {
    // EFI error codes have the top bit set in a 64-bit status: 0x8000000000000003 gives no list,
    // while 0 gives an empty one. Without the list, the slot lines that follow are ignored.
    if (call.call == "GetPcieSsdSlotInfoList" && (call.status & 0x8000000000000000ULL) == 0) {
      call.records.emplace();
    }
  }

  void Event(const std::string& name) {
    host::EventRecord event;
    event.event = name;
    // Any name other than the completed event's gets the data-available GUID.
    event.guid = host::GuidText(name == kCompletedEvent ? gNvmeTessaroBaySlotDataCompletedGuid
                                                        : gNvmeLegacyBaySlotDataAvailableGuid);
    event.step = step_;
    run_.trace.events.push_back(event);
  }

  void Map(const std::vector<std::string>& words, std::map<std::string, std::string>& fields) {
    if (last_ == nullptr || words.size() < 2) {
      return;
    }
    if (words[1] == "counts") {
      // The counts line opens the map, and port lines without it are ignored. A second one for the
      // same call starts the map afresh.
      last_->map.emplace();
      return;
    }
    if (!last_->map) {
      return;
    }
    if (words[1] == "drive") {
      last_->map->drivePorts.push_back({static_cast<uint8_t>(Number(fields["segment"])),
                                        static_cast<uint8_t>(Number(fields["bus"])), PortName(fields["port"]),
                                        static_cast<uint8_t>(Number(fields["bay"])),
                                        static_cast<uint8_t>(Number(fields["slot"]))});
    } else if (words[1] == "switchlink" || words[1] == "root") {
      (words[1] == "root" ? last_->map->rootPorts : last_->map->switchLinkPorts)
          .push_back({static_cast<uint8_t>(Number(fields["bus"])), PortName(fields["port"])});
    }
  }

  // QEMU's configuration writes between the two selections of the window file.
  std::vector<TracedWrite> QemuWrites() {
    // Counts selections of the window file as it reads: 0 is before the steps, 1 during them and 2
    // after. Only writes seen while the count is 1 are kept.
    std::vector<TracedWrite> writes;
    std::istringstream trace(ReadFile(directory_ + "/trace.log"));
    std::string line;
    char key[16];
    // The key is written as QEMU prints it, with at least four hex digits: 42 becomes "key
    // 0x002a".
    std::snprintf(key, sizeof(key), "key 0x%04llx", static_cast<unsigned long long>(windowKey_));
    int selections = 0;
    while (std::getline(trace, line)) {
      if (line.find("fw_cfg_select") != std::string::npos && line.find(key) != std::string::npos) {
        selections++;
        continue;
      }
      size_t at = line.find("pci_cfg_write ");
      if (selections != 1 || at == std::string::npos) {
        continue;
      }
      char device[64];
      unsigned bus, slot, function, offset, value;
      if (std::sscanf(line.c_str() + at, "pci_cfg_write %63s %x:%x.%x @0x%x <- 0x%x", device, &bus, &slot, &function,
                      &offset, &value) == 6) {
        // The trace line names no segment, so the board's single kSegment is filled in.
        writes.push_back({{kSegment, static_cast<uint8_t>(bus), static_cast<uint8_t>(slot),
                           static_cast<uint8_t>(function)},
                          offset, value});
      }
    }
    if (selections != 2) {
      run_.problems.push_back("QEMU's trace shows " + std::to_string(selections) +
                              " selections of the window file, not 2: its configuration writes cannot be cut to the steps");
    }
    return writes;
  }

  // Every write QEMU's trace shows, with the width and the registers before
  // and after that the firmware's watch saw for it.
  void ConfigWrites() {
    std::vector<TracedWrite> traced = QemuWrites();
    // The two lists are paired by position, so an entry found in only one of them can make the
    // pairs after it differ as well. Running to the longer length reports the leftovers of either
    // list.
    for (size_t i = 0; i < std::max(traced.size(), watched_.size()); i++) {
      if (i >= traced.size()) {
        char text[120];
        std::snprintf(text, sizeof(text), "the firmware wrote %s offset 0x%x, which QEMU's trace does not show",
                      LocationText(watched_[i].location).c_str(), watched_[i].offset);
        run_.problems.push_back(text);
        continue;
      }
      const TracedWrite& t = traced[i];
      host::ConfigWrite write;
      write.port = Name(t.location);
      write.offset = t.offset;
      write.value = static_cast<uint32_t>(t.value);
      // Location, offset and value must all agree before the watch's width, registers and step are
      // taken over.
      if (i < watched_.size() && watched_[i].location == t.location && watched_[i].offset == t.offset &&
          watched_[i].value == t.value) {
        const WatchedWrite& w = watched_[i];
        write.width = w.width;
        write.before = static_cast<uint32_t>(w.before);
        write.after = static_cast<uint32_t>(w.after);
        write.step = w.step;
      } else {
        char text[160];
        std::snprintf(text, sizeof(text),
                      "QEMU's trace shows write %zu, %s offset 0x%x value 0x%llx, which no PCI I/O write of the "
                      "firmware made",
                      i, LocationText(t.location).c_str(), t.offset, static_cast<unsigned long long>(t.value));
        run_.problems.push_back(text);
        // With no matching watch entry the width and earlier contents are unknown. The write is
        // kept as four bytes wide, with the written value as both before and after.
        write.width = 4;
        write.before = write.after = write.value;
      }
      run_.trace.configWrites.push_back(write);
      if (write.step < run_.trace.steps.size()) {
        run_.trace.steps[write.step].counters.configWrites++;
      }
    }
  }

  // What reached the BMC, against what the driver sent.
  void BmcRequests() {
    std::istringstream log(ReadFile(directory_ + "/bmc-requests.log"));
    std::vector<host::Bytes> received;
    std::string line;
    while (std::getline(log, line)) {
      size_t at = line.find("data=");
      if (at != std::string::npos) {
        received.push_back(HexBytes(line.substr(at + 5)));
      }
    }
    std::vector<host::Bytes> sent;
    for (const host::IpmiExchange& e : run_.trace.ipmi) {
      sent.push_back(e.request);
    }
    // A silent BMC must have received nothing. Otherwise the requests must match in number, order
    // and bytes; equal numbers with different contents add "with other bytes".
    if (silentBmc_ ? !received.empty() : received != sent) {
      run_.problems.push_back("the BMC received " + std::to_string(received.size()) +
                              " requests, the driver sent " + std::to_string(sent.size()) +
                              (received.size() == sent.size() ? " with other bytes" : ""));
    }
  }

  // The board QEMU built against the scenario: every function in its place
  // and handle order, with the registers the driver reads.
  void Board() {
    std::vector<Location> order;
    std::map<Location, size_t> handleOf;
    for (size_t h = 0; h < handles_.size(); h++) {
      handleOf[handles_[h]] = h;
      // Devices that QEMU adds beyond the scenario are left out of the order, so they do not count
      // as a mismatch.
      if (names_.count(handles_[h]) != 0) {
        order.push_back(handles_[h]);
      }
    }
    std::vector<Location> expected;
    for (const host::PciFunction& f : scenario_.functions) {
      expected.push_back({f.segment, f.bus, f.device, f.function});
    }
    if (order != expected) {
      run_.problems.push_back("OVMF's PCI I/O handles list the scenario's functions in another order or place");
      // Looks for a known cause of the mismatch in the firmware's log, so that the report explains
      // the missing devices.
      if (ReadFile(directory_ + "/debug.log").find(kOutOfResources) != std::string::npos) {
        run_.problems.push_back(
            "OVMF's PCI bus driver ran out of resources for the board and left devices out: it gives every hot-plug "
            "port an I/O window of 4 KiB, and q35's I/O space holds about ten");
      }
    }
    for (size_t i = 0; i < scenario_.functions.size(); i++) {
      const host::PciFunction& f = scenario_.functions[i];
      auto handle = handleOf.find(expected[i]);
      if (handle == handleOf.end() || before_.count(handle->second) == 0) {
        run_.problems.push_back("QEMU has no function at " + LocationText(expected[i]) + " (" + f.name + ")");
        // A missing function still gets an entry, the scenario's own configuration, so finalConfig
        // stays parallel to the scenario's functions.
        run_.trace.finalConfig.push_back(f.config);
        continue;
      }
      Registers(f, before_[handle->second]);
      run_.trace.finalConfig.push_back(after_.count(handle->second) != 0 ? after_[handle->second] : f.config);
    }
  }

  // The registers the driver reads, as the scenario has them and as the
  // firmware found them before the first step.
  void Registers(const host::PciFunction& f, const Config& qemu) {
    constexpr size_t kVendorAndDevice = 0x00;
    constexpr size_t kBusNumbers = 0x18;
    // Keeps bytes 0x19 and 0x1A and masks out the primary bus: 0x00050403 becomes 0x00050400,
    // secondary bus 4 and subordinate bus 5.
    constexpr uint32_t kSecondaryAndSubordinate = 0xFFFF00;
    constexpr uint32_t kPortTypeBits = 0xF0;
    // Speed is in bits 0 to 3 and width in bits 4 to 9, so 0x44 means speed code 4 and four lanes.
    constexpr uint32_t kLinkSpeedAndWidth = 0x3FF;
    ConfigView have(f.config);
    ConfigView got(qemu);
    struct Field {
      const char* name;
      uint64_t scenario;
      uint64_t firmware;
    };
    // Each side's capabilities are located in its own configuration space, and their offsets are
    // compared as fields themselves.
    size_t pcie = got.Capability(kCapabilityPciExpress);
    size_t ssvid = got.Capability(kCapabilitySubsystemVendor);
    size_t scenarioPcie = have.Capability(kCapabilityPciExpress);
    size_t scenarioSsvid = have.Capability(kCapabilitySubsystemVendor);
    std::vector<Field> fields = {
        {"vendor and device ID", have.U32(kVendorAndDevice), got.U32(kVendorAndDevice)},
        {"header type", have.HeaderType(), got.HeaderType()},
        {"PCI Express capability", scenarioPcie, pcie},
        {"subsystem vendor capability", scenarioSsvid, ssvid},
        {"lock register 0xF60", have.Lock(), got.Lock()},
    };
    // The mask removes the multi-function bit, so both 0x01 and 0x81 count as a bridge header.
    // Other headers have no bus numbers here.
    if ((got.HeaderType() & 0x7F) == 0x01) {
      fields.push_back({"secondary and subordinate bus", have.U32(kBusNumbers) & kSecondaryAndSubordinate,
                        got.U32(kBusNumbers) & kSecondaryAndSubordinate});
    }
    // Registers inside the capability are compared only when both sides have it at the same
    // offset. Otherwise the offsets already differ in the list above, and one offset would not fit
    // both sides.
    if (pcie != 0 && pcie == scenarioPcie) {
      for (auto [name, offset, mask] :
           {std::tuple{"port type", kPcieCapabilities, kPortTypeBits},
            {"Device Control", kPcieDeviceControl, 0xFFFFu},
            {"Max Link Speed and Width", kPcieLinkCapabilities, kLinkSpeedAndWidth},
            {"Slot Capabilities", kPcieSlotCapabilities, 0xFFFFFFFFu}}) {
        fields.push_back({name, have.U32(pcie + offset) & mask, got.U32(pcie + offset) & mask});
      }
    }
    if (ssvid != 0 && ssvid == scenarioSsvid) {
      fields.push_back({"subsystem IDs", have.U32(ssvid + kSubsystemVendorId), got.U32(ssvid + kSubsystemVendorId)});
    }
    for (const Field& field : fields) {
      if (field.scenario != field.firmware) {
        char text[200];
        std::snprintf(text, sizeof(text), "%s: the firmware found %s 0x%llx, the scenario has 0x%llx", f.name.c_str(),
                      field.name, static_cast<unsigned long long>(field.firmware),
                      static_cast<unsigned long long>(field.scenario));
        run_.problems.push_back(text);
      }
    }
  }

  // ConfigWrites must run before the totals, as it fills the steps' write counters, and the JSON
  // comes last so that it contains everything gathered before it.
  void Finish() {
    ConfigWrites();
    BmcRequests();
    Board();
    for (host::CallRecord& step : run_.trace.steps) {
      run_.trace.counters.configWrites += step.counters.configWrites;
      run_.trace.counters.ipmiExchanges += step.counters.ipmiExchanges;
      run_.trace.counters.logBytes += step.counters.logBytes;
    }
    if (probe_.map) {
      run_.probeMap = probe_.map;
    }
    run_.probeStatus = probe_.status;
    run_.json = host::TraceToJson(scenario_, run_.trace);
    // The converter writes a number for each counter; replacing it with null keeps a count that
    // was never taken from reading as a real zero.
    Unmeasured(run_.json["counters"]);
    for (nlohmann::json& step : run_.json["steps"]) {
      Unmeasured(step["counters"]);
    }
    for (nlohmann::json& event : run_.json["events"]) {
      for (nlohmann::json& call : event["listenerCalls"]) {
        Unmeasured(call["counters"]);
      }
    }
  }

  static void Unmeasured(nlohmann::json& counters) {
    for (const char* key : kUnmeasured) {
      counters[key] = nullptr;
    }
  }

  // Load output is kept from Before, the steps run Inside, and log lines and assertions are
  // dropped After.
  enum class Window { Before, Inside, After };

  const host::Scenario& scenario_;
  std::string directory_;
  bool silentBmc_;
  std::map<Location, std::string> names_;
  FirmwareRun run_;
  bool protocol_ = false;
  host::Bytes smbiosEntry_;  // the "smbios entry" and "smbios table" lines
  host::Bytes smbiosTable_;
  Window windowState_ = Window::Before;
  uint64_t windowKey_ = 0;
  // Index of the current step in the trace, and 0 while the driver loads.
  size_t step_ = 0;
  host::CallRecord load_{"load", EFI_SUCCESS, std::nullopt, std::nullopt, {}};
  host::CallRecord probe_;
  // The call that the next map and slot lines describe; null until a step, listener or probe line
  // sets it.
  host::CallRecord* last_ = nullptr;
  std::vector<Location> handles_;
  std::map<size_t, Config> before_;
  std::map<size_t, Config> after_;
  std::vector<WatchedWrite> watched_;
};

}  // namespace

// The reader lives only for this call, so its reference to the scenario cannot outlast the
// caller's object.
FirmwareRun ReadRun(const host::Scenario& scenario, const std::string& directory, bool silentBmc) {
  return RunReader(scenario, directory, silentBmc).Read();
}

}  // namespace sim::qemu
