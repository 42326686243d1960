#!/usr/bin/env python3
# Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Writes a random board from a seed, as a scenario, and compares its two runs.

The board: hot-plug root ports on bus 0 and, for some seeds, on a second
root bus; behind each a drive, an empty slot or a switch whose downstream
ports hold drives, empty slots or (now and then) a further switch; a
direct-connect table and a switch table that miss some ports and name some
that take nothing; a pass-over count; for some seeds the legacy feature, no
port tables (the DPI NVMe list instead), a failing BMC exchange, the
slot-number setting or a listener; steps in a random order after the load.
The bus numbers are those OVMF gives the board, so that --adapt changes
only what QEMU's devices are; at most nine ports are hot-plug capable, since
OVMF gives each an I/O window and q35's I/O space holds about ten.

  random_board.py --seed 3 --out board.json [--compare path/to/bayslot-sim [--keep DIR]]

With --compare the board is run by `bayslot-sim compare --adapt`, whose exit
status this script returns.
"""
import argparse
import json
import random
import subprocess
import sys

SERVICES = ["SetPcieSsdBayAndSlotNumbersToBrovik", "GetPcieSsdSlotInfoList", "PrepareNVMeBusToBaySlotMap",
            "GetNVMeBaySlotMap", "ConfigureMaxPayloadSize"]
DRIVE_LOCATION_TYPES = [0x12, 0x13, 0x15, 0x16]
NOT_A_DRIVE_LOCATION = 0x14
NO_BAY = 0xFF
LEGACY_FEATURE = 54
EXTRA_ROOT_BUS = 0x40
# Devices 0 and 0x1f of bus 0 are q35's own.
BUS0_DEVICES = range(2, 0x1D)
# OVMF pads every hot-plug port with an I/O window of 4 KiB, and q35's I/O
# space holds about ten: later ports are made without hot-plug.
MAX_HOT_PLUG_PORTS = 9


class Board:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.seed = seed
        self.functions = []
        self.root_ports = []
        self.drive_ports = []   # (name, secondary bus): ports with a drive behind them
        self.candidates = {}    # root port name -> switch drive-port candidates below it
        self.bus = 0
        self.hot_plug_ports = 0

    def add(self, function):
        self.functions.append(function)
        return function["name"]

    def name(self, kind):
        return "%s%d" % (kind, len(self.functions))

    def location(self, bus, device):
        return "0000:%02x:%02x.0" % (bus, device)

    def behind(self, port, bus, depth, root):
        """What hangs on a port's secondary bus: a drive, nothing, or a switch."""
        rng = self.rng
        kind = rng.choices(["drive", "empty", "switch"], [5, 2, 4 if depth < 2 else 0])[0]
        if kind == "drive":
            self.add({"name": self.name("nvme"), "location": self.location(bus, 0), "type": "nvme"})
            self.drive_ports.append((port, bus))
        elif kind == "switch":
            self.switch(bus, depth, root)

    def port(self, kind, parent_bus, device, depth, root):
        hot_plug = self.rng.random() < 0.85 and self.hot_plug_ports < MAX_HOT_PLUG_PORTS
        self.hot_plug_ports += 1 if hot_plug else 0
        port = {"name": self.name("rp" if kind == "rootPort" else "dp"), "location": self.location(parent_bus, device),
                "type": kind, "hotPlug": hot_plug, "physicalSlot": self.rng.randrange(0, 40)}
        if kind == "downstreamPort":
            port["ssvid"] = "platform"
        self.bus += 1
        port["secondaryBus"] = self.bus
        self.add(port)
        root = root or port["name"]
        if kind == "downstreamPort" and port["hotPlug"]:
            self.candidates.setdefault(root, []).append(port["name"])
        if kind == "rootPort" and port["hotPlug"] and parent_bus != 0:
            self.candidates.setdefault(root, []).append(port["name"])
        self.behind(port["name"], self.bus, depth, root)
        port["subordinateBus"] = self.bus
        return port

    def switch(self, bus, depth, root):
        self.bus += 1
        upstream = {"name": self.name("up"), "location": self.location(bus, 0), "type": "upstreamPort",
                    "secondaryBus": self.bus}
        self.add(upstream)
        own = self.bus
        for device in range(self.rng.randint(1, 4)):
            self.port("downstreamPort", own, device, depth + 1, root)
        upstream["subordinateBus"] = self.bus

    def pci(self):
        roots = [0] + ([EXTRA_ROOT_BUS] if self.rng.random() < 0.5 else [])
        bridges = [{"name": "root%02x" % bus, "bus": bus, "uid": bus} for bus in roots]
        for root_bus in roots:
            self.bus = root_bus
            devices = BUS0_DEVICES if root_bus == 0 else range(0, 8)
            count = self.rng.randint(2, 5) if root_bus == 0 else self.rng.randint(1, 2)
            for device in sorted(self.rng.sample(list(devices), count)):
                self.root_ports.append(self.port("rootPort", root_bus, device, 0, None))
        return {"hostBridges": bridges, "functions": self.functions}

    def direct_table(self):
        rng = self.rng
        table = []
        for port in self.root_ports:
            if rng.random() < 0.3:
                continue  # a port the table misses
            location = rng.choice(DRIVE_LOCATION_TYPES) if rng.random() < 0.85 else NOT_A_DRIVE_LOCATION
            bay = rng.randrange(0, 8) if rng.random() < 0.9 else NO_BAY
            table.append({"locationType": location, "port": port["name"], "bay": bay, "slot": rng.randrange(0, 24)})
        return table

    def switch_table(self):
        rng = self.rng
        table = []
        for port in self.root_ports:
            wanted = len(self.candidates.get(port["name"], [])) + rng.choice([-1, 0, 0, 1])
            for index in range(max(wanted, 0)):
                table.append({"locationId": len(table) + 1, "index": index, "rootPort": port["name"],
                              "bay": rng.randrange(0, 8), "slot": rng.randrange(0, 24)})
        return table

    def bus_sequence(self):
        rng = self.rng
        drives = self.drive_ports[:]
        rng.shuffle(drives)
        half = len(drives) // 2
        connectors = []
        for number, part in enumerate([drives[:half], drives[half:]]):
            entries = [{"bus": bus, "port": port, "valid": 0 if rng.random() < 0.15 else 1} for port, bus in part]
            connectors.append({"connectorNum": number + 1, "connectorType": number % 2, "entries": entries})
        return {"connectors": connectors}

    def scenario(self):
        rng = self.rng
        board = {"description": "Random board, seed %d (Tests/Qemu/random_board.py)." % self.seed, "pci": self.pci()}
        with_tables = rng.random() < 0.85
        if with_tables:
            board["dpiPci2"] = {"direct": self.direct_table(), "switch": self.switch_table()}
        nvme = {"portInfo": rng.choice([0, 0, 1, 2, None])}
        if not with_tables:
            nvme["busSequence"] = self.bus_sequence()
        board["dpiNvme"] = nvme
        if rng.random() < 0.9:
            board["dsf"] = {"features": [LEGACY_FEATURE] if rng.random() < 0.35 else []}
        if rng.random() < 0.4:
            board["settings"] = {"ESISSDSettingCust1": "Enabled"}
        mapping = {"0x%02x" % bus: {"bay": rng.randrange(0, 8), "slot": rng.randrange(0, 24)}
                   for _, bus in self.drive_ports if rng.random() < 0.7}
        board["bmc"] = {"storageMapping": mapping}
        if rng.random() < 0.3:
            board["bmc"]["failExchanges"] = [rng.randint(1, 3)]
        # The publication at least once, the other services around it.
        steps = [rng.choice(SERVICES) for _ in range(rng.randint(2, 5))]
        steps.insert(rng.randrange(0, len(steps) + 1), SERVICES[0])
        steps = ["load"] + steps
        if rng.random() < 0.3:
            steps.append({"call": "GetPcieSsdSlotInfoList", "free": False})
        board["steps"] = steps
        if rng.random() < 0.4:
            board["listeners"] = [rng.choice([
                {"event": "gNvmeTessaroBaySlotDataCompletedGuid", "calls": ["GetNVMeBaySlotMap"]},
                {"event": "gNvmeLegacyBaySlotDataAvailableGuid", "calls": ["GetPcieSsdSlotInfoList"]}])]
        return board


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seed", type=int, required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--compare", help="bayslot-sim to compare the board's two runs with")
    parser.add_argument("--keep", help="with --compare: keep the QEMU run's files here")
    args = parser.parse_args()
    with open(args.out, "w") as f:
        json.dump(Board(args.seed).scenario(), f, indent=2)
        f.write("\n")
    if not args.compare:
        return 0
    command = [args.compare, "compare", "--adapt", args.out] + (["--keep", args.keep] if args.keep else [])
    return subprocess.call(command)


if __name__ == "__main__":
    sys.exit(main())
