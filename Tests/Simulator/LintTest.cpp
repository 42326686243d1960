// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Lint: one case per rule on the small board, a clean board without any
// warning, the re-derived pairing held against the driver's own map, and the
// README's table of rules.
#include <functional>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "DefaultScenario.h"
#include "Lint.h"
#include "MapDerivation.h"
#include "SimulatorBoard.h"

namespace {

using simtest::json;

// Returns a reference, so edits through it change the board. The cases rely on the small board's
// order: 0 is rp0, 1 nvme0, 2 rpS, 3 usp, 4 dsp0. New functions are appended, which keeps these
// indexes valid.
json& Functions(json& board) { return board["pci"]["functions"]; }

// A second hot-plug platform downstream port under usp, with nvme behind it.
void AddDsp1(json& board) {
  Functions(board).push_back({{"name", "dsp1"}, {"location", "0000:03:01.0"}, {"type", "downstreamPort"},
                              {"secondaryBus", 5}, {"hotPlug", true}, {"ssvid", "platform"}});
  Functions(board).push_back({{"name", "nvme1"}, {"location", "0000:05:00.0"}, {"type", "nvme"}});
  // Bus 5 must lie in the ranges of both bridges above it, usp here and rpS next; otherwise the
  // board would also break the bus range rules.
  board["pci"]["functions"][3]["subordinateBus"] = 5;
  board["pci"]["functions"][2]["subordinateBus"] = 5;
}

// The field rules is the exact set of rules the edit sets off, with any that follow from the
// first. The name doubles as the key for CaseNamed().
struct Case {
  const char* name;
  std::function<void(json&)> edit;
  std::set<std::string> rules;
};

const Case kCases[] = {
    {"clean board", [](json&) {}, {}},
    {"direct path names no function",
     [](json& b) { b["dpiPci2"]["direct"][0] = {{"locationType", 0x12}, {"devicePath", "PciRoot(0x1)/Pci(0x7,0x0)"},
                                                {"bay", 1}, {"slot", 2}}; },
     // rp0 is then a drive-capable port that nothing maps.
     {"direct-port-missing", "candidate-unpaired"}},
    {"direct port without hot-plug", [](json& b) { Functions(b)[0]["hotPlug"] = false; }, {"direct-port-not-hotplug"}},
    {"direct entry without a slot", [](json& b) { b["dpiPci2"]["direct"][0]["slot"] = 0xFF; },
     // rp0 is then a drive-capable port that nothing maps.
     {"direct-bay-slot-unset", "candidate-unpaired"}},
    {"switch entry no port takes",
     [](json& b) { b["dpiPci2"]["switch"].push_back({{"rootPort", "rpS"}, {"bay", 5}, {"slot", 4}}); },
     {"switch-entry-unused"}},
    {"switch port no entry pairs", AddDsp1, {"candidate-unpaired"}},
    {"bay 8 slot 33 composes as bay 0 slot 1",
     [](json& b) {
       // The composed number is 0x80 plus three bay bits above five slot bits: bay 1 slot 2 gives
       // 0x0A2. Bay 8 wraps to 0 and slot 33 to 1, so both ports end at 0x081.
       b["dpiPci2"]["direct"][0]["bay"] = 0;
       b["dpiPci2"]["direct"][0]["slot"] = 1;
       b["dpiPci2"]["switch"][0]["bay"] = 8;
       b["dpiPci2"]["switch"][0]["slot"] = 33;
     },
     {"slot-number-collision", "bay-above-7"}},
    {"bay above 7", [](json& b) { b["dpiPci2"]["switch"][0]["bay"] = 9; }, {"bay-above-7"}},
    {"one port in the direct table twice",
     [](json& b) { b["dpiPci2"]["direct"].push_back({{"locationType", 0x12}, {"port", "rp0"}, {"bay", 1}, {"slot", 3}}); },
     {"duplicate-bus"}},
    {"root bus 0x80 without its host bridge",
     [](json& b) { b["pci"]["hostBridges"].erase(1); },
     {"root-bus-without-host-bridge"}},
    {"a bus inside the switch's range that no bridge leads to",
     [](json& b) {
       // The ranges of rpS and usp are widened to take in bus 5, but no bridge has 5 as its
       // secondary bus, so ep5 has nothing that leads to it.
       Functions(b)[2]["subordinateBus"] = 5;
       Functions(b)[3]["subordinateBus"] = 5;
       Functions(b).push_back({{"name", "ep5"}, {"location", "0000:05:00.0"}, {"type", "endpoint"}});
     },
     {"bus-without-bridge"}},
    {"root port without a subordinate bus above its switch",
     [](json& b) { Functions(b)[2].erase("subordinateBus"); },
     // The cause, and what it leads to: the switch's ports do not find rpS above them.
     {"bus-range-misses-child", "switch-entry-unused", "candidate-unpaired"}},
    {"legacy path: the BMC answers a bus it does not know with bay 0 slot 0",
     [](json& b) {
       b["dsf"] = {{"features", {54}}};
       // Only rp0's bus 0x81 is mapped, to bay 0 slot 0. The bus of dsp0, 0x04, is not in the
       // table and gets the same answer, so both ports compose 0x080.
       b["bmc"]["storageMapping"] = {{"0x81", {{"bay", 0}, {"slot", 0}}}};
     },
     {"written-slot-collision"}},
    {"hot-plug direct-connect root port on bus 0",
     [](json& b) {
       // The three edits belong together: the port moves to bus 0, its secondary bus becomes 1,
       // and the drive follows to bus 1 so that it still sits behind the port.
       Functions(b)[0]["location"] = "0000:00:01.0";
       Functions(b)[0]["secondaryBus"] = 1;
       Functions(b)[1]["location"] = "0000:01:00.0";
     },
     {"drive-port-without-record"}},
    {"platform switch with a third vendor ID", [](json& b) { Functions(b)[3]["vendorId"] = "0x8086"; },
     {"switch-lock-skipped"}},
    {"root port from a real dump",
     [](json& b) {
       // The whole entry is replaced, so type and hot-plug come from the dump. The bus numbers are
       // given here to keep nvme0 on bus 0x81 below the port.
       Functions(b)[0] = {{"name", "rp0"}, {"location", "0000:80:01.0"}, {"secondaryBus", "0x81"},
                          {"subordinateBus", "0x81"},
                          {"configDump", simtest::ReadSourceFile("Scenarios/realdata/root-port-hotplug-4k.txt")}};
     },
     {"dump-value-changed"}},
    {"25 drives in one bay",
     [](json& b) {
       // 24 more root ports with drives on the second host bridge, all in bay 1.
       for (int i = 2; i <= 25; i++) {
         char location[16];
         // The device number is written in hex: 2 to 25 become 02 to 19, within the 32 devices of
         // a bus. Secondary buses run from 0x83 to 0x9A and slots from 4 to 27, so nothing
         // collides, and rp0 makes the 25th drive port in bay 1.
         std::snprintf(location, sizeof(location), "0000:80:%02x.0", i);
         std::string name = "rp" + std::to_string(i);
         Functions(b).push_back({{"name", name}, {"location", location}, {"type", "rootPort"},
                                 {"secondaryBus", 0x81 + i}, {"hotPlug", true}});
         b["dpiPci2"]["direct"].push_back({{"locationType", 0x12}, {"port", name}, {"bay", 1}, {"slot", i + 2}});
       }
     },
     {"bay-over-24"}},
};

// Starts from a fresh small board on each call, so the edit of one case cannot leak into another.
json CaseBoard(const Case& c) {
  json board = simtest::SmallBoard();
  c.edit(board);
  return board;
}

TEST(SimulatorLint, EachRuleOnItsOwnBoard) {
  for (const Case& c : kCases) {
    std::vector<sim::Warning> warnings = sim::Lint(simtest::Run(CaseBoard(c)));
    std::set<std::string> rules;
    std::string texts;
    for (const sim::Warning& w : warnings) {
      rules.insert(w.rule);
      texts += "\n  " + w.text + " [" + w.rule + "]";
    }
    // Sets are compared, so a rule that fires several times counts once, while a rule too many or
    // too few fails the case. The collected texts serve only the failure message.
    EXPECT_EQ(rules, c.rules) << c.name << texts;
  }
}

// An unknown name is recorded as a failure, yet the clean board is returned so that the caller
// still has something to run.
const Case& CaseNamed(const std::string& name) {
  for (const Case& c : kCases) {
    if (c.name == name) {
      return c;
    }
  }
  ADD_FAILURE() << "no case " << name;
  return kCases[0];
}

// Every rule has a case above, and only the rules LintRules() lists are used.
TEST(SimulatorLint, EveryRuleHasItsCase) {
  std::set<std::string> listed, tested;
  for (const sim::LintRule& rule : sim::LintRules()) {
    listed.insert(rule.name);
  }
  for (const Case& c : kCases) {
    tested.insert(c.rules.begin(), c.rules.end());
  }
  // Equality works both ways: a listed rule without a case is missing on the left, and a case that
  // names an unlisted rule is missing on the right.
  EXPECT_EQ(tested, listed);
}

// What a user reads: the ports, the values, and where the values came from.
TEST(SimulatorLint, WarningsNameWhatAndWhy) {
  const struct {
    const char* board;
    std::string text;
    bool note;
  } expected[] = {
      {"bay 8 slot 33 composes as bay 0 slot 1",
       "dsp0 (bay 8, slot 33) and rp0 (bay 0, slot 1) both get Physical Slot Number 0x081", false},
      {"legacy path: the BMC answers a bus it does not know with bay 0 slot 0",
       "dsp0 and rp0 both end up with Physical Slot Number 0x080 (bay 0 slot 0); dsp0: the BMC answered bay 0 slot 0 "
       "for bus 0x04, a bus its storage mapping lacks; rp0: the BMC answered bay 0 slot 0 for bus 0x81",
       false},
      {"hot-plug direct-connect root port on bus 0",
       "drive port rp0 (0000:00:01.0), bay 1 slot 2, is in the map, so the BMC is told of it and its Physical Slot "
       "Number is written, but GetPcieSsdSlotInfoList gives it no slot record: it is a hot-plug root port on bus 0, "
       "and only root ports off bus 0 are taken",
       false},
      {"root port without a subordinate bus above its switch",
       "rpS (0000:00:02.0) has bus range 0x02..0x02 (subordinateBus missing or equal to secondaryBus), which does not "
       "hold 0x03..0x04 of usp (0000:02:00.0) on its secondary bus: the device paths of the functions on buses past "
       "0x02 do not pass through rpS, so the driver does not find it above them",
       false},
      {"platform switch with a third vendor ID",
       "upstream port usp (0000:02:00.0) has the subsystem vendor 0x1E5A of a platform switch, but vendor ID 0x8086, "
       "neither 0x10B5 nor 0x1000: the driver never unlocks its lock register 0xF60 around the BMC exchange although 1 "
       "hot-plug downstream port sits below it",
       false},
      {"root port from a real dump",
       "rp0 (0000:80:01.0, from a real dump): the driver overwrites its Physical Slot Number 327 with 0x0A2 (bay 1 slot "
       "2) and lowers its max payload from 512 to 256 bytes",
       true},
  };
  for (const auto& e : expected) {
    std::vector<sim::Warning> warnings = sim::Lint(simtest::Run(CaseBoard(CaseNamed(e.board))));
    // The whole text must match, so a change of wording, port name or number in a warning has to
    // be made in the table above as well.
    auto found = std::find_if(warnings.begin(), warnings.end(), [&](const sim::Warning& w) { return w.text == e.text; });
    // Must stop the test, because found is dereferenced on the next line.
    ASSERT_NE(found, warnings.end()) << e.board << "\n" << e.text;
    EXPECT_EQ(found->note, e.note) << e.board;
    // Notes do not count for AnyWarning. The board with the real dump sets off one rule, and its
    // entry is a note, so the answer there is false; the other boards listed hold at least one
    // real warning.
    EXPECT_EQ(sim::AnyWarning(warnings), !e.note) << e.board;
  }
}

// The README's table of lint rules has one row per rule, in the same order.
TEST(SimulatorLint, ReadmeTableListsEveryRule) {
  std::string readme = simtest::ReadSourceFile("README.md");
  size_t table = readme.find("| rule | what |");
  ASSERT_NE(table, std::string::npos);
  std::vector<std::string> rows;
  std::regex row(R"(^\| `([a-z0-9-]+)` \|)");
  std::istringstream lines(readme.substr(table));
  // The first empty line ends the table. Its heading and separator rows do not match the pattern,
  // because they have no rule name in backticks.
  for (std::string line; std::getline(lines, line) && !line.empty();) {
    std::smatch m;
    if (std::regex_search(line, m, row)) {
      rows.push_back(m[1]);
    }
  }
  std::vector<std::string> rules;
  for (const sim::LintRule& rule : sim::LintRules()) {
    rules.push_back(rule.name);
  }
  // Vectors are compared, so a row that is missing, repeated or out of order fails.
  EXPECT_EQ(rows, rules);
}

// The pairing lint re-derives (candidates, pass-over, switch links, entries
// by root port) gives the drive ports and switch links the driver maps, and
// the candidates are the ports the driver hands out slot records for.
TEST(SimulatorLint, DerivedPairingMatchesTheDriversMap) {
  std::vector<std::pair<std::string, json>> boards;
  // The boards with faults are included on purpose: the derivation has to agree with the driver on
  // a broken board too, or lint would explain the wrong result.
  for (const Case& c : kCases) {
    boards.push_back({c.name, CaseBoard(c)});
  }
  // The default scenario contains comments, which the last argument lets the parser skip; a syntax
  // error throws.
  boards.push_back({"default board", json::parse(sim::kDefaultScenario, nullptr, true, true)});
  json passOver = simtest::SmallBoard();
  AddDsp1(passOver);
  passOver["dpiNvme"]["portInfo"] = 1;
  boards.push_back({"first vendor port passed over", passOver});
  json linked = simtest::SmallBoard();
  // A second switch behind dsp0: dsp0 becomes a switch link, dsp2 the drive port.
  Functions(linked)[1]["location"] = "0000:81:00.0";
  // The new switch sits on bus 4, behind dsp0. Its inner bus is 6, and dsp2 leads from there to
  // bus 7.
  Functions(linked).push_back({{"name", "usp2"}, {"location", "0000:04:00.0"}, {"type", "upstreamPort"},
                               {"secondaryBus", 6}, {"subordinateBus", 7}, {"ssvid", "platform"}});
  Functions(linked).push_back({{"name", "dsp2"}, {"location", "0000:06:00.0"}, {"type", "downstreamPort"},
                               {"secondaryBus", 7}, {"hotPlug", true}, {"ssvid", "0x1000"}});
  // All three bridges above the new switch, dsp0, usp and rpS, must reach up to bus 7, or its
  // ports would fall outside their ranges.
  Functions(linked)[4]["subordinateBus"] = 7;
  Functions(linked)[3]["subordinateBus"] = 7;
  Functions(linked)[2]["subordinateBus"] = 7;
  boards.push_back({"switch behind a switch", linked});

  for (const auto& [name, board] : boards) {
    sim::Session session = simtest::Run(board);
    // Both sides start from the same loaded scenario: DeriveMap() works from its topology, while
    // session.map is what the driver's run left behind.
    sim::Topology topology(session.scenario);
    sim::MapDerivation derived = sim::DeriveMap(topology);
    ASSERT_TRUE(session.map.has_value()) << name << ": " << session.mapSource;
    // Tuples in vectors compare order as well as content, so the derivation must list the drive
    // ports in the driver's sequence.
    std::vector<std::tuple<int, int, std::string, int, int>> driver, ours;
    for (const host::DrivePortRecord& r : session.map->drivePorts) {
      driver.emplace_back(r.segment, r.bus, r.port, r.bay, r.slot);
    }
    for (const sim::DerivedDrivePort& d : derived.drivePorts) {
      ours.emplace_back(d.segment, d.bus, topology.Function(d.port).name, d.bay, d.slot);
    }
    EXPECT_EQ(ours, driver) << name;
    std::vector<std::string> driverLinks, ourLinks;
    for (const host::BridgePortRecord& r : session.map->switchLinkPorts) {
      driverLinks.push_back(r.port);
    }
    for (size_t port : derived.switchLinkPorts) {
      ourLinks.push_back(topology.Function(port).name);
    }
    EXPECT_EQ(ourLinks, driverLinks) << name;

    // The slot-record service qualifies ports by the same rule: one record
    // per candidate that is not a switch link, on its secondary bus.
    std::multiset<int> recordBuses, candidateBuses;
    // A multiset ignores order but keeps repeats, so two records for one bus need two candidates.
    // Steps without records add nothing.
    for (const host::CallRecord& step : session.trace.steps) {
      for (const host::SlotRecord& record : step.records.value_or(std::vector<host::SlotRecord>{})) {
        recordBuses.insert(record.bytes[0x0F]);
      }
    }
    // Candidates come from two lists, drive ports with a switchEntry and ports left unpaired,
    // because a port can have a slot record without being paired with a bay and slot.
    for (const sim::DerivedDrivePort& d : derived.drivePorts) {
      if (d.switchEntry) {
        candidateBuses.insert(d.bus);
      }
    }
    for (size_t port : derived.unpairedCandidates) {
      candidateBuses.insert(topology.Function(port).config[0x19]);
    }
    // Without this, two empty sets would compare equal and the next check would prove nothing.
    EXPECT_FALSE(recordBuses.empty()) << name;
    EXPECT_EQ(candidateBuses, recordBuses) << name;
    // The ports lint expects records for, in the order the driver lists them.
    std::vector<int> orderedRecordBuses, derivedRecordBuses;
    // The same records again, now in a vector, since the multiset above cannot show a wrong order.
    for (const host::CallRecord& step : session.trace.steps) {
      for (const host::SlotRecord& record : step.records.value_or(std::vector<host::SlotRecord>{})) {
        orderedRecordBuses.push_back(record.bytes[0x0F]);
      }
    }
    for (size_t port : derived.slotRecordPorts) {
      derivedRecordBuses.push_back(topology.Function(port).config[0x19]);
    }
    EXPECT_TRUE(derived.slotListRuns) << name;
    EXPECT_EQ(derivedRecordBuses, orderedRecordBuses) << name;
  }
}

}  // namespace
