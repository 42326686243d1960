// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// A QEMU run's files read back as a trace: the test driver's lines, the
// driver's tagged log lines, QEMU's trace cut to the window, and the BMC's
// record, each held against the others.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "HostUefi.h"
#include "QemuRun.h"
#include "SimulatorBoard.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// rp (00:02.0, bus 1, hot-plug) with nvme behind it, wired to bay 1 slot 2.
json Board() {
  // The order of the functions matters: rp is index 0 and nvme index 1. RunFiles writes its
  // function and config lines under these indexes, and the second test changes index 0 to make rp
  // disagree.
  return json::parse(R"({
    "pci": { "functions": [
      { "name": "rp", "location": "0000:00:02.0", "type": "rootPort", "secondaryBus": 1, "hotPlug": true },
      { "name": "nvme", "location": "0000:01:00.0", "type": "nvme" } ] },
    "dpiPci2": { "direct": [ { "locationType": "0x12", "port": "rp", "bay": 1, "slot": 2 } ] },
    "dpiNvme": { "portInfo": 0 },
    "bmc": {}
  })");
}

host::Scenario Load(const json& board) {
  // EXPECT_TRUE does not end the test, so a board that fails to load reports its error text and
  // the caller goes on with whatever the scenario then holds.
  host::Scenario scenario;
  std::string error;
  EXPECT_TRUE(host::LoadScenarioText(board.dump(), scenario, error)) << error;
  return scenario;
}

// "BAYSLOT-TEST config STAGE INDEX OFFSET HEX" lines of a function's header.
std::string ConfigLines(const char* stage, size_t index, const host::PciFunction& f) {
  std::string lines;
  // Eight rows of 32 bytes, at 0x000 to 0x0e0, cover the first 256 bytes. For index 0, the second
  // row reads "BAYSLOT-TEST config before 0 0x020 " and then 64 hex digits.
  for (size_t row = 0; row < 0x100; row += 32) {
    char head[64];
    std::snprintf(head, sizeof(head), "BAYSLOT-TEST config %s %zu 0x%03zx ", stage, index, row);
    lines += head;
    for (size_t i = 0; i < 32; i++) {
      // Two hex digits and the terminating null; with less room snprintf would cut the second
      // digit.
      char byte[3];
      std::snprintf(byte, sizeof(byte), "%02x", f.config[row + i]);
      lines += byte;
    }
    lines += "\n";
  }
  return lines;
}

// Twelve bytes as 24 hex digits. The driver's ipmi-request line and the BMC's record are both
// built from this one string, so they agree until a test overwrites one of the files.
constexpr const char* kRequest = "005435000000350001010280";

// Owns a temporary directory with the three files of one consistent run. The destructor deletes
// it, so the object must live until ReadRun has returned. The process ID in the name keeps
// parallel test processes apart, but two objects in one process would share the directory.
class RunFiles {
 public:
  explicit RunFiles(const host::Scenario& scenario)
      : directory_(fs::temp_directory_path() / ("bayslot-trace-test-" + std::to_string(getpid()))) {
    // Clears what an aborted process with the same ID may have left, so that no old file mixes
    // with the new ones.
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    // Lines count by their place: what stands between a step's begin and status lines belongs to
    // that step, and the first tagged log line, ahead of the window, to step 0. The doubled
    // backslashes put the escapes \r\n into the file as text, for the reader to decode. Function 2
    // at 00:1f.0 is not in the scenario, and the first test expects no problem from it.
    std::string log =
        "PlatformPei: a line of OVMF's own\n"
        "BAYSLOT-LOG 00000040 OskanSetBayAndSlotDxe: Enter OskanSetBayAndSlotEntryPoint\\r\\n\n"
        "BAYSLOT-TEST protocol revision=1\n"
        "BAYSLOT-TEST function before 0 0x0:0x0:0x2.0x0\n" +
        ConfigLines("before", 0, scenario.functions[0]) + "BAYSLOT-TEST function before 1 0x0:0x1:0x0.0x0\n" +
        ConfigLines("before", 1, scenario.functions[1]) +
        "BAYSLOT-TEST function before 2 0x0:0x0:0x1F.0x0\n"
        "BAYSLOT-TEST window begin key=0x35\n"
        "BAYSLOT-TEST step 1 SetPcieSsdBayAndSlotNumbersToBrovik begin\n"
        "BAYSLOT-TEST ipmi netfn=0x30 lun=0x0 cmd=0xD5 status=0x0\n"
        "BAYSLOT-TEST ipmi-request " + std::string(kRequest) + "\n"
        "BAYSLOT-TEST ipmi-response 00000000000000\n"
        "partial line of another moduleBAYSLOT-LOG 80000000 \\r\\n|  0  |\\x41 a \\\\ b\n"
        "BAYSLOT-TEST write 0x0:0x0:0x2.0x0 offset=0x54 width=4 before=0x40 value=0x4000040 after=0x40\n"
        "BAYSLOT-TEST event gNvmeLegacyBaySlotDataAvailableGuid\n"
        "BAYSLOT-TEST listener GetPcieSsdSlotInfoList status=0x0\n"
        "BAYSLOT-TEST slot " + std::string(96, '0') + "\n"
        "BAYSLOT-TEST step 1 SetPcieSsdBayAndSlotNumbersToBrovik status=0x0 allocations=4 frees=3 olderfrees=0 "
        "outstanding=48 unmatched=0\n"
        "BAYSLOT-TEST step 2 GetNVMeBaySlotMap begin\n"
        "BAYSLOT-TEST step 2 GetNVMeBaySlotMap status=0x0 allocations=0 frees=0 olderfrees=0 outstanding=0 "
        "unmatched=0\n"
        "BAYSLOT-TEST map counts drive=1 switchlink=0 root=0\n"
        "BAYSLOT-TEST map drive 0 segment=0x0 bus=0x1 bay=0x1 slot=0x2 port=0x0:0x0:0x2.0x0 cap=0x40\n"
        "BAYSLOT-TEST window end key=0x35\n"
        "BAYSLOT-LOG 00000040 PrepareNVMeBusToBaySlotMap: Start\\r\\n\n"
        "BAYSLOT-TEST probe status=0x0\n"
        "BAYSLOT-TEST done\n";
    Write("debug.log", log);
    // The two selects of key 0x0035 match the window lines' key=0x35 and bound the window. Of the
    // three writes only the one at 0x54 lies between them; those at 0x60 and 0x5c must be dropped.
    Write("trace.log",
          "pci_cfg_write mch 00:00.0 @0x60 <- 0x0\n"
          "fw_cfg_select 0x55e8 key 0x0035 'unknown', ret: 1\n"
          "pci_cfg_write pcie-root-port 00:02.0 @0x54 <- 0x4000040\n"
          "fw_cfg_select 0x55e8 key 0x0035 'unknown', ret: 1\n"
          "pci_cfg_write pcie-root-port 00:02.0 @0x5c <- 0x20\n");
    Write("bmc-requests.log", std::string("netfn=0x30 cmd=0xd5 data=") + kRequest + "\n");
  }

  ~RunFiles() { fs::remove_all(directory_); }

  void Write(const std::string& name, const std::string& text) const {
    // The stream truncates an existing file, which lets a test replace one that the constructor
    // wrote. As a temporary it closes at the end of the statement, so the text is on disk before
    // ReadRun opens the file.
    std::ofstream(directory_ / name) << text;
  }

  std::string Directory() const { return directory_.string(); }

 private:
  fs::path directory_;
};

TEST(QemuTrace, ReadsWhatTheFirmwareShowed) {
  host::Scenario scenario = Load(Board());
  RunFiles files(scenario);
  sim::qemu::FirmwareRun run = sim::qemu::ReadRun(scenario, files.Directory(), false);
  // The message is evaluated only when the check fails, so front() is called only on a list that
  // has an entry.
  EXPECT_TRUE(run.problems.empty()) << run.problems.front();

  const host::Trace& trace = run.trace;
  // The load comes first as entry 0, so the driver's steps 1 and 2 keep their numbers as indexes.
  // ASSERT stops the test here, before the indexing below could run past the end.
  ASSERT_EQ(trace.steps.size(), 3u);
  EXPECT_EQ(trace.steps[0].call, "load");
  EXPECT_EQ(trace.steps[1].call, "SetPcieSsdBayAndSlotNumbersToBrovik");
  EXPECT_EQ(trace.steps[2].status, EFI_SUCCESS);
  ASSERT_TRUE(trace.steps[2].map);
  ASSERT_EQ(trace.steps[2].map->drivePorts.size(), 1u);
  // The map line gives the port as 0x0:0x0:0x2.0x0; the reader turns that location into the
  // scenario's name for it.
  EXPECT_EQ(trace.steps[2].map->drivePorts[0].port, "rp");
  EXPECT_EQ(trace.steps[2].map->drivePorts[0].slot, 2);

  // Line ends as the format has them; a tag after another module's text; the
  // probe's lines left out.
  ASSERT_EQ(trace.log.size(), 2u);
  EXPECT_EQ(trace.log[0].text, "OskanSetBayAndSlotDxe: Enter OskanSetBayAndSlotEntryPoint\n");
  EXPECT_EQ(trace.log[0].step, 0u);
  EXPECT_EQ(trace.log[1].level, DEBUG_ERROR);
  // Decoded from the escapes in the file: \r\n becomes one line feed, \x41 becomes A and the
  // doubled backslash a single one.
  EXPECT_EQ(trace.log[1].text, "\n|  0  |A a \\ b");
  EXPECT_EQ(trace.log[1].step, 1u);

  ASSERT_EQ(trace.ipmi.size(), 1u);
  EXPECT_EQ(trace.ipmi[0].request, (host::Bytes{0x00, 0x54, 0x35, 0, 0, 0, 0x35, 0, 1, 1, 2, 0x80}));
  EXPECT_EQ(trace.ipmi[0].response, host::Bytes(7, 0));
  EXPECT_EQ(trace.ipmi[0].step, 1u);

  // QEMU's write inside the window, with the watch's width and registers.
  ASSERT_EQ(trace.configWrites.size(), 1u);
  const host::ConfigWrite& write = trace.configWrites[0];
  EXPECT_EQ(write.port, "rp");
  EXPECT_EQ(write.offset, 0x54u);
  EXPECT_EQ(write.width, 4);
  EXPECT_EQ(write.value, 0x4000040u);
  // The value asked for is 0x4000040, but the register still reads 0x40 afterwards, so value and
  // after must be kept apart.
  EXPECT_EQ(write.after, 0x40u);

  ASSERT_EQ(trace.events.size(), 1u);
  EXPECT_EQ(trace.events[0].event, "gNvmeLegacyBaySlotDataAvailableGuid");
  EXPECT_EQ(trace.events[0].step, 1u);
  ASSERT_EQ(trace.events[0].listenerCalls.size(), 1u);
  ASSERT_TRUE(trace.events[0].listenerCalls[0].records);
  // The slot line's 96 hex digits are 48 bytes, which is one record.
  EXPECT_EQ(trace.events[0].listenerCalls[0].records->size(), 1u);

  EXPECT_EQ(trace.counters.ipmiExchanges, 1u);
  EXPECT_EQ(trace.counters.configWrites, 1u);
  // No line in the files counts config reads, so the JSON has null here and not a 0 that would
  // look measured.
  EXPECT_TRUE(run.json["counters"]["configReads"].is_null());
  EXPECT_EQ(run.json["steps"][1]["counters"]["ipmiExchanges"], 1);
  // One entry for each function of the scenario, though the driver listed three.
  ASSERT_EQ(trace.finalConfig.size(), 2u);
}

// A write that QEMU's trace does not show, a request the BMC did not get
// and a board other than the scenario's are each said.
TEST(QemuTrace, SaysWhereItsSourcesDisagree) {
  host::Scenario scenario = Load(Board());
  RunFiles files(scenario);
  // Both window marks stay, so the window is still found and only the write inside it is missing.
  files.Write("trace.log", "fw_cfg_select 0x55e8 key 0x0035 'unknown', ret: 1\n"
                           "fw_cfg_select 0x55e8 key 0x0035 'unknown', ret: 1\n");
  files.Write("bmc-requests.log", "");
  // The files were written from the unchanged scenario, so the edit must go into a copy made for
  // ReadRun alone. Byte 0x00 is the low byte of the vendor ID, and changing it makes the IDs in
  // the log differ from the board's.
  host::Scenario other = scenario;
  other.functions[0].config[0x00] = 0x86;
  sim::qemu::FirmwareRun run = sim::qemu::ReadRun(other, files.Directory(), false);
  std::string problems;
  // Joined into one text, so the checks depend neither on the order of the problems nor on how
  // many there are.
  for (const std::string& p : run.problems) {
    problems += p + "\n";
  }
  for (const char* expected : {"the firmware wrote 0000:00:02.0 offset 0x54, which QEMU's trace does not show",
                               "the BMC received 0 requests, the driver sent 1",
                               "rp: the firmware found vendor and device ID"}) {
    EXPECT_NE(problems.find(expected), std::string::npos) << expected << "\nin:\n" << problems;
  }
}

}  // namespace
