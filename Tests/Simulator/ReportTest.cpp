// The report of a run on the small board: the tree in lspci's shape with
// what each port got, the BMC messages and the slot records decoded.
#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

#include "Decode.h"
#include "Report.h"
#include "SimulatorBoard.h"

namespace {

using simtest::json;

std::string Report(const json& scenario, sim::ReportOptions options = {}) {
  std::ostringstream out;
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
  for (const char* text : expected) {
    EXPECT_NE(report.find(text), std::string::npos) << text << "\n" << report;
  }
}

TEST(SimulatorReport, DecodesBmcMessagesOfBothPaths) {
  json legacy = simtest::SmallBoard();
  legacy["dsf"] = {{"features", {54}}};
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
  for (const Case& c : cases) {
    std::string report = Report(c.scenario);
    for (const std::string& line : c.lines) {
      EXPECT_NE(report.find(line), std::string::npos) << c.name << ": " << line << "\n" << report;
    }
  }
}

TEST(SimulatorReport, SlotRecordsReadAsDmidecodePrintsThem) {
  json board = simtest::SmallBoard();
  board["steps"] = {"load", "GetPcieSsdSlotInfoList"};
  std::string report = Report(board, {.hex = true});
  const char* const expected[] = {
      "System Slot Information, record 0 (step 1, bay 1)\n"
      "\tType: PCI Express 4 SFF-8639 (U.2)\n"
      "\tData Bus Width: x4\n"
      "\tCurrent Usage: In Use\n",
      "\tID: 2\n\tCharacteristics:\n\t\t3.3 V is provided\n\t\tHot-plug devices are supported\n"
      "\tBus Address: 0000:81:00.0\n\tPCI Express Generation: 4 (16 GT/s)\n",
      // The empty slot behind dsp0, a Gen 3 port.
      "System Slot Information, record 1 (step 1, bay 5)\n\tType: PCI Express 3 SFF-8639 (U.2)\n",
      "\tCurrent Usage: Available\n",
      "\tBus Address: 0000:04:00.0\n",
      // --hex: the 48 bytes, 16 a line; byte 5 is the slot type, byte 0x0F the bus.
      "\tRaw:\n\t\t00 00 00 00 00 24 0a 04 05 02 00 04 02 00 00 81\n",
  };
  for (const char* text : expected) {
    EXPECT_NE(report.find(text), std::string::npos) << text << "\n" << report;
  }
}

// The codes the driver can put in a record, as SMBIOS names them.
TEST(SimulatorReport, SlotRecordCodesReadAsSmbiosNamesThem) {
  struct Case {
    json record;
    std::vector<std::string> lines;
  } cases[] = {
      {{{"SlotType", 0x1F}, {"SlotDataBusWidth", 0x08}, {"SlotLength", 1}, {"SlotInformation", 2}},
       {"Type: PCI Express 2 SFF-8639 (U.2)", "Data Bus Width: x1", "Length: Other",
        "PCI Express Generation: 2 (5 GT/s)"}},
      {{{"SlotType", 0x20}, {"SlotDataBusWidth", 0x09}, {"SlotLength", 5}, {"SlotInformation", 6}},
       {"Type: PCI Express 3 SFF-8639 (U.2)", "Data Bus Width: x2", "Length: 2.5\" drive form factor",
        "PCI Express Generation: 6 (64 GT/s)"}},
      {{{"SlotType", 0x25}, {"SlotDataBusWidth", 0x0D}, {"CurrentUsage", 3}, {"SlotInformation", 5}},
       {"Type: PCI Express 5 SFF-8639 (U.2)", "Data Bus Width: x16", "Current Usage: Available",
        "PCI Express Generation: 5 (32 GT/s)"}},
      {{{"SlotType", 0xC6}, {"SlotLength", 3}, {"SlotPitch", 2352}, {"BayId", 7}, {"CurrentUsage", 4}},
       {"Type: EDSFF E3", "Length: Short", "Slot Pitch: 23.52 mm", "Bay: 7", "Current Usage: In Use"}},
      {{{"SegmentGroupNum", 0x12}, {"BusNum", 0x5A}, {"SlotID", 300}, {"SlotCharacteristics2", 0x02}},
       {"Bus Address: 0012:5a:00.0", "ID: 300", "Characteristics:", "\tHot-plug devices are supported"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = sim::DescribeSlotRecord(c.record);
    for (const std::string& line : c.lines) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << c.record.dump() << ": " << line;
    }
  }
}

}  // namespace
