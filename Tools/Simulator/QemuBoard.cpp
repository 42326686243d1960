// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Where OVMF enumerates a scenario's functions on the QEMU board, and what of
// the scenario the QEMU board cannot give the driver.
#include "QemuBoard.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "ConfigView.h"
#include "Topology.h"

namespace sim::qemu {

namespace {

// Deeper than any board QEMU is asked for; stops a scenario whose bus ranges loop.
constexpr size_t kMaxDepth = 32;
// The last bus number a PCI segment can have. The highest root bus may hand out numbers up to
// here.
constexpr size_t kMaxBus = 0xFF;
// Link Capabilities holds the speed in bits 3:0 and the width in bits 9:4. A register ending in
// 0x43 is speed 3 and width (0x43 >> 4) & 0x3F = 4.
constexpr uint32_t kLinkWidthShift = 4;
constexpr uint32_t kLinkWidthMask = 0x3F;
constexpr uint8_t kLinkSpeedMask = 0xF;
// The test driver takes this many steps and listener calls.
constexpr size_t kMaxTestCalls = 64;
// A setting's name becomes a fw_cfg file name after "opt/oskan/setting/"
// within QEMU's 56 bytes, terminator included.
constexpr size_t kMaxSettingName = 56 - 1 - 18;

std::string FunctionPath(size_t index) { return "pci.functions[" + std::to_string(index) + "]"; }

// A setting's name as the scenario wrote it (UTF-8), for its key path.
std::string Utf8(const std::u16string& text) {
  // Units below 0x80 take one byte, below 0x800 two, the rest three. U+00E9 becomes 0xC0 | 3 and
  // 0x80 | 0x29, the bytes C3 A9.
  std::string out;
  for (char16_t unit : text) {
    if (unit < 0x80) {
      out += static_cast<char>(unit);
    } else if (unit < 0x800) {
      out += static_cast<char>(0xC0 | (unit >> 6));
      out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (unit >> 12));
      out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  return out;
}

// The digits are a minimum: a larger value prints in full. Callers that want bare digits cut the
// "0x" off with substr(2).
std::string Hex(uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

std::string Location(uint16_t segment, uint8_t bus, uint8_t device, uint8_t function) {
  char text[16];
  std::snprintf(text, sizeof(text), "%04x:%02x:%02x.%x", segment, bus, device, function);
  return text;
}

// An empty result marks a type the board has no device for. Run refuses such a function, and the
// placing code has to test for it before it dereferences the model.
std::optional<Model> ModelFor(host::FunctionType type) {
  switch (type) {
    case host::FunctionType::RootPort:
      return Model::RootPort;
    case host::FunctionType::UpstreamPort:
      return Model::UpstreamPort;
    case host::FunctionType::DownstreamPort:
      return Model::DownstreamPort;
    case host::FunctionType::Nvme:
      return Model::Nvme;
    default:
      return std::nullopt;
  }
}

bool IsBridgeModel(Model model) { return model != Model::Nvme; }

bool HasSlot(Model model) { return model == Model::RootPort || model == Model::DownstreamPort; }

// Walks the scenario's topology depth first and hands out bus numbers as a PCI bus driver does,
// collecting a refusal for whatever cannot sit on the board. A refusal does not end the walk, so
// one run reports the faults of separate branches together. Run moves the result out, so an object
// serves for one run.
class Enumerator {
 public:
  explicit Enumerator(const host::Scenario& scenario) : scenario_(scenario), topology_(scenario) {}

  Enumeration Run() {
    const size_t count = scenario_.functions.size();
    models_.resize(count);
    placed_.assign(count, false);
    // These refusals do not depend on where a function sits. One with the wrong segment or no PCI
    // I/O handle is still placed below; one without a model is skipped there with its subtree.
    for (size_t i = 0; i < count; i++) {
      const host::PciFunction& f = scenario_.functions[i];
      models_[i] = ModelFor(f.type);
      if (!models_[i]) {
        Refuse(FunctionPath(i) + ".type",
               "the QEMU board has root ports, switch upstream and downstream ports and NVMe drives, nothing else");
      }
      if (f.segment != kSegment) {
        Refuse(FunctionPath(i) + ".location", "q35 has one PCI segment, 0000");
      }
      if (!f.pciIo) {
        Refuse(FunctionPath(i) + ".pciIo", "OVMF's PCI bus driver gives every function it finds a PCI I/O handle");
      }
    }
    // A function without a parent sits on a root bus, so the buses of these functions are the root
    // buses. They are sorted first because unique drops only neighbouring duplicates.
    std::vector<uint8_t> roots;
    for (size_t i = 0; i < count; i++) {
      if (!topology_.Parent(i)) {
        roots.push_back(scenario_.functions[i].bus);
      }
    }
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    result_.rootBuses = roots;
    for (size_t r = 0; r < roots.size(); r++) {
      // A root bus may number up to the bus before the next root. With roots 0x00 and 0x40 the
      // first ends at 0x3F and the second at 0xFF. The roots are distinct and ascending, so the
      // subtraction cannot go below zero.
      limit_ = r + 1 < roots.size() ? roots[r + 1] - 1 : kMaxBus;
      // Numbering starts again at each root bus: the first bridge below it gets the root's number
      // plus one.
      bus_ = roots[r];
      std::vector<size_t> onBus;
      for (size_t i = 0; i < count; i++) {
        if (!topology_.Parent(i) && scenario_.functions[i].bus == roots[r]) {
          onBus.push_back(i);
        }
      }
      // Bus numbers depend on the order of the visits, so the ports go by device and then
      // function, whatever order the scenario lists them in.
      std::sort(onBus.begin(), onBus.end(), [this](size_t a, size_t b) { return DevFn(a) < DevFn(b); });
      for (size_t i : onBus) {
        PlaceRoot(i, roots[r]);
      }
    }
    // Functions the walk did not reach, such as those below a bridge that got no bus or that sits
    // at kMaxDepth. Functions without a model are left out because their type was refused already.
    for (size_t i = 0; i < count; i++) {
      if (!placed_[i] && models_[i]) {
        Refuse(FunctionPath(i) + ".location", "no root port of the board leads to bus " + Hex(scenario_.functions[i].bus, 2));
      }
    }
    return std::move(result_);
  }

 private:
  // Pairs compare by the first member and then the second, so 02.1 sorts before 03.0.
  std::pair<uint8_t, uint8_t> DevFn(size_t i) const {
    return {scenario_.functions[i].device, scenario_.functions[i].function};
  }

  void Refuse(const std::string& path, const std::string& text) { result_.issues.push_back({path, text}); }

  // The tests run from the general to the particular and stop at the first that fails, so a
  // function gets one refusal here at most. A function without a model gets none, as Run has
  // refused its type.
  void PlaceRoot(size_t i, uint8_t bus) {
    const host::PciFunction& f = scenario_.functions[i];
    if (!models_[i]) {
      Skip(i);
    } else if (*models_[i] != Model::RootPort) {
      Refuse(FunctionPath(i) + ".type", "on a root bus the QEMU board has root ports only");
      Skip(i);
    } else if (bus == 0 && (f.device == kHostBridgeDevice || f.device == kChipsetDevice)) {
      Refuse(FunctionPath(i) + ".location", "q35's own functions take devices 00 and 1f of bus 00");
      Skip(i);
    } else if (f.function != 0) {
      Refuse(FunctionPath(i) + ".location", "the QEMU board has its root ports at function 0");
      Skip(i);
    } else {
      Place(i, std::nullopt, bus, 0);
    }
  }

  // A function refused where it sits, and everything below it: what follows
  // from that refusal is not a fault of its own.
  void Skip(size_t i) {
    // Marked before the recursion, so parents that form a ring cannot recurse for ever. The mark
    // also keeps Run's last loop from refusing the function again.
    placed_[i] = true;
    for (size_t child : topology_.Children(i)) {
      if (!placed_[child]) {
        Skip(child);
      }
    }
  }

  // A bridge gets its secondary bus on the way down and its subordinate bus once everything below
  // it is numbered. A root port on bus 0 over a switch with two downstream ports gives the root
  // port 1, the upstream port 2 and the downstream ports 3 and 4; the upstream port and the root
  // port then both end at 4. The caller must have checked that the function has a model.
  void Place(size_t i, std::optional<size_t> parent, uint8_t bus, size_t depth) {
    placed_[i] = true;
    Placement p;
    p.function = i;
    p.model = *models_[i];
    p.parent = parent;
    p.bus = bus;
    p.device = scenario_.functions[i].device;
    p.functionNumber = scenario_.functions[i].function;
    // Kept as an index, not a reference: placing the children appends to the same vector and may
    // move its elements.
    size_t at = result_.order.size();
    result_.order.push_back(p);
    if (!IsBridgeModel(p.model)) {
      return;
    }
    // The bridge stays in the order without a bus of its own. Its children are not visited, so Run
    // refuses them as unreachable.
    if (bus_ >= limit_) {
      Refuse(FunctionPath(i), "OVMF has no bus left for it below the next root bus");
      return;
    }
    result_.order[at].secondaryBus = static_cast<uint8_t>(++bus_);
    std::vector<size_t> children = depth < kMaxDepth ? topology_.Children(i) : std::vector<size_t>{};
    for (size_t k = 0; k < children.size(); k++) {
      size_t child = children[k];
      // The model is tested first because Fits dereferences it. A child that fails takes its whole
      // subtree with it.
      if (!models_[child] || !Fits(p.model, child, k)) {
        Skip(child);
        continue;
      }
      // The parent passed on is a position in the enumeration's order, not an index into the
      // scenario's functions.
      Place(child, at, result_.order[at].secondaryBus, depth + 1);
    }
    // bus_ is now the highest number given out below this bridge. With no bridge below, that is
    // its own secondary bus.
    result_.order[at].subordinateBus = static_cast<uint8_t>(bus_);
  }

  // Whether child (the k-th below a bridge of this model) can sit there on a QEMU board.
  bool Fits(Model parent, size_t child, size_t k) {
    const host::PciFunction& f = scenario_.functions[child];
    Model model = *models_[child];
    // A switch's internal bus may hold several downstream ports, so the device number is free here
    // and only the function number is fixed.
    if (parent == Model::UpstreamPort) {
      if (model != Model::DownstreamPort) {
        Refuse(FunctionPath(child) + ".type", "below a switch upstream port the QEMU board has downstream ports only");
        return false;
      }
      if (f.function != 0) {
        Refuse(FunctionPath(child) + ".location", "the QEMU board has its switch downstream ports at function 0");
        return false;
      }
      return true;
    }
    if (model != Model::Nvme && model != Model::UpstreamPort) {
      Refuse(FunctionPath(child) + ".type", "below a root or downstream port the QEMU board has an NVMe drive or a switch");
      return false;
    }
    // k counts refused siblings too, so a second child is refused even when the first one was
    // skipped.
    if (k != 0 || f.device != 0 || f.function != 0) {
      Refuse(FunctionPath(child) + ".location", "a PCIe link has one device: 00.0 of the port's secondary bus");
      return false;
    }
    return true;
  }

  const host::Scenario& scenario_;
  Topology topology_;
  std::vector<std::optional<Model>> models_;
  // Means dealt with, not present in the order: Skip sets it for refused functions as well.
  std::vector<bool> placed_;
  // The last bus number given out below the current root bus; limit_ is the last one that may be.
  size_t bus_ = 0;
  size_t limit_ = kMaxBus;
  Enumeration result_;
};

// Gives 0 for a function without a PCI Express capability, which then compares as a width of its
// own instead of reading some other register.
uint32_t LinkWidth(const ConfigView& view) {
  size_t cap = view.Capability(kCapabilityPciExpress);
  return cap == 0 ? 0 : (view.U32(cap + kPcieLinkCapabilities) >> kLinkWidthShift) & kLinkWidthMask;
}

// Compares each placed function with the registers QEMU would give it and appends the differences
// to the caller's list. The third text of an issue says what QEMU has instead; --adapt joins these
// into one line per function.
class Checker {
 public:
  Checker(const host::Scenario& scenario, std::vector<Issue>& issues) : scenario_(scenario), issues_(issues) {}

  // "have" is the scenario's config space and "want" the one --adapt writes as the function's
  // dump, built by the same calls. Change how one is built and the other has to follow, or an
  // adapted scenario will still show differences.
  void Function(const Enumeration& enumeration, const Placement& p) {
    const host::PciFunction& f = scenario_.functions[p.function];
    const DeviceModel& model = ModelOf(p.model);
    std::string path = FunctionPath(p.function);
    std::string location = Location(kSegment, p.bus, p.device, p.functionNumber);
    // The bus is the only part of the location that can differ, since the placement copies device
    // and function from the scenario.
    if (f.bus != p.bus) {
      Add(path + ".location", "OVMF puts it at " + location + " (" + model.qemuType + ")", "at " + location);
    }
    ConfigView have(f.config);
    auto expectedBytes = ConfigSpace(model, RegistersOf(scenario_, enumeration, p));
    ConfigView want(expectedBytes);
    if (IsBridgeModel(p.model)) {
      if (have.SecondaryBus() != want.SecondaryBus()) {
        Add(path + ".secondaryBus", "OVMF gives it bus " + Hex(want.SecondaryBus(), 2),
            "secondary bus " + Hex(want.SecondaryBus(), 2));
      }
      if (have.SubordinateBus() != want.SubordinateBus()) {
        Add(path + ".subordinateBus", "OVMF ends its range at bus " + Hex(want.SubordinateBus(), 2),
            "subordinate bus " + Hex(want.SubordinateBus(), 2));
      }
    }
    std::string ids = Hex(model.vendorId, 4).substr(2) + ":" + Hex(model.deviceId, 4).substr(2);
    // One issue covers both IDs, filed under the vendor when that differs and under the device
    // otherwise.
    if (have.VendorId() != want.VendorId() || have.DeviceId() != want.DeviceId()) {
      Add(path + (have.VendorId() != want.VendorId() ? ".vendorId" : ".deviceId"),
          std::string("QEMU's ") + model.what + " is " + ids + " (" + model.qemuType + ")", "IDs " + ids);
    }
    if (have.HeaderType() != want.HeaderType()) {
      Add(path + ".headerType", std::string("QEMU's ") + model.what + " has header type " + Hex(want.HeaderType(), 2),
          "header type " + Hex(want.HeaderType(), 2));
    }
    // Each side's registers at its own capabilities: a layout that differs
    // is one difference, not one per register.
    size_t pcie = have.Capability(kCapabilityPciExpress);
    size_t ssvid = have.Capability(kCapabilitySubsystemVendor);
    size_t qemuPcie = model.pcieCapability;
    size_t qemuSsvid = model.ssvidCapability;
    if (pcie != qemuPcie || ssvid != qemuSsvid) {
      Add(f.fromDump ? path + ".configDump" : path,
          std::string("QEMU's ") + model.qemuType + " has its PCI Express capability at " + Hex(qemuPcie, 2) +
              " and " +
              (qemuSsvid ? "its subsystem vendor capability at " + Hex(qemuSsvid, 2)
                         : std::string("no subsystem vendor capability")) +
              ", the scenario's function at " + Hex(pcie, 2) + " and " + (ssvid ? Hex(ssvid, 2) : "none") +
              " (a configDump can place them; --adapt writes QEMU's)",
          "capabilities at " + Hex(qemuPcie, 2) + (qemuSsvid ? " and " + Hex(qemuSsvid, 2) : std::string()));
    }
    // With no capability, the offsets below would be added to 0 and read the standard header
    // instead.
    if (pcie == 0) {
      return;
    }
    if (p.model == Model::Nvme) {
      return;
    }
    std::string subsystem = Hex(model.ssvid, 4).substr(2) + ":" + Hex(model.ssid, 4).substr(2);
    // The low half is the subsystem vendor and the high half the subsystem ID: 0x56781234 is
    // vendor 0x1234, ID 0x5678. The path names the vendor if that half differs, else the ID. An
    // absent capability was reported with the layout above.
    uint32_t subsystemIds = ssvid ? have.U32(ssvid + kSubsystemVendorId) : 0;
    if (ssvid && subsystemIds != want.U32(qemuSsvid + kSubsystemVendorId)) {
      Add(path + ((subsystemIds & 0xFFFF) != model.ssvid ? ".ssvid" : ".ssid"),
          std::string("QEMU's ") + (p.model == Model::RootPort ? "root ports" : "switch ports") + " carry SSVID " +
              subsystem,
          "SSVID " + subsystem);
    }
    if (have.U32(kLockRegister) != 0) {
      Add(path + ".lockRegister", "every QEMU function reads 0 at 0xF60", "0xF60 reads 0");
    }
    // An upstream port has no slot, so the checks from here on are for root and downstream ports.
    if (!HasSlot(p.model)) {
      return;
    }
    // The starting value counts because --adapt makes this register read-only on these ports: a
    // write does not change what the driver reads back.
    if (have.U16(pcie + kPcieDeviceControl) != want.U16(qemuPcie + kPcieDeviceControl)) {
      Add(path + ".deviceControl",
          "QEMU's ports start with Device Control " + Hex(model.deviceControl, 4) + " (max payload 128 bytes)",
          "Device Control " + Hex(model.deviceControl, 4));
    }
    Link(path, p.model, have, want);
    uint32_t slot = have.U32(pcie + kPcieSlotCapabilities);
    // RegistersOf passes the scenario's own hot-plug and slot number into "want", so this is not a
    // fixed value for every slot.
    uint32_t qemuSlot = want.U32(qemuPcie + kPcieSlotCapabilities);
    if (slot != qemuSlot) {
      Add(f.fromDump ? path + ".configDump" : path,
          "QEMU's slots have Slot Capabilities " + Hex(qemuSlot, 8) +
              " (attention button, power controller and indicators, interlock, with hot-plug surprise and capable), "
              "the scenario's " + Hex(slot, 8) + " (--adapt writes QEMU's)",
          "Slot Capabilities " + Hex(qemuSlot, 8));
    }
  }

  void Add(const std::string& path, const std::string& text, const std::string& now) {
    issues_.push_back({path, text, now});
  }

 private:
  // A root port's speed and width can be set, so any value QEMU can present passes and the two are
  // judged apart. A downstream port's are fixed, so they must equal QEMU's and share one issue,
  // filed under the speed if that differs.
  void Link(const std::string& path, Model model, const ConfigView& have, const ConfigView& want) {
    uint8_t speed = have.MaxLinkSpeed().value_or(0);
    uint32_t width = LinkWidth(have);
    if (model == Model::RootPort) {
      if (!RootPortSpeed(speed)) {
        Add(path + ".maxLinkSpeed", "a pcie-root-port presents Max Link Speed 1 to 4 (2.5 to 16 GT/s)",
            "Max Link Speed " + std::to_string(*want.MaxLinkSpeed()));
      }
      if (!RootPortWidth(static_cast<uint8_t>(width))) {
        Add(path + ".maxLinkWidth", "a pcie-root-port presents x1, x2, x4, x8, x12, x16 or x32",
            "width x" + std::to_string(LinkWidth(want)));
      }
      return;
    }
    uint8_t qemuSpeed = want.MaxLinkSpeed().value_or(0);
    if (speed != qemuSpeed || width != LinkWidth(want)) {
      Add(path + (speed != qemuSpeed ? ".maxLinkSpeed" : ".maxLinkWidth"),
          "QEMU's switch downstream ports report Max Link Speed " + std::to_string(qemuSpeed) + " and width " +
              std::to_string(LinkWidth(want)),
          "Max Link Speed " + std::to_string(qemuSpeed) + ", width " + std::to_string(LinkWidth(want)));
    }
  }

  const host::Scenario& scenario_;
  std::vector<Issue>& issues_;
};

// Goes by the root buses the enumeration found, so a host bridge for a bus without functions is
// not reported. The issues carry no third text, and --adapt keeps each on its own line.
void CheckHostBridges(const host::Scenario& scenario, const Enumeration& enumeration, std::vector<Issue>& issues) {
  for (uint8_t bus : enumeration.rootBuses) {
    auto bridge = std::find_if(scenario.hostBridges.begin(), scenario.hostBridges.end(),
                               [bus](const host::HostBridge& b) { return b.segment == kSegment && b.bus == bus; });
    if (bridge == scenario.hostBridges.end()) {
      issues.push_back({"pci.hostBridges", "OVMF has a root bridge for bus " + Hex(bus, 2) +
                                               "; the scenario needs a host bridge there (uid " + Hex(bus, 2) + ")"});
      continue;
    }
    std::string path = "pci.hostBridges[" + std::to_string(bridge - scenario.hostBridges.begin()) + "]";
    if (bridge->hid != kRootBridgeHid) {
      issues.push_back({path + ".hid", "OVMF's root bridges are PNP0A03 (" + Hex(kRootBridgeHid, 8) + ")"});
    }
    if (bridge->uid != bus) {
      issues.push_back({path + ".uid", "OVMF names the root bridge of bus " + Hex(bus, 2) + " PciRoot(" +
                                           Hex(bus, 1) + ")"});
    }
  }
}

// The start of each path decides what --adapt does with the issue: "faults", "steps", "listeners"
// and "settings." make it refuse the scenario, while the device path and CPLD issues become
// changes. Renaming a path here can move an issue from one group to the other.
void CheckRun(const host::Scenario& scenario, std::vector<Issue>& issues) {
  for (size_t i = 0; i < scenario.functions.size(); i++) {
    if (scenario.functions[i].givenDevicePath.has_value()) {
      issues.push_back({"pci.functions[" + std::to_string(i) + "].devicePathHex",
                        "OVMF's PCI bus driver builds every function's device path from the topology"});
    }
  }
  // A scenario whose CPLD bytes are all 0xFF matches what the ports read in QEMU, so it passes.
  if (std::any_of(scenario.cpld.begin(), scenario.cpld.end(), [](uint8_t b) { return b != 0xFF; })) {
    issues.push_back({"cpld", "nothing answers at ports " + Hex(kCpldFirstPort, 3) + "-" + Hex(kCpldLastPort, 3) +
                                  " in QEMU: every CPLD register reads 0xFF there"});
  }
  if (!scenario.faults.failAllocation.empty()) {
    issues.push_back({"faults.failAllocation", "the firmware run fails no allocation"});
  }
  for (size_t i = 0; i < scenario.faults.failCalls.size(); i++) {
    issues.push_back({"faults.failCalls[" + std::to_string(i) + "]",
                      std::string("the firmware run fails no ") + host::PlatformCallName(scenario.faults.failCalls[i].call) +
                          " call"});
  }
  if (scenario.faults.failInstall) {
    issues.push_back({"faults.failInstall", "the firmware run fails no protocol installation"});
  }
  if (!scenario.faults.failEventSignal.empty()) {
    issues.push_back({"faults.failEventSignal", "the firmware run fails no event signal"});
  }
  // The test for an empty list comes first because the second half reads the first step.
  if (scenario.steps.empty() || scenario.steps[0].call != "load") {
    issues.push_back({"steps[0]", "the firmware loads the driver before any driver calls it: the first step is load"});
  }
  // Starts after the first step, which the check above covers. A second load attempt is refused
  // even where the scenario means it as one.
  for (size_t i = 1; i < scenario.steps.size(); i++) {
    if (scenario.steps[i].call == "load" || scenario.steps[i].call == "loadAgain") {
      issues.push_back({"steps[" + std::to_string(i) + "]", "the firmware loads the driver once"});
    }
  }
  // The load is the firmware's and not a call of the test driver, so 65 steps fit: the load and 64
  // calls.
  if (scenario.steps.size() > kMaxTestCalls + 1) {
    issues.push_back({"steps", "the test driver makes at most " + std::to_string(kMaxTestCalls) + " calls"});
  }
  // The limit holds for the listeners together: two with 40 calls each make 80 and are refused.
  size_t listenerCalls = 0;
  for (const host::Listener& listener : scenario.listeners) {
    listenerCalls += listener.calls.size();
  }
  if (listenerCalls > kMaxTestCalls) {
    issues.push_back({"listeners", "the test driver makes at most " + std::to_string(kMaxTestCalls) + " listener calls"});
  }
  if (scenario.settings) {
    for (const auto& [name, value] : *scenario.settings) {
      // The length counts UTF-16 units, which equals the bytes of the file name once each
      // character is known to be ASCII. The limit works out at 37, so a name of 38 characters is
      // refused.
      bool printable = name.size() <= kMaxSettingName &&
                       std::all_of(name.begin(), name.end(), [](char16_t c) { return c >= u' ' && c <= u'~'; });
      if (!printable) {
        issues.push_back({"settings." + Utf8(name), "a board file names a setting in at most " +
                                                   std::to_string(kMaxSettingName) + " printable ASCII characters"});
      }
    }
  }
}

}  // namespace

std::string IssueLine(const Issue& issue) { return issue.path + ": " + issue.text; }

Enumeration Enumerate(const host::Scenario& scenario) { return Enumerator(scenario).Run(); }

// Bus numbers come from the placement, and hot-plug, slot number and a root port's link from the
// scenario. The placement must come from a finished enumeration, as its subordinate bus is set
// last. For other models the link fields keep their defaults.
Registers RegistersOf(const host::Scenario& scenario, const Enumeration& enumeration, const Placement& placement) {
  const DeviceModel& model = ModelOf(placement.model);
  ConfigView view(scenario.functions[placement.function].config);
  Registers registers;
  registers.primaryBus = placement.bus;
  registers.secondaryBus = placement.secondaryBus;
  registers.subordinateBus = placement.subordinateBus;
  registers.hotPlug = view.HotPlug();
  registers.physicalSlot = view.PhysicalSlot().value_or(0);
  if (placement.model == Model::RootPort) {
    uint8_t speed = view.MaxLinkSpeed().value_or(0);
    uint8_t width = static_cast<uint8_t>(LinkWidth(view));
    // Speed and width fall back to the model's separately: a root port with a speed QEMU cannot
    // present still keeps a width it can. The mask in LinkWidth holds the width to 0x3F, so the
    // cast above loses nothing.
    registers.linkSpeed = RootPortSpeed(speed) ? speed : model.linkCapabilities & kLinkSpeedMask;
    registers.linkWidth = RootPortWidth(width) ? width : (model.linkCapabilities >> kLinkWidthShift) & kLinkWidthMask;
  }
  return registers;
}

std::vector<Issue> Check(const host::Scenario& scenario) {
  Enumeration enumeration = Enumerate(scenario);
  // Copied unchanged, path and text: --adapt finds the structural issues in this list by comparing
  // both with the enumeration's own.
  std::vector<Issue> issues = enumeration.issues;
  for (size_t k = 0; k < enumeration.order.size(); k++) {
    // Only the first function out of place is reported, since one displaced function shifts those
    // after it. For the order 0, 2, 1 the issue names function 2 as the board's function 1.
    if (enumeration.order[k].function != k) {
      size_t function = enumeration.order[k].function;
      issues.push_back({FunctionPath(function), "OVMF's PCI bus driver lists it as the board's function " +
                                                    std::to_string(k) + " (functions go in PCI I/O handle order)"});
      break;
    }
  }
  // The checker appends to this same list, so the order of the calls is the order of the report.
  Checker checker(scenario, issues);
  for (const Placement& placement : enumeration.order) {
    checker.Function(enumeration, placement);
  }
  CheckHostBridges(scenario, enumeration, issues);
  CheckRun(scenario, issues);
  return issues;
}

nlohmann::json WithQemuPlatformVendor(nlohmann::json json) {
  // This works on raw JSON of any shape, so each level is tested before it is indexed: on a
  // non-const value, indexing adds an absent key to an object and throws on most other types.
  // Anything unexpected comes back unchanged.
  if (!json.is_object() || !json.contains("pci") || !json["pci"].is_object() || !json["pci"].contains("functions") ||
      !json["pci"]["functions"].is_array()) {
    return json;
  }
  for (nlohmann::json& function : json["pci"]["functions"]) {
    // Only the word "platform" is replaced. A subsystem vendor given as a number or as another
    // string stays as it is.
    if (function.is_object() && function.contains("ssvid") && function["ssvid"] == "platform") {
      function["ssvid"] = Hex(kPlatformPciVendorId, 4);
    }
  }
  return json;
}

}  // namespace sim::qemu
