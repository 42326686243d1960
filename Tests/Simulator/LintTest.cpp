// Lint: one case per rule on the small board, a clean board without any
// warning, and the re-derived pairing held against the driver's own map.
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "DefaultScenario.h"
#include "Lint.h"
#include "MapDerivation.h"
#include "SimulatorBoard.h"

namespace {

using simtest::json;

json& Functions(json& board) { return board["pci"]["functions"]; }

// A second hot-plug platform downstream port under usp, with nvme behind it.
void AddDsp1(json& board) {
  Functions(board).push_back({{"name", "dsp1"}, {"location", "0000:03:01.0"}, {"type", "downstreamPort"},
                              {"secondaryBus", 5}, {"hotPlug", true}, {"ssvid", "platform"}});
  Functions(board).push_back({{"name", "nvme1"}, {"location", "0000:05:00.0"}, {"type", "nvme"}});
  board["pci"]["functions"][3]["subordinateBus"] = 5;
  board["pci"]["functions"][2]["subordinateBus"] = 5;
}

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
    {"25 drives in one bay",
     [](json& b) {
       // 24 more root ports with drives on the second host bridge, all in bay 1.
       for (int i = 2; i <= 25; i++) {
         char location[16];
         std::snprintf(location, sizeof(location), "0000:80:%02x.0", i);
         std::string name = "rp" + std::to_string(i);
         Functions(b).push_back({{"name", name}, {"location", location}, {"type", "rootPort"},
                                 {"secondaryBus", 0x81 + i}, {"hotPlug", true}});
         b["dpiPci2"]["direct"].push_back({{"locationType", 0x12}, {"port", name}, {"bay", 1}, {"slot", i + 2}});
       }
     },
     {"bay-over-24"}},
};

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
    EXPECT_EQ(rules, c.rules) << c.name << texts;
  }
}

TEST(SimulatorLint, CollisionNamesBothPortsAndTheValue) {
  const Case& collision = kCases[6];
  std::vector<sim::Warning> warnings = sim::Lint(simtest::Run(CaseBoard(collision)));
  bool found = false;
  for (const sim::Warning& w : warnings) {
    found = found || w.text == "dsp0 (bay 8, slot 33) and rp0 (bay 0, slot 1) both get Physical Slot Number 0x081";
  }
  EXPECT_TRUE(found) << collision.name;
}

// The pairing lint re-derives (candidates, pass-over, switch links, entries
// by root port) gives the drive ports and switch links the driver maps, and
// the candidates are the ports the driver hands out slot records for.
TEST(SimulatorLint, DerivedPairingMatchesTheDriversMap) {
  std::vector<std::pair<std::string, json>> boards;
  for (const Case& c : kCases) {
    boards.push_back({c.name, CaseBoard(c)});
  }
  boards.push_back({"default board", json::parse(sim::kDefaultScenario, nullptr, true, true)});
  json passOver = simtest::SmallBoard();
  AddDsp1(passOver);
  passOver["dpiNvme"]["portInfo"] = 1;
  boards.push_back({"first vendor port passed over", passOver});
  json linked = simtest::SmallBoard();
  // A second switch behind dsp0: dsp0 becomes a switch link, dsp2 the drive port.
  Functions(linked)[1]["location"] = "0000:81:00.0";
  Functions(linked).push_back({{"name", "usp2"}, {"location", "0000:04:00.0"}, {"type", "upstreamPort"},
                               {"secondaryBus", 6}, {"subordinateBus", 7}, {"ssvid", "platform"}});
  Functions(linked).push_back({{"name", "dsp2"}, {"location", "0000:06:00.0"}, {"type", "downstreamPort"},
                               {"secondaryBus", 7}, {"hotPlug", true}, {"ssvid", "0x1000"}});
  Functions(linked)[4]["subordinateBus"] = 7;
  Functions(linked)[3]["subordinateBus"] = 7;
  Functions(linked)[2]["subordinateBus"] = 7;
  boards.push_back({"switch behind a switch", linked});

  for (const auto& [name, board] : boards) {
    sim::Session session = simtest::Run(board);
    sim::Topology topology(session.scenario);
    sim::MapDerivation derived = sim::DeriveMap(topology);
    ASSERT_TRUE(session.map.has_value()) << name << ": " << session.mapSource;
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
    for (const host::CallRecord& step : session.trace.steps) {
      for (const host::SlotRecord& record : step.records.value_or(std::vector<host::SlotRecord>{})) {
        recordBuses.insert(record.bytes[0x0F]);
      }
    }
    for (const sim::DerivedDrivePort& d : derived.drivePorts) {
      if (d.switchEntry) {
        candidateBuses.insert(d.bus);
      }
    }
    for (size_t port : derived.unpairedCandidates) {
      candidateBuses.insert(topology.Function(port).config[0x19]);
    }
    EXPECT_FALSE(recordBuses.empty()) << name;
    EXPECT_EQ(candidateBuses, recordBuses) << name;
  }
}

}  // namespace
