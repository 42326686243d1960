// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// A scenario as a QEMU board, before anything boots: where OVMF enumerates
// its functions, what QEMU cannot emulate (by key path), what --adapt makes
// of it, and the devices and board files the run hands to QEMU.
#include <gtest/gtest.h>

#include <algorithm>

#include "QemuBoard.h"
#include "SimulatorBoard.h"

namespace {

using nlohmann::json;
using sim::qemu::Issue;

host::Scenario Load(const json& scenario) {
  host::Scenario loaded;
  std::string error;
  EXPECT_TRUE(host::LoadScenarioText(sim::qemu::WithQemuPlatformVendor(scenario).dump(), loaded, error)) << error;
  return loaded;
}

std::vector<std::string> Paths(const std::vector<Issue>& issues) {
  std::vector<std::string> paths;
  for (const Issue& issue : issues) {
    paths.push_back(issue.path);
  }
  return paths;
}

std::string Texts(const std::vector<Issue>& issues) {
  std::string text;
  for (const Issue& issue : issues) {
    text += sim::qemu::IssueLine(issue) + "\n";
  }
  return text;
}

// The small board adapted: what QEMU emulates as it is.
json QemuBoard() {
  json board = simtest::SmallBoard();
  sim::qemu::Adapted adapted = sim::qemu::Adapt(sim::qemu::WithQemuPlatformVendor(board), Load(board));
  EXPECT_TRUE(adapted.refusals.empty()) << Texts(adapted.refusals);
  return adapted.json;
}

// OVMF's PCI bus driver: root buses in ascending order, depth first, a bus
// for every bridge, whatever order and bus numbers the scenario has.
TEST(QemuBoard, EnumeratesAsOvmfDoes) {
  host::Scenario scenario = Load(simtest::SmallBoard());
  sim::qemu::Enumeration e = sim::qemu::Enumerate(scenario);
  ASSERT_TRUE(e.issues.empty()) << Texts(e.issues);
  std::vector<std::string> order;
  std::vector<std::pair<int, int>> ranges;
  for (const sim::qemu::Placement& p : e.order) {
    order.push_back(scenario.functions[p.function].name);
    ranges.push_back({p.secondaryBus, p.subordinateBus});
  }
  EXPECT_EQ(order, (std::vector<std::string>{"rpS", "usp", "dsp0", "rp0", "nvme0"}));
  EXPECT_EQ(ranges, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}, {0x81, 0x81}, {0, 0}}));
  EXPECT_EQ(e.rootBuses, (std::vector<uint8_t>{0x00, 0x80}));
}

// A board made for the simulator names what QEMU has otherwise, each by key path.
TEST(QemuBoard, RefusesByKeyPath) {
  std::vector<Issue> issues = sim::qemu::Check(Load(simtest::SmallBoard()));
  std::string text = Texts(issues);
  for (const char* expected :
       {"pci.functions[2]: OVMF's PCI bus driver lists it as the board's function 0",
        "pci.functions[3].vendorId: QEMU's switch upstream port is 104c:8232 (x3130-upstream)",
        "pci.functions[3].lockRegister: every QEMU function reads 0 at 0xF60",
        "pci.functions[4].secondaryBus: OVMF gives it bus 0x03",
        "pci.functions[3].location: OVMF puts it at 0000:01:00.0 (x3130-upstream)",
        "pci.hostBridges[1].uid: OVMF names the root bridge of bus 0x80 PciRoot(0x80)",
        "pci.functions[0]: QEMU's pcie-root-port has its PCI Express capability at 0x54"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin:\n" << text;
  }
}

// On a board that QEMU emulates as it is, each case is refused by its key alone.
TEST(QemuBoard, RefusesWhatNoAdaptingGives) {
  struct Case {
    const char* what;
    std::function<void(json&)> change;
    std::string path;
  };
  const Case cases[] = {
      {"a CPLD", [](json& b) { b["cpld"] = {{"backplanes", {{{"bpId", "0x325"}, {"bays", {0}}}}}}; }, "cpld"},
      {"a failed installation", [](json& b) { b["faults"] = {{"failInstall", true}}; }, "faults.failInstall"},
      {"a call before the load", [](json& b) { b["steps"] = {"GetNVMeBaySlotMap", "load"}; },
       "steps[0]"},
      {"a second image", [](json& b) { b["steps"] = {"load", "loadAgain"}; }, "steps[1]"},
      {"an endpoint", [](json& b) { b["pci"]["functions"][4]["type"] = "endpoint"; }, "pci.functions[4].type"},
      {"no PCI I/O", [](json& b) { b["pci"]["functions"][3]["pciIo"] = false; }, "pci.functions[3].pciIo"},
      {"a device path of its own", [](json& b) { b["pci"]["functions"][3]["devicePathHex"] = "7f ff 04 00"; },
       "pci.functions[3].devicePathHex"},
      {"a root port on device 0x1f",
       [](json& b) {
         b["pci"]["functions"][0]["location"] = "0000:00:1f.0";
       },
       "pci.functions[0].location"},
      {"a setting no board file can name", [](json& b) { b["settings"] = {{"Setting\u00e9", "Enabled"}}; },
       "settings.Setting\xc3\xa9"},
  };
  json board = QemuBoard();
  ASSERT_TRUE(sim::qemu::Check(Load(board)).empty()) << Texts(sim::qemu::Check(Load(board)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json changed = board;
    c.change(changed);
    std::vector<Issue> issues = sim::qemu::Check(Load(changed));
    ASSERT_FALSE(issues.empty());
    EXPECT_EQ(issues.front().path.substr(0, c.path.size()), c.path) << Texts(issues);
  }
}

// --adapt: the functions in OVMF's order and places with QEMU's registers,
// the host bridges as OVMF names them, no CPLD; the BMC's answers follow the
// drives to their buses; one line per function says what changed.
TEST(QemuBoard, AdaptsToQemusFacts) {
  json board = simtest::SmallBoard();
  board["cpld"] = {{"backplanes", {{{"bpId", "0x325"}, {"bays", {0}}}}}};
  sim::qemu::Adapted adapted = sim::qemu::Adapt(sim::qemu::WithQemuPlatformVendor(board), Load(board));
  ASSERT_TRUE(adapted.refusals.empty()) << Texts(adapted.refusals);
  host::Scenario scenario = Load(adapted.json);
  EXPECT_TRUE(sim::qemu::Check(scenario).empty()) << Texts(sim::qemu::Check(scenario));
  EXPECT_FALSE(adapted.json.contains("cpld"));
  EXPECT_EQ(adapted.json["bmc"]["storageMapping"], json::parse(R"({"0x03": {"bay": 2, "slot": 6},
                                                                   "0x81": {"bay": 2, "slot": 5}})"));
  std::string changes = Texts(adapted.changes);
  for (const char* expected :
       {"pci.functions[3]: usp as QEMU's x3130-upstream: at 0000:01:00.0", "IDs 104c:8232", "0xF60 reads 0",
        "pci.functions[4]: dsp0 as QEMU's xio3130-downstream:", "secondary bus 0x03",
        "Device Control read-only", "pci.hostBridges[1].uid", "cpld: nothing answers",
        "bmc.storageMapping.0x04: the port above bus 0x04 has bus 0x03 in QEMU"}) {
    EXPECT_NE(changes.find(expected), std::string::npos) << expected << "\nin:\n" << changes;
  }
}

// The devices in enumeration order, each below its parent, a pxb-pcie for
// the second root bus; the board files in the layouts of BoardFiles.h.
TEST(QemuBoard, TranslatesToDevicesAndBoardFiles) {
  sim::qemu::Board board = sim::qemu::Translate(Load(QemuBoard()));
  EXPECT_EQ(board.devices, (std::vector<std::string>{
                               "pxb-pcie,id=pxb80,bus_nr=128,bus=pcie.0,addr=0x1e.0",
                               "pcie-root-port,id=f0,bus=pcie.0,addr=0x02.0,chassis=1,slot=0,hotplug=off,x-speed=16,"
                               "x-width=4",
                               "x3130-upstream,id=f1,bus=f0",
                               "xio3130-downstream,id=f2,bus=f1,addr=0x00.0,chassis=2,slot=0,hotplug=on",
                               "pcie-root-port,id=f3,bus=pxb80,addr=0x01.0,chassis=3,slot=5,hotplug=on,x-speed=16,"
                               "x-width=4",
                               "nvme,id=f4,bus=f3,drive=d4,serial=f4",
                           }));
  EXPECT_EQ(board.drives, std::vector<std::string>{"d4"});
  EXPECT_FALSE(board.silentBmc);
  EXPECT_EQ(board.bmcOptions, "table=3:2:6,129:2:5");
  std::map<std::string, host::Bytes> files(board.files.begin(), board.files.end());
  // DPI PCI-2, DPI NVMe and the IPMI transport; neither DSF nor settings.
  EXPECT_EQ(files["opt/oskan/protocols"], host::Bytes{0x07});
  // Location type 0x12, bay 1, slot 2, and PciRoot(0x80)/Pci(0x1,0x0).
  EXPECT_EQ(files["opt/oskan/dpi-direct-ports"],
            (host::Bytes{0x12, 0, 0, 0, 1, 2, 22, 0, 0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41, 0x03, 0x0A, 0x80, 0, 0, 0,
                         0x01, 0x01, 0x06, 0x00, 0x00, 0x01, 0x7F, 0xFF, 0x04, 0x00}));
  EXPECT_EQ(files["opt/oskan/dpi-switch-ports"], (host::Bytes{0, 0, 0, 0, 0, 0, 0, 2, 0, 5, 3}));
  EXPECT_EQ(files["opt/oskan/dpi-port-info"], host::Bytes{0});
  EXPECT_EQ(files["opt/oskan/dpi-nvme-swizzle"], host::Bytes(9, 0));
  EXPECT_EQ(files.count("opt/oskan/dpi-nvme-list"), 0u);
  // The default steps after the load: services 1, 2 and 5.
  EXPECT_EQ(files["opt/oskan/test-steps"], (host::Bytes{1, 2, 5}));
  EXPECT_EQ(files["opt/oskan/test-listeners"], host::Bytes{});
}

}  // namespace
