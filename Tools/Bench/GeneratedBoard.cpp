// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Boards of a chosen size for the benchmark, written as scenario text so that
// the scenario loader lays out their configuration spaces and device paths.
#include "GeneratedBoard.h"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace bench {

namespace {

using nlohmann::json;

// Turns the wanted numbers of drive ports, functions and backplanes into scenario text in JSON.
// Half of the drive ports sit behind switches on the first socket and the rest on root ports of
// the second; fillers then raise the function count. Bays and slots are given out last, over one
// list of all drives, and written to the port tables, the storage mapping and the connectors
// together, so that these agree.
constexpr int kPortsPerSwitch = 16;
constexpr int kBays = 8;
constexpr int kFunctionsPerDevice = 8;
constexpr int kDevicesPerBus = 32;
constexpr int kSecondSocketBus = 0x80;
constexpr int kFillerBus = 0xC0;      // above every drive bus of the second socket
constexpr int kUnusedBus = 0xFF;      // what filler bridges lead to
constexpr int kFillerBridgeEvery = 4;  // one filler in four is a root port without hot-plug
constexpr int kE3BackplaneId = 0x325;
constexpr int kU2BackplaneId = 0x125;

// Bus and device are printed in hex: bus 129, device 0, function 0 gives 0000:81:00.0.
std::string Location(int bus, int device, int function) {
  char text[16];
  std::snprintf(text, sizeof(text), "0000:%02x:%02x.%x", bus, device, function);
  return text;
}

json Port(const std::string& name, const std::string& location, const char* type, int secondary, int subordinate) {
  return {{"name", name}, {"location", location}, {"type", type}, {"secondaryBus", secondary}, {"subordinateBus", subordinate}};
}

// The drive is device 0, function 0 on its bus, so each drive needs a bus of its own.
json Drive(const std::string& name, int bus) {
  return {{"name", name}, {"location", Location(bus, 0, 0)}, {"type", "nvme"}, {"vendorId", "0x144D"}, {"deviceId", "0xA824"}};
}

struct DrivePort {
  std::string port;
  int bus;  // the drive's bus
};

}  // namespace

std::string GeneratedBoard(const BoardSize& size) {
  // An odd port goes to the direct side: 5 ports give 2 behind a switch and 3 direct, and a single
  // port gives no switch at all.
  int switchPorts = size.drivePorts / 2;
  int directPorts = size.drivePorts - switchPorts;
  // Rounds up, so 25 switch ports need (25 + 15) / 16 = 2 switches.
  int switches = (switchPorts + kPortsPerSwitch - 1) / kPortsPerSwitch;
  json functions = json::array();
  json direct = json::array();
  json switchTable = json::array();
  std::vector<DrivePort> drives;

  // First socket: one platform switch per 16 switch-attached drive ports.
  int bus = 1;
  for (int s = 0, placed = 0; s < switches; s++) {
    int ports = std::min(kPortsPerSwitch, switchPorts - placed);
    std::string root = "rpS" + std::to_string(s);
    // A switch takes one bus for its upstream port, one for its downstream ports and one per
    // drive. From bus 1 with 16 ports, the root port covers buses 1 to 18, the drives use 3 to 18,
    // and the next switch starts at 19.
    functions.push_back(Port(root, Location(0, s + 1, 0), "rootPort", bus, bus + 1 + ports));
    json upstream = Port("uspS" + std::to_string(s), Location(bus, 0, 0), "upstreamPort", bus + 1, bus + 1 + ports);
    upstream.update({{"vendorId", "0x10B5"}, {"deviceId", "0x9733"}, {"ssvid", "platform"}});
    functions.push_back(upstream);
    for (int p = 0; p < ports; p++) {
      std::string name = "dspS" + std::to_string(s) + "_" + std::to_string(p);
      json downstream = Port(name, Location(bus + 1, p, 0), "downstreamPort", bus + 2 + p, bus + 2 + p);
      downstream.update({{"vendorId", "0x10B5"}, {"deviceId", "0x9733"}, {"ssvid", "platform"}, {"hotPlug", true}});
      functions.push_back(downstream);
      functions.push_back(Drive("nvme" + name, bus + 2 + p));
      drives.push_back({name, bus + 2 + p});
      // One row is added for each entry in drives, in the same order; the bay and slot step finds
      // the row by that position.
      switchTable.push_back({{"locationId", s}, {"index", p}, {"rootPort", root}});
    }
    placed += ports;
    bus += 2 + ports;
  }

  // Second socket: direct-connect drive ports on hot-plug root ports.
  std::vector<DrivePort> directDrives;
  for (int d = 0; d < directPorts; d++) {
    std::string name = "rpD" + std::to_string(d);
    int secondary = kSecondSocketBus + 1 + d;
    // Eight ports share a device, starting at device 1: for d = 9 this is device 2, function 1,
    // leading to bus 0x8A.
    json port = Port(name, Location(kSecondSocketBus, 1 + d / kFunctionsPerDevice, d % kFunctionsPerDevice), "rootPort",
                     secondary, secondary);
    port["hotPlug"] = true;
    functions.push_back(port);
    functions.push_back(Drive("nvme" + name, secondary));
    directDrives.push_back({name, secondary});
    direct.push_back({{"locationType", "0x12"}, {"port", name}});
  }

  // Fillers up to the wanted count: endpoints, and now and then a root port
  // that holds no drive bay.
  int fillers = std::max(0, size.functions - static_cast<int>(functions.size()));
  // The loop does not run when the ports and drives already reach the wanted count, so a small
  // request can yield more functions than asked for.
  for (int f = 0; f < fillers; f++) {
    // A bus holds 256 fillers: number 300 lands on bus 0xC1 in slot 44, which is device 5,
    // function 4.
    int slot = f % (kDevicesPerBus * kFunctionsPerDevice);
    std::string location = Location(kFillerBus + f / (kDevicesPerBus * kFunctionsPerDevice), slot / kFunctionsPerDevice,
                                    slot % kFunctionsPerDevice);
    std::string name = "filler" + std::to_string(f);
    functions.push_back(f % kFillerBridgeEvery == 0
                            ? Port(name, location, "rootPort", kUnusedBus, kUnusedBus)
                            : json{{"name", name}, {"location", location}, {"type", "endpoint"}});
  }

  // Bays and slots in map order: direct-connect ports first, then the
  // switch ports in handle order.
  std::vector<DrivePort> mapOrder = directDrives;
  // Direct ports must come first, because the loop below uses directPorts as the border between
  // the two tables.
  mapOrder.insert(mapOrder.end(), drives.begin(), drives.end());
  json storageMapping = json::object();
  json connectors = json::array();
  for (int i = 0; i < static_cast<int>(mapOrder.size()); i++) {
    // Spreads the ports evenly over the bays in rising order. With 50 ports, 0 to 6 fall in bay 0
    // and port 7 in bay 1; with 4 ports the bays are 0, 2, 4 and 6.
    int bay = i * kBays / size.drivePorts;
    json& entry = i < directPorts ? direct[i] : switchTable[i - directPorts];
    entry["bay"] = bay;
    entry["slot"] = i;
    storageMapping[std::to_string(mapOrder[i].bus)] = {{"bay", bay}, {"slot", i}};
    // Opens a connector when a new bay begins. Bays are skipped only with fewer than eight ports,
    // and then no two ports share one, so comparing the count with the bay number still works. As
    // bays never decrease, the last connector is the current one.
    if (connectors.size() <= static_cast<size_t>(bay)) {
      connectors.push_back({{"connectorNum", bay}, {"entries", json::array()}});
    }
    connectors.back()["entries"].push_back({{"bus", mapOrder[i].bus}, {"port", mapOrder[i].port}});
  }

  json backplanes = json::array();
  for (int b = 0; b < size.backplanes; b++) {
    json bays = json::array();
    for (int bay = 0; bay < kBays; bay++) {
      // Shares the eight bays out in consecutive runs: two backplanes get bays 0 to 3 and 4 to 7.
      // With none, the outer loop does not run and the list stays empty.
      if (bay * size.backplanes / kBays == b) {
        bays.push_back(bay);
      }
    }
    backplanes.push_back({{"bpId", b % 2 ? kE3BackplaneId : kU2BackplaneId}, {"bays", bays}});
  }

  json board = {
      {"description", "Generated board"},
      {"pci",
       {{"hostBridges", {{{"name", "hb0"}, {"bus", 0}}, {{"name", "hb1"}, {"bus", kSecondSocketBus}, {"uid", 1}}}},
        {"functions", functions}}},
      {"dpiNvme", {{"portInfo", 0}, {"busSequence", {{"connectors", connectors}}}}},
      {"bmc", {{"storageMapping", storageMapping}}},
      {"cpld", {{"backplanes", backplanes}}},
  };
  json tables = json::object();
  // A table without rows is left out altogether, as the switch table is on a board with one drive
  // port.
  if (!direct.empty()) {
    tables["direct"] = direct;
  }
  if (!switchTable.empty()) {
    tables["switch"] = switchTable;
  }
  board["dpiPci2"] = tables;
  return board.dump();
}

}  // namespace bench
