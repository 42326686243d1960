// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The QEMU board of a scenario: QEMU's devices in the places OVMF's
// enumeration gives the scenario's functions, and the board files that the
// stand-in platform driver and the test driver read through fw_cfg, in the
// layouts of Platform/Firmware/Common/BoardFiles.h.
#include <algorithm>
#include <cstdio>
#include <set>

#include "ConfigView.h"
#include "QemuBoard.h"

namespace sim::qemu {

namespace {

// Board file names and bits (Platform/Firmware/Common/BoardFiles.h).
constexpr const char* kFilePrefix = "opt/oskan/";
// Each bit tells the firmware side which protocols the scenario has; Files() ORs them into the one
// byte of the "protocols" file.
constexpr uint8_t kProtocolDpiPci2 = 0x01;
constexpr uint8_t kProtocolDpiNvme = 0x02;
constexpr uint8_t kProtocolIpmiTransport = 0x04;
constexpr uint8_t kProtocolDsf = 0x08;
constexpr uint8_t kProtocolPlatformSetting = 0x10;
// The service numbers run from 1 to 5, so the top bit can be ORed in without disturbing them.
constexpr uint8_t kCallKeepRecords = 0x80;
constexpr uint8_t kEventMapCompleted = 0;
constexpr uint8_t kEventDataAvailable = 1;

// The services by their place in the protocol record.
constexpr const char* kServices[] = {"SetPcieSsdBayAndSlotNumbersToBrovik", "GetPcieSsdSlotInfoList",
                                     "PrepareNVMeBusToBaySlotMap", "GetNVMeBaySlotMap", "ConfigureMaxPayloadSize"};

// Devices of bus 0 an extra root bus's pxb-pcie may take, from the top down.
constexpr uint8_t kHighestFreeDevice = 0x1E;
constexpr unsigned kFirstChassis = 1;

// Two lower-case hex digits of the low byte, so 0x40 gives "40". The pxb-pcie ids and the bus
// names that refer to them both go through here and therefore match.
std::string Hex2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof(text), "%02x", value & 0xFF);
  return text;
}

// Appends value least significant byte first: Put(out, 0x1234, 2) adds 34 12. The width may be at
// most 8, since a 64-bit value cannot be shifted further.
void Put(host::Bytes& out, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; i++) {
    out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
}

// BOARD_SWIZZLE_* of the board file.
uint8_t SwizzleMode(host::Swizzle swizzle) {
  switch (swizzle) {
    case host::Swizzle::Reverse:
      return 1;
    case host::Swizzle::InvalidateFirst:
      return 2;
    case host::Swizzle::Fail:
      return 3;
    default:
      return 0;
  }
}

// One byte for a service call: the place in kServices plus one, with the top bit set when the
// caller keeps the records. GetPcieSsdSlotInfoList is 0x02 when freed and 0x82 when not. The order
// of kServices is therefore part of the file format.
uint8_t CallByte(const host::Call& call) {
  for (size_t i = 0; i < std::size(kServices); i++) {
    if (call.call == kServices[i]) {
      return static_cast<uint8_t>(i + 1) | (call.free ? 0 : kCallKeepRecords);
    }
  }
  // No service has number 0, so an unknown call name stays distinguishable.
  return 0;
}

// Built from the index into the scenario's functions, not from the place in the enumeration. QEMU
// names a port's secondary bus after the port's id, so the same string serves as bus= for the
// devices below it.
std::string DeviceId(size_t function) { return "f" + std::to_string(function); }

class BoardWriter {
 public:
  // Keeps a reference, so the scenario must outlive the writer; the enumeration is computed once
  // and shared by all the device arguments.
  explicit BoardWriter(const host::Scenario& scenario) : scenario_(scenario), enumeration_(Enumerate(scenario)) {}

  // Good for one call, because the finished board is moved out of the member.
  Board Write() {
    Devices();
    Files();
    if (scenario_.bmc) {
      board_.silentBmc = scenario_.bmc->silent;
      Bmc();
    }
    return std::move(board_);
  }

 private:
  // QEMU creates devices in argument order and a bus must exist before something is plugged into
  // it. The pxb-pcie bridges therefore come first, and the depth-first enumeration then puts each
  // port ahead of what hangs below it.
  void Devices() {
    // Device numbers on pcie.0 that a pxb-pcie must not take: the machine's own and those of the
    // scenario's functions sitting directly on bus 0.
    std::set<uint8_t> taken = {kHostBridgeDevice, kChipsetDevice};
    for (const Placement& p : enumeration_.order) {
      if (!p.parent && p.bus == 0) {
        taken.insert(p.device);
      }
    }
    uint8_t free = kHighestFreeDevice;
    for (uint8_t bus : enumeration_.rootBuses) {
      // Root bus 0 is the machine's own pcie.0 and needs no expander.
      if (bus == 0) {
        continue;
      }
      // Searches downwards and keeps its place between buses: with a root port at 0x1E, the first
      // expander gets 0x1D and the next 0x1C.
      while (taken.count(free) != 0) {
        free--;
      }
      taken.insert(free);
      // The id carries the bus number in hex but bus_nr takes decimal: bus 0x40 gives
      // id=pxb40,bus_nr=64.
      board_.devices.push_back("pxb-pcie,id=pxb" + Hex2(bus) + ",bus_nr=" + std::to_string(bus) +
                               ",bus=pcie.0,addr=0x" + Hex2(free) + ".0");
    }
    unsigned chassis = kFirstChassis;
    for (const Placement& p : enumeration_.order) {
      const DeviceModel& model = ModelOf(p.model);
      Registers registers = RegistersOf(scenario_, enumeration_, p);
      std::string device = std::string(model.qemuType) + ",id=" + DeviceId(p.function) + ",bus=" +
                           (p.parent ? DeviceId(enumeration_.order[*p.parent].function)
                                     : p.bus == 0 ? std::string("pcie.0") : "pxb" + Hex2(p.bus));
      // QEMU wants each chassis and slot pair to be unique. A fresh chassis number per port allows
      // several ports to have the same physical slot number, 0 included.
      if (p.model == Model::RootPort || p.model == Model::DownstreamPort) {
        device += ",addr=0x" + Hex2(p.device) + ".0,chassis=" + std::to_string(chassis++) +
                  ",slot=" + std::to_string(registers.physicalSlot) + ",hotplug=" + (registers.hotPlug ? "on" : "off");
      }
      if (p.model == Model::RootPort) {
        // The optional is dereferenced without a test, so the link speed must be a code
        // RootPortSpeed knows; a scenario that passed Check is the precondition.
        device += ",x-speed=" + *RootPortSpeed(registers.linkSpeed) + ",x-width=" + std::to_string(registers.linkWidth);
      }
      if (p.model == Model::Nvme) {
        // The drive name in the device argument must equal the one listed in drives, which is how
        // QEMU joins the two.
        std::string drive = "d" + std::to_string(p.function);
        board_.drives.push_back(drive);
        device += ",drive=" + drive + ",serial=" + DeviceId(p.function);
      }
      board_.devices.push_back(device);
    }
  }

  void Add(const std::string& name, host::Bytes bytes) { board_.files.push_back({kFilePrefix + name, std::move(bytes)}); }

  void Files() {
    uint8_t protocols = (scenario_.dpiPci2 ? kProtocolDpiPci2 : 0) | (scenario_.dpiNvme ? kProtocolDpiNvme : 0) |
                        (scenario_.bmc ? kProtocolIpmiTransport : 0) | (scenario_.dsf ? kProtocolDsf : 0) |
                        (scenario_.settings ? kProtocolPlatformSetting : 0);
    Add("protocols", {protocols});
    if (scenario_.dpiPci2) {
      DpiPci2(*scenario_.dpiPci2);
    }
    if (scenario_.dpiNvme) {
      DpiNvme(*scenario_.dpiNvme);
    }
    if (scenario_.dsf) {
      host::Bytes features;
      for (uint32_t feature : scenario_.dsf->features) {
        Put(features, feature, 4);
      }
      Add("dsf-features", features);
    }
    if (scenario_.settings) {
      for (const auto& [name, value] : *scenario_.settings) {
        Add("setting/" + std::string(name.begin(), name.end()), value);
      }
    }
    host::Bytes steps;
    // Step 0 is left out of the file; the bytes start with the second step.
    for (size_t i = 1; i < scenario_.steps.size(); i++) {
      steps.push_back(CallByte(scenario_.steps[i]));
    }
    Add("test-steps", steps);
    host::Bytes listeners;
    for (const host::Listener& listener : scenario_.listeners) {
      for (const host::Call& call : listener.calls) {
        // Each call becomes an event byte and a call byte, so a listener with two calls gives two
        // pairs. GetNVMeBaySlotMap with its records freed, on the completed event, is 00 04.
        listeners.push_back(listener.event == "gNvmeTessaroBaySlotDataCompletedGuid" ? kEventMapCompleted
                                                                                    : kEventDataAvailable);
        listeners.push_back(CallByte(call));
      }
    }
    Add("test-listeners", listeners);
    Add("test-window", {0});
  }

  void DpiPci2(const host::DpiPci2& dpi) {
    // A list that is present but empty still gives a file, of zero bytes; an absent list gives
    // none.
    if (dpi.direct) {
      host::Bytes direct;
      for (const host::DirectPortEntry& entry : *dpi.direct) {
        // Eight fixed bytes, then the device path; the length field is 0 when there is no path, so
        // a reader can step from record to record.
        size_t size = entry.devicePath ? entry.devicePath->size() : 0;
        Put(direct, entry.locationType, 4);
        Put(direct, entry.bay, 1);
        Put(direct, entry.slot, 1);
        Put(direct, size, 2);
        if (entry.devicePath) {
          direct.insert(direct.end(), entry.devicePath->begin(), entry.devicePath->end());
        }
      }
      Add("dpi-direct-ports", direct);
    }
    if (dpi.switchEntries) {
      host::Bytes table;
      for (const host::SwitchPortEntry& entry : *dpi.switchEntries) {
        // Eleven bytes an entry: the four of the location ID and seven single ones in the order
        // listed here.
        Put(table, entry.locationId, 4);
        for (uint8_t byte : {entry.index, entry.rootPortSegment, entry.rootPortBus, entry.rootPortDevice,
                             entry.rootPortFunction, entry.bay, entry.slot}) {
          table.push_back(byte);
        }
      }
      Add("dpi-switch-ports", table);
    }
  }

  void DpiNvme(const host::DpiNvme& dpi) {
    if (dpi.portInfo) {
      Add("dpi-port-info", {*dpi.portInfo});
    }
    host::Bytes swizzle;
    Put(swizzle, SwizzleMode(dpi.swizzle), 1);
    // The status counts only for the Fail mode, but its eight bytes are present in every mode,
    // which keeps the file at nine bytes.
    Put(swizzle, dpi.swizzle == host::Swizzle::Fail ? dpi.swizzleFailStatus : 0, 8);
    Add("dpi-nvme-swizzle", swizzle);
    if (!dpi.busSequence) {
      return;
    }
    host::Bytes list{dpi.busSequence->driveCount, static_cast<uint8_t>(dpi.busSequence->connectors.size())};
    for (const host::BusSequenceConnector& connector : dpi.busSequence->connectors) {
      list.push_back(connector.connectorNum);
      list.push_back(connector.connectorType);
      list.push_back(static_cast<uint8_t>(connector.entries.size()));
      for (const host::BusSequenceEntry& entry : connector.entries) {
        // Resolves the port by name over all functions; with a repeated name the last one wins.
        // The location written is the scenario's own, not one from enumeration_.
        const host::PciFunction* port = nullptr;
        for (const host::PciFunction& f : scenario_.functions) {
          port = entry.port && f.name == *entry.port ? &f : port;
        }
        list.push_back(entry.bus);
        list.push_back(entry.valid);
        list.push_back(entry.dspSlotNum);
        // The flag separates a port at 0:0.0 from no port, as the five location bytes are zero in
        // the second case; an entry is nine bytes either way.
        list.push_back(port ? 1 : 0);
        Put(list, port ? port->segment : 0, 2);
        list.push_back(port ? port->bus : 0);
        list.push_back(port ? port->device : 0);
        list.push_back(port ? port->function : 0);
      }
    }
    Add("dpi-nvme-list", list);
  }

  // Makes an option string such as "table=3:1:2,4:1:3 fail=7". An empty mapping or an empty fail
  // list drops its option, and the space appears only between two options.
  void Bmc() {
    std::string table;
    for (const auto& [bus, place] : scenario_.bmc->storageMapping) {
      table += (table.empty() ? "table=" : ",") + std::to_string(bus) + ":" + std::to_string(place.first) + ":" +
               std::to_string(place.second);
    }
    std::string fail;
    for (uint32_t exchange : scenario_.bmc->failExchanges) {
      fail += (fail.empty() ? "fail=" : ",") + std::to_string(exchange);
    }
    board_.bmcOptions = table + (table.empty() || fail.empty() ? "" : " ") + fail;
  }

  const host::Scenario& scenario_;
  Enumeration enumeration_;
  Board board_;
};

}  // namespace

Board Translate(const host::Scenario& scenario) { return BoardWriter(scenario).Write(); }

}  // namespace sim::qemu
