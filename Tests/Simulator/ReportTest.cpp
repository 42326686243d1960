// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The report of a run on the small board: the tree in lspci's shape with
// what each port got, the BMC messages and the slot records decoded.
#include <algorithm>
#include <functional>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "Decode.h"
#include "Report.h"
#include "SimulatorBoard.h"

namespace {

using simtest::json;

std::string Report(const json& scenario, sim::ReportOptions options = {}) {
  std::ostringstream out;
  // Runs the whole scenario anew on each call and writes the report without colour codes, so that
  // the tests can search for plain text.
  sim::WriteReport(out, simtest::Run(scenario), options, sim::Style(false));
  return out.str();
}

TEST(SimulatorReport, TreeShowsEachPortBeforeAndAfter) {
  std::string report = Report(simtest::SmallBoard());
  const char* const expected[] = {
      // The tree lines themselves, drawn as lspci -tv draws them.
      "-+-[0000:00]---02.0-[02-04]----00.0-[03-04]----00.0-[04]-  dsp0  10b5:0001 downstream port\n",
      " \\-[0000:80]---01.0-[81]----00.0  nvme0  144d:a824 NVMe drive\n",
      // rp0: mapped by the direct table; slot number and max payload rewritten.
      "rp0: root port, hot-plug; drive port, bay 1 slot 2; behind: nvme0 (NVMe drive 144d:a824)",
      "slot number 0x005 -> 0x0A2 (bay 1 slot 2); max payload 128 bytes -> 256 bytes",
      // usp: unlocked around the BMC exchange, then locked again.
      "lock 0xF60 0x00000012 -> 0x40000012 -> 0x00000012, ends locked",
      // dsp0: paired with the switch entry, nothing behind it.
      "dsp0: downstream port, hot-plug, ssvid 0x1E5A; drive port, bay 5 slot 3; behind: nothing (empty slot)",
      "slot number 0x000 -> 0x1A3 (bay 5 slot 3); max payload 256 bytes (unchanged)",
      "rpS: root port, no hot-plug; root port above switch drives",
  };
  // Each text is searched for on its own, so neither their order nor other lines of the report
  // matter. A failure prints the whole report beside the missing text.
  for (const char* text : expected) {
    EXPECT_NE(report.find(text), std::string::npos) << text << "\n" << report;
  }
}

// What sits behind a port: a switch's downstream ports wherever they sit on
// its secondary bus, an empty slot only below a port that holds one.
TEST(SimulatorReport, TreeSaysWhatIsBehindEachPort) {
  json board = simtest::SmallBoard();
  board["pci"]["functions"][4]["location"] = "0000:03:01.0";  // dsp0 off device 0, as on real switches
  json lone = simtest::SmallBoard();
  // Index 4 is dsp0. The erase goes by position, so a change to the order of SmallBoard's
  // functions would make this case drop another one.
  lone["pci"]["functions"].erase(4);  // usp without its downstream port
  json two = simtest::SmallBoard();
  two["pci"]["functions"].push_back({{"name", "dsp1"}, {"location", "0000:03:02.0"}, {"type", "downstreamPort"},
                                     {"secondaryBus", 5}, {"hotPlug", true}, {"ssvid", "platform"}});
  // Functions 2 and 3 are rpS and usp, the bridges above dsp1. Their ranges end at bus 4 on the
  // small board and must grow to 5, or dsp1's secondary bus would lie outside them.
  two["pci"]["functions"][2]["subordinateBus"] = 5;
  two["pci"]["functions"][3]["subordinateBus"] = 5;
  // The line end after "nothing" in the second case is part of the check: a switch without
  // downstream ports must not be called an empty slot, while dsp1 in the last case must be.
  const std::pair<json, std::string> cases[] = {
      {board, "usp: upstream port, no hot-plug, ssvid 0x1E5A; not in the map; behind: dsp0 (downstream port 10b5:0001)"},
      {lone, "usp: upstream port, no hot-plug, ssvid 0x1E5A; not in the map; behind: nothing\n"},
      {two, "usp: upstream port, no hot-plug, ssvid 0x1E5A; not in the map; behind: 2 downstream ports (dsp0, dsp1)"},
      {two, "dsp1: downstream port, hot-plug, ssvid 0x1E5A; not in the map; behind: nothing (empty slot)"},
  };
  for (const auto& [scenario, line] : cases) {
    std::string report = Report(scenario);
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
  }
}

// Beside every status that is not plain success: why, in the user's words
// (and the scenario's keys), without --log.
TEST(SimulatorReport, StepsSayWhyTheyDidNotSucceed) {
  // Each case starts from a fresh small board, so no edit reaches the next one.
  auto with = [](const std::function<void(json&)>& edit) {
    json board = simtest::SmallBoard();
    edit(board);
    return board;
  };
  // Where a line holds several rows, they must follow each other directly in the report, and their
  // spaces check the column widths too: the status column is as wide as the longest status of that
  // run.
  const struct {
    const char* name;
    json scenario;
    std::string line;
  } cases[] = {
      {"no DPI NVMe", with([](json& b) { b.erase("dpiNvme"); }),
       "  1  service 1, SetPcieSsdBayAndSlotNumbersToBrovik  EFI_NOT_FOUND  DPI NVMe protocol not installed (no dpiNvme)\n"
       "  2  service 2, GetPcieSsdSlotInfoList               EFI_NOT_FOUND  DPI NVMe protocol not installed (no dpiNvme)\n"},
      {"no IPMI transport", with([](json& b) { b.erase("bmc"); }),
       "  1  service 1, SetPcieSsdBayAndSlotNumbersToBrovik  EFI_NOT_FOUND  IPMI transport not installed (no bmc)\n"},
      {"no direct-connect table",
       with([](json& b) {
         // Only the direct table goes and the protocol stays installed, unlike the next case. The
         // builder then returns 1, which the report prints under its UEFI warning name, and the
         // map is still published.
         b["dpiPci2"].erase("direct");
         b["steps"] = {"load", "PrepareNVMeBusToBaySlotMap"};
       }),
       "  1  service 3, PrepareNVMeBusToBaySlotMap  EFI_WARN_UNKNOWN_GLYPH  direct-connect table absent or empty: the map "
       "builder's result 1, EFI_WARN_UNKNOWN_GLYPH as UEFI names the value; the map was published\n"},
      {"no port tables",
       with([](json& b) {
         b.erase("dpiPci2");
         // The second call does not build again. It must therefore trace its failure back to step
         // 1 and repeat the reason found there.
         b["steps"] = {"load", "PrepareNVMeBusToBaySlotMap", "GetNVMeBaySlotMap"};
       }),
       "  1  service 3, PrepareNVMeBusToBaySlotMap  EFI_NOT_FOUND    DPI PCI-2 protocol not installed (no dpiPci2): no map\n"
       "  2  service 4, GetNVMeBaySlotMap           EFI_UNSUPPORTED  the map was not ready: the build in step 1 published "
       "nothing: DPI PCI-2 protocol not installed (no dpiPci2); a map is built once per boot\n"},
      {"no drive port in the tables",
       with([](json& b) {
         // Replaces the whole object, so the switch table goes as well and the walks have nothing
         // to find. With no prepare step before it, GetNVMeBaySlotMap starts the build itself, and
         // the reason says so.
         b["dpiPci2"] = {{"direct", json::array()}};
         b["steps"] = {"load", "GetNVMeBaySlotMap"};
       }),
       "  1  service 4, GetNVMeBaySlotMap  EFI_UNSUPPORTED  the map was not ready: the build this call began published "
       "nothing: the walks found no drive port; a map is built once per boot\n"},
      {"failed BMC exchanges",
       with([](json& b) {
         // Feature 54 selects the legacy path, which needs three exchanges here: one 0x35 query,
         // then a 0x37 question for each of the two drives. Exchanges are counted from 1, so 2 and
         // 3 are both 0x37 answers, hence "2 of 3".
         b["dsf"] = {{"features", {54}}};
         b["bmc"]["failExchanges"] = {2, 3};
       }),
       "  1  service 1, SetPcieSsdBayAndSlotNumbersToBrovik  EFI_SUCCESS  2 of 3 BMC exchanges failed (a failed 0x37 "
       "answer reads bay 0, slot 0); the service returns the event signal's status all the same, as its contract says\n"},
      {"nothing to send",
       with([](json& b) {
         // Without port tables there is no map, and no exchange takes place. The status is still
         // EFI_SUCCESS, so the reason beside it is the only hint that nothing was sent.
         b.erase("dpiPci2");
         b["steps"] = {"load", "SetPcieSsdBayAndSlotNumbersToBrovik"};
       }),
       "  1  service 1, SetPcieSsdBayAndSlotNumbersToBrovik  EFI_SUCCESS  nothing reached the BMC: no map, and "
       "GetNvmeBusSequence failed or listed no drive\n"},
      {"failed installation",
       with([](json& b) {
         b["faults"] = {{"failInstall", true}};
         // The run goes on after the failed load, so the later call has to be reported as well, as
         // one without a protocol to call.
         b["steps"] = {"load", "ConfigureMaxPayloadSize"};
       }),
       "  0  load                                EFI_DEVICE_ERROR  the protocol installation failed (faults.failInstall); "
       "the record was freed\n"
       "  1  service 5, ConfigureMaxPayloadSize  EFI_NOT_FOUND     no driver protocol to call: no load step installed it\n"},
  };
  for (const auto& c : cases) {
    std::string report = Report(c.scenario);
    EXPECT_NE(report.find(c.line), std::string::npos) << c.name << "\n" << c.line << "\n" << report;
  }
}

// Colour on a terminal changes nothing but the codes: columns stay aligned.
TEST(SimulatorReport, ColourLeavesTheLayoutAlone) {
  json board = simtest::SmallBoard();
  // Makes services fail, so that statuses with a reason beside them are part of the comparison.
  board.erase("dpiNvme");
  // One session is written twice, so a difference between the two texts can come only from the
  // style.
  sim::Session session = simtest::Run(board);
  std::ostringstream plain, coloured;
  sim::WriteReport(plain, session, {}, sim::Style(false));
  sim::WriteReport(coloured, session, {}, sim::Style(true));
  // Without this check the next one would also pass if no colour were ever written.
  EXPECT_NE(coloured.str(), plain.str());
  EXPECT_EQ(std::regex_replace(coloured.str(), std::regex("\x1b\\[[0-9;]*m"), ""), plain.str());
}

// The summary counts failed exchanges, and every count reads right for one.
TEST(SimulatorReport, SummaryCountsFailedExchangesInGoodEnglish) {
  json board = simtest::SmallBoard();
  // Keeps only rp0. The element is copied into the new array before the assignment drops the old
  // one. Its host bridge, the one of bus 0x80, is index 1 and must be kept with it, and the switch
  // table goes because its ports are gone.
  board["pci"]["functions"] = json::array({board["pci"]["functions"][0]});
  board["pci"]["hostBridges"] = json::array({board["pci"]["hostBridges"][1]});
  board["dpiPci2"].erase("switch");
  // The failure is set from the start but counts only once a step talks to the BMC: the first two
  // reports still say 0 exchanges and 0 failed.
  board["bmc"]["failExchanges"] = {1};
  board["steps"] = {"load"};
  board["listeners"] = json::array();
  std::string one = Report(board);
  EXPECT_NE(one.find("PCI tree (1 function)\n"), std::string::npos) << one;
  EXPECT_NE(one.find("Summary: 1 step (0 failed), 0 BMC exchanges (0 failed), 0 register writes, 0 events, 0 asserts;"),
            std::string::npos)
      << one;
  // The same board goes on with new steps, and each report starts a new run. Publishing the map is
  // the single event, which checks the singular "1 event" against "0 events" above.
  board["steps"] = {"load", "PrepareNVMeBusToBaySlotMap"};
  std::string built = Report(board);
  EXPECT_NE(built.find("Summary: 2 steps (0 failed), 0 BMC exchanges (0 failed), 0 register writes, 1 event, 0 asserts;"),
            std::string::npos)
      << built;
  // The only exchange fails, yet no step counts as failed, because the service itself returns
  // EFI_SUCCESS. The summary must keep the two counts apart.
  board["steps"] = {"load", "SetPcieSsdBayAndSlotNumbersToBrovik"};
  std::string failed = Report(board);
  EXPECT_NE(failed.find("Summary: 2 steps (0 failed), 1 BMC exchange (1 failed), 1 register write, 2 events, 0 asserts;"),
            std::string::npos)
      << failed;
  EXPECT_NE(failed.find("EFI_SUCCESS  1 of 1 BMC exchange failed; the service returns"), std::string::npos) << failed;
}

TEST(SimulatorReport, DecodesBmcMessagesOfBothPaths) {
  // The same board on both paths. By default one 0x54 message goes out for each bay; with feature
  // 54 one 0x35 message lists both drives and a 0x37 question follows for each bus.
  json legacy = simtest::SmallBoard();
  legacy["dsf"] = {{"features", {54}}};
  // The third exchange is the 0x37 question for bus 0x04. Bus 0x81 has been answered by then, so
  // one run shows both a good answer and a failed one.
  legacy["bmc"]["failExchanges"] = {3};
  struct Case {
    const char* name;
    json scenario;
    std::vector<std::string> lines;
  } cases[] = {
      {"slot-bus map", simtest::SmallBoard(),
       {"0x54 Set Drive Slot Bus Map: bay 1, 1 drive, payload size 53\n        (bus 0x81, slot 2, valid)",
        "0x54 Set Drive Slot Bus Map: bay 5, 1 drive, payload size 53\n        (bus 0x04, slot 3, valid)"}},
      {"legacy", legacy,
       {"0x35 Set Drive Map Query: connector 0, type 1, 2 drives\n        (valid 1, bus 0x81), (valid 1, bus 0x04)",
        "0x37 Get System Storage Mapping: asked bus 0x81, answered bay 2, slot 5 (response bytes 7, 8)",
        // The failed exchange left the zero-filled response alone.
        "EFI_DEVICE_ERROR\n      0x37 Get System Storage Mapping: asked bus 0x04, answered bay 0, slot 0",
        // The BMC's answer lands in the port's slot number.
        "slot number 0x005 -> 0x0C5 (bay 2 slot 5)"}},
  };
  // The path's name leads the failure message, since both cases go through the same check.
  for (const Case& c : cases) {
    std::string report = Report(c.scenario);
    for (const std::string& line : c.lines) {
      EXPECT_NE(report.find(line), std::string::npos) << c.name << ": " << line << "\n" << report;
    }
  }
}

TEST(SimulatorReport, SlotRecordsReadAsDmidecodePrintsTheirStructures) {
  json board = simtest::SmallBoard();
  // The service is the only step after the load, so both records are labelled step 1.
  board["steps"] = {"load", "GetPcieSsdSlotInfoList"};
  // The hex option adds the raw bytes below the decoded lines. In the structure's dump the second
  // byte, 0x18, is its length of 24: one full row of 16 and 8 bytes of the next. The 42 61 79 20
  // after them is the text "Bay ", the start of the strings that follow the structure.
  std::string report = Report(board, {.hex = true});
  const char* const expected[] = {
      "each as the SMBIOS 3.5 System Slots structure the reference producer adds for it, decoded by dmidecode",
      "  record 0 (step 1): DMI type 9, 24 bytes\n"
      "  System Slot Information\n"
      "  \tDesignation: Bay 1 Slot 2\n"
      "  \tType: x4 PCI Express 4 SFF-8639 (U.2)\n"
      "  \tCurrent Usage: In Use\n"
      "  \tLength: 2.5\" drive form factor\n"
      "  \tCharacteristics:\n  \t\t3.3 V is provided\n  \t\tHot-plug devices are supported\n"
      "  \tBus Address: 0000:81:00.0\n"
      "  \tData Bus Width: 4\n  \tPeer Devices: 0\n  \tSlot Physical Width: x4\n  \tHeight: Not applicable\n"
      // Beside dmidecode's lines: the bay, and what dmidecode 3.4 leaves out of a Gen 4 U.2 slot.
      "  \tBay: 1  (the driver's own: the record's BayId, which no structure field holds)\n"
      "  \tID: 2  (in the structure; dmidecode 3.4 prints no ID for this slot type)\n"
      "  \tPCI Express Generation: 4  (in the structure's Slot Information;",
      // The empty slot behind dsp0, a Gen 3 port: dmidecode shows its ID and generation itself.
      "  record 1 (step 1): DMI type 9, 24 bytes\n  System Slot Information\n  \tDesignation: Bay 5 Slot 3\n"
      "  \tType: x4 PCI Express 3 SFF-8639 (U.2)\n  \tCurrent Usage: Available\n",
      "  \tID: 3\n",
      "  \tBus Address: 0000:04:00.0\n",
      "  \tPCI Express Generation: 3\n",
      // --hex: the record's 48 bytes and the structure's, 16 a line.
      "\tRecord:\n\t\t00 00 00 00 00 24 0a 04 05 02 00 04 02 00 00 81\n",
      "\tStructure:\n\t\t09 18 fe ff 01 24 0a 04 05 02 00 04 02 00 00 81\n\t\t00 04 00 04 0a 00 00 00 42 61 79 20",
  };
  // Entries that span several lines must match without a gap, tabs included, while those that
  // break off in mid-line leave the rest of that line unchecked.
  for (const char* text : expected) {
    EXPECT_NE(report.find(text), std::string::npos) << text << "\n" << report;
  }
}

}  // namespace
