#!/usr/bin/env python3
"""QEMU integration test of the bay/slot driver for one topology.

Boots the OVMF built with the driver (Tools/Qemu/run_qemu.py) and checks
the run the way the platform, the BMC and the hardware see it:
  - the driver's log lines (entry, both map walks, the path taken);
  - the services' statuses and the named events as the test driver saw them;
  - the map records against the topology's tables and the bus numbers that
    the firmware programmed into the bridges (guest config writes);
  - the slot records, and the pool each service call left allocated;
  - the OEM storage-mapping requests, byte for byte, as the BMC recorded them;
  - the Physical Slot Number and Device Control writes in the config trace.
Expected values come from the topology definition and the bus numbers of
this boot, never from a stored copy of a previous run.
"""
import argparse
import json
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Tools", "Qemu"))
import run_qemu  # noqa: E402

TAG = "BAYSLOT-TEST "
EFI_SUCCESS = 0
MAP_WARNING = 1
FEATURE_NO_TESSARO = 0x36

SLOT_CAPABILITIES = 0x14
DEVICE_CONTROL = 0x08
PHYSICAL_SLOT_SHIFT = 19
MAX_PAYLOAD_MASK = 0xE0
MAX_PAYLOAD_256 = 1 << 5
BRIDGE_BUS_NUMBERS = 0x18
NO_BAY_OR_SLOT = 0xFF
UPSTREAM_PORT_TYPE = "x3130-upstream"
DOWNSTREAM_PORT_TYPE = "xio3130-downstream"

# PCIE_SSD_SLOT_INFO fields read here.
SLOT_RECORD_SIZE = 48
SLOT_CURRENT_USAGE = 0x07
SLOT_ID = 0x09
SLOT_SEGMENT = 0x0D
SLOT_BUS_NUM = 0x0F
SLOT_DEV_FUNC = 0x10
SLOT_BAY_ID = 0x28
SLOT_IN_USE = 4

SET_QUERY_TIMED_OUT = "SetBayAndSlotToBrovik: IpmiCmdSetDriveMappingQuery Failed with Status Time out\n"
GET_MAPPING_TIMED_OUT = "GetBayAndSlotIdFromBrovik: IpmiCmdGetSystemStorageMapping Failed with Status Time out\n"

SLOT_BUS_MAP_ELEMENTS = 24
DRIVE_MAP_QUERY_ELEMENTS = 12


class Checker:
    def __init__(self):
        self.failures = []

    def expect(self, condition, message):
        if not condition:
            self.failures.append(message)
        return condition

    def equal(self, actual, expected, what):
        return self.expect(actual == expected, "%s: got %r, expected %r" % (what, actual, expected))


def physical_slot_value(bay, slot):
    return (slot & 0x1F) | ((bay & 0x3) << 5) | 0x80 | (((bay >> 2) & 0x1) << 8)


def parse_results(log_text):
    """The test driver's lines: calls, map records, slot records."""
    calls, drives, roots, links, slots = {}, [], [], [], []
    for line in log_text.splitlines():
        if not line.startswith(TAG):
            continue
        fields = dict(re.findall(r"(\w+)=(\S+)", line))
        words = line[len(TAG):].split()
        if words[0] == "call":
            calls[words[1]] = {k: int(v, 0) for k, v in fields.items()}
        elif words[0] == "map" and words[1] in ("drive", "root", "switchlink"):
            record = {k: (v if k == "port" else int(v, 0)) for k, v in fields.items()}
            if record.get("port", "none") != "none":
                seg, bus, dev_fn = record["port"].split(":")
                dev, fn = dev_fn.split(".")
                record["port"] = (int(seg, 0), int(bus, 0), int(dev, 0), int(fn, 0))
            {"drive": drives, "root": roots, "switchlink": links}[words[1]].append(record)
        elif words[0] == "slot":
            slots.append(bytes.fromhex(fields["bytes"]))
        elif words[0] == "protocol":
            calls["protocol"] = {k: int(v, 0) for k, v in fields.items()}
    return calls, drives, roots, links, slots


def parse_trace(trace_text):
    """Guest config writes, (bus, dev, fn, offset, value) in order, and the device type at each location."""
    writes, types = [], {}
    pattern = re.compile(r"pci_cfg_write (\S+) ([0-9a-f]+):([0-9a-f]+)\.([0-7]) @0x([0-9a-f]+) <- 0x([0-9a-f]+)")
    for line in trace_text.splitlines():
        match = pattern.search(line)
        if match:
            bus, dev, fn, offset, value = (int(x, 16) for x in match.groups()[1:])
            writes.append((bus, dev, fn, offset, value))
            types[(bus, dev, fn)] = match.group(1)
    return writes, types


def secondary_buses(writes):
    """Final secondary bus of every bridge: the last non-zero bus-number write."""
    result = {}
    for bus, dev, fn, offset, value in writes:
        if offset == BRIDGE_BUS_NUMBERS and value not in (0, 0xFFFFFFFF):
            result[(bus, dev, fn)] = (value >> 8) & 0xFF
    return result


def root_port_above(location, buses):
    """Walks up from a port (bus, dev, fn) to the topmost bridge: its root port."""
    parent_of_bus = {secondary: bridge for bridge, secondary in buses.items()}
    current = location
    while current[0] in parent_of_bus:
        current = parent_of_bus[current[0]]
    return current


def parse_requests(text):
    return [bytes.fromhex(line.split("data=")[1]) for line in text.splitlines() if "data=" in line]


def slot_bus_map_requests(drives):
    """One 0x54 request per run of same-bay drive records, in map order."""
    requests = []
    index = 0
    while index < len(drives):
        run = [drives[index]]
        while index + len(run) < len(drives) and drives[index + len(run)]["bay"] == run[0]["bay"]:
            run.append(drives[index + len(run)])
        payload = bytes([0x35, 0x00, run[0]["bay"]])
        for record in run:
            payload += bytes([record["bus"], 0x80 | (record["slot"] & 0x7F)])
        payload += bytes(2 * (SLOT_BUS_MAP_ELEMENTS - len(run)) + 2)
        requests.append(bytes([0x00, 0x54, 0x35, 0, 0, 0]) + payload)
        index += len(run)
    return requests


def legacy_requests(drives):
    """The map as one connector (number 0, type 1): one 0x35, then one 0x37 per drive."""
    payload = bytes([0x1E, 0x00, 0x80])
    for record in drives:
        payload += bytes([1, record["bus"]])
    payload += bytes(2 * (DRIVE_MAP_QUERY_ELEMENTS - len(drives)) + 3)
    requests = [bytes([0x00, 0x35, 0x1E, 0, 0, 0]) + payload]
    for record in drives:
        requests.append(bytes([0x01, 0x37, 0x06, 0, 0, 0, record["bus"], 0x00]))
    return requests


def taken_direct(topology):
    """Direct-connect entries the topology expects to become records (all but those marked "taken": false)."""
    return [row for row in topology.get("direct", []) if row.get("taken", True)]


def check_map(check, topology, drives, roots, links, buses, types):
    direct = taken_direct(topology)
    switch = topology.get("switch", [])
    check.equal(len(drives), len(direct) + len(switch), "drive-port records")
    for index, row in enumerate(direct):
        if index >= len(drives):
            break
        record = drives[index]
        port = (0, 0, row["device"], row["function"])
        check.equal(record["port"], port, "direct record %d port" % index)
        check.equal((record["bay"], record["slot"]), (row["bay"], row["slot"]), "direct record %d bay/slot" % index)
        check.equal(record["bus"], buses.get(port[1:]), "direct record %d bus (the root port's secondary bus)" % index)
    for index, row in enumerate(switch):
        at = len(direct) + index
        if at >= len(drives):
            break
        record = drives[at]
        location = record["port"][1:]
        check.equal((record["bay"], record["slot"]), (row["bay"], row["slot"]), "switch record %d bay/slot" % index)
        check.equal(record["bus"], buses.get(location), "switch record %d bus (the port's secondary bus)" % index)
        check.equal(root_port_above(location, buses), (row["bus"], row["device"], row["function"]),
                    "switch record %d: root port above port %s" % (index, record["port"]))
    # A root port is recorded again only when its bus differs from the last record's.
    named_roots = []
    for row in switch:
        root = (row["segment"], row["bus"], row["device"], row["function"])
        if not named_roots or named_roots[-1][1] != root[1]:
            named_roots.append(root)
    check.equal([r["port"] for r in roots], named_roots, "root-port records")
    # Switch links: downstream ports with a further switch's upstream port behind them.
    upstream_buses = {location[0] for location, kind in types.items() if kind == UPSTREAM_PORT_TYPE}
    expected_links = sorted((0,) + bridge for bridge, secondary in buses.items()
                            if types.get(bridge) == DOWNSTREAM_PORT_TYPE and secondary in upstream_buses)
    check.equal([link["port"] for link in links], expected_links, "switch-link records")
    for link in links:
        check.equal(link["bus"], buses.get(link["port"][1:]), "switch-link record bus of port %s" % (link["port"],))


def check_log(check, log, topology, drives, legacy):
    for line in ("OskanSetBayAndSlotDxe: Enter OskanSetBayAndSlotEntryPoint\n",
                 "OskanSetBayAndSlotDxe: Exit OskanSetBayAndSlotEntryPoint\n",
                 "PrepareNVMeBusToBaySlotMap: NVMe Table Direct Connect \n",
                 "PrepareNVMeBusToBaySlotMap: Pci Ports DpiPCI entries: %d\n" % len(topology.get("direct", [])),
                 "Pci Ports DpiPCI switch entries: %d \n" % len(topology.get("switch", [])),
                 "Bay Slot info received from Tessaro (DpiPci2) sucessfully\n",
                 "DsfNoTessaroBaySlotSupport = 0x%x\n" % (1 if legacy else 0)):
        check.expect(line in log, "log line missing: %r" % line)
    direct_count = len(taken_direct(topology))
    for index, row in enumerate(topology.get("direct", [])):
        path = "PciRoot(0x%x)/Pci(0x%x,0x%x)" % (row.get("rootUid", 0), row["device"], row["function"])
        line = "\n|  %d  |  %d  |  %d  | %d  |%s |" % (index, row["locationType"], row["bay"], row["slot"], path)
        check.expect(line in log, "direct-connect table row missing: %r" % line)
        no_bay = "\n Cannot find Bay/Slot ID for Hotplug port at  " + path
        check.equal(no_bay in log, NO_BAY_OR_SLOT in (row["bay"], row["slot"]), "no-bay line for %s" % path)
    for record in drives[:direct_count]:
        seg, bus, dev, fn = record["port"]
        row = " | ->(%d,%d) | 0x%x:0x%x:0x%x:0x%x | 0x%x|" % (record["bay"], record["slot"], seg, bus, dev, fn,
                                                             record["bus"])
        check.expect(row in log, "taken direct-connect port's row end missing: %r" % row)
    for index, (row, record) in enumerate(zip(topology.get("switch", []), drives[direct_count:])):
        line = "Index %d, Location ID: %d, RootPortBus: %d, SecBus: %d, Bay %d, Slot %d \n" % (
            row["index"], row["locationId"], row["bus"], record["bus"], row["bay"], row["slot"])
        check.expect(line in log, "switch pairing line missing: %r" % line)
    path_line = ("Non-Tessaro backplane detected, send old Set Drive Map Query (0x35) IPMI command\n" if legacy else
                 "Tessaro support detected, send new Set Drive Slot Bus Map (0x54) IPMI command\n")
    check.expect(path_line in log, "path line missing: %r" % path_line)
    # The map walk and the slot-record walk each pass the first ports over.
    check.equal(log.count("Reached 2 DS count, no skip rest\n"), 2 * topology.get("passOver", 0),
                "switch downstream ports passed over")
    check.expect("ASSERT" not in log, "an assertion was raised")


def check_calls(check, calls, topology):
    check.equal(calls.get("protocol", {}).get("revision"), 1, "protocol revision")
    expected_build = EFI_SUCCESS if topology.get("direct") and topology.get("switch") else MAP_WARNING
    expectations = [
        ("PrepareNVMeBusToBaySlotMap", expected_build, 1, 0),
        ("PrepareNVMeBusToBaySlotMapAgain", EFI_SUCCESS, 1, 0),
        ("GetNVMeBaySlotMap", EFI_SUCCESS, 1, 0),
        ("SetPcieSsdBayAndSlotNumbersToBrovik", EFI_SUCCESS, 1, 1),
        ("GetPcieSsdSlotInfoList", EFI_SUCCESS, 1, 1),
        ("ConfigureMaxPayloadSize", EFI_SUCCESS, 1, 1),
    ]
    for name, status, completed, available in expectations:
        call = calls.get(name)
        if not check.expect(call is not None, "no result line for %s" % name):
            continue
        check.equal(call["status"], status, "%s status" % name)
        check.equal((call["completed"], call["available"]), (completed, available),
                    "named events (completed, available) after %s" % name)


def check_pool(check, calls, slots, legacy):
    """Pool that each call left allocated: only the caller-owned slot records.

    The legacy path may keep the drive list it builds from the map, so its
    service-1 balance is not checked.
    """
    kept = {"PrepareNVMeBusToBaySlotMap": 0, "PrepareNVMeBusToBaySlotMapAgain": 0, "GetNVMeBaySlotMap": 0,
            "GetPcieSsdSlotInfoList": SLOT_RECORD_SIZE * len(slots), "ConfigureMaxPayloadSize": 0}
    if not legacy:
        kept["SetPcieSsdBayAndSlotNumbersToBrovik"] = 0
    for name, outstanding in kept.items():
        call = calls.get(name, {})
        check.equal(call.get("outstanding"), outstanding, "pool left allocated by %s" % name)
        check.equal(call.get("unmatched"), 0, "allocations of %s beyond the watch" % name)


def check_slot_records(check, slots, drives, direct_count):
    """One record per switch-attached drive port, in map order (root ports on bus 0 never qualify)."""
    expected = drives[direct_count:]
    check.expect(len(slots) >= 1, "no slot record")
    check.equal(len(slots), len(expected), "slot records (one per switch-attached drive port)")
    for index, (record, drive) in enumerate(zip(slots, expected)):
        if not check.equal(len(record), SLOT_RECORD_SIZE, "slot record %d size" % index):
            continue
        what = "slot record %d " % index
        check.equal(record[SLOT_BUS_NUM], drive["bus"], what + "BusNum")
        check.equal(int.from_bytes(record[SLOT_ID:SLOT_ID + 2], "little"), drive["slot"], what + "SlotID")
        check.equal(record[SLOT_BAY_ID], drive["bay"], what + "BayId")
        check.equal(int.from_bytes(record[SLOT_SEGMENT:SLOT_SEGMENT + 2], "little"), drive["segment"],
                    what + "SegmentGroupNum")
        check.equal(record[SLOT_DEV_FUNC], 0, what + "DevFuncNum")
        check.equal(record[SLOT_CURRENT_USAGE], SLOT_IN_USE, what + "CurrentUsage (a drive is present)")


def check_no_writes_elsewhere(check, writes, types, records, register, what):
    """No port outside records (of a device type that records share) has register written."""
    cap_of_type = {types.get(r["port"][1:]): r["cap"] for r in records}
    written = {r["port"][1:] for r in records}
    for bus, dev, fn, offset, value in writes:
        kind = types.get((bus, dev, fn))
        if kind in cap_of_type and offset == cap_of_type[kind] + register and (bus, dev, fn) not in written:
            check.expect(False, "%s written on %s %02x:%02x.%x, which the map does not name" % (what, kind, bus, dev, fn))


def check_config_writes(check, writes, types, drives, roots, links, answers):
    """Physical Slot Numbers on the drive ports, 256-byte payload on every map port, nothing elsewhere."""
    check_no_writes_elsewhere(check, writes, types, drives, SLOT_CAPABILITIES, "Slot Capabilities")
    check_no_writes_elsewhere(check, writes, types, drives + roots + links, DEVICE_CONTROL, "Device Control")
    for record in drives:
        location = record["port"][1:]
        offset = record["cap"] + SLOT_CAPABILITIES
        values = [v for b, d, f, o, v in writes if (b, d, f) == location and o == offset]
        bay, slot = answers(record)
        if check.equal(len(values), 1, "Slot Capabilities writes on port %s" % (record["port"],)):
            check.equal(values[0] >> PHYSICAL_SLOT_SHIFT, physical_slot_value(bay, slot),
                        "Physical Slot Number of port %s (bay %d, slot %d)" % (record["port"], bay, slot))
    for record in drives + roots + links:
        location = record["port"][1:]
        offset = record["cap"] + DEVICE_CONTROL
        values = [v for b, d, f, o, v in writes if (b, d, f) == location and o == offset]
        if check.expect(values, "no Device Control write on port %s" % (record["port"],)):
            check.equal(values[-1] & MAX_PAYLOAD_MASK, MAX_PAYLOAD_256, "Max_Payload_Size of port %s" % (record["port"],))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--topology", required=True)
    parser.add_argument("--firmware", required=True)
    parser.add_argument("--handler", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--checks-only", action="store_true", help="check the logs already in --out, boot nothing")
    args = parser.parse_args()

    seconds = 0.0
    try:
        if not args.checks_only:
            seconds = run_qemu.run(args.topology, args.firmware, args.handler, args.out, timeout=240)
    except (run_qemu.RunError, OSError) as error:
        print("FAIL: the QEMU run did not complete: %s" % error)
        return 1

    with open(args.topology) as f:
        topology = json.load(f)
    read = lambda name: open(os.path.join(args.out, name), errors="replace").read()
    log = read("debug.log")
    calls, drives, roots, links, slots = parse_results(log)
    writes, types = parse_trace(read("trace.log"))
    requests = parse_requests(read("bmc-requests.log"))
    buses = secondary_buses(writes)
    legacy = FEATURE_NO_TESSARO in topology.get("features", [])

    check = Checker()
    check_calls(check, calls, topology)
    check_map(check, topology, drives, roots, links, buses, types)
    check_log(check, log, topology, drives, legacy)
    check_slot_records(check, slots, drives, len(taken_direct(topology)))
    check_pool(check, calls, slots, legacy)
    if topology.get("bmc") == "silent":
        # Every exchange times out in the transport; the legacy path then
        # writes bay 0, slot 0 from the zero-filled answers.
        check.equal(requests, [], "requests recorded by a BMC that was not there")
        check.equal(log.count(SET_QUERY_TIMED_OUT), 1 if legacy else 0, "failed 0x35 exchanges")
        check.equal(log.count(GET_MAPPING_TIMED_OUT), len(drives) if legacy else 0, "failed 0x37 exchanges")
        answers = (lambda record: (0, 0)) if legacy else (lambda record: (record["bay"], record["slot"]))
    elif legacy:
        table = {row["bus"]: (row["bay"], row["slot"]) for row in topology.get("bmcTable", [])}
        check.equal([r.hex() for r in requests], [r.hex() for r in legacy_requests(drives)], "BMC requests (0x35, then 0x37 per drive)")
        for record in drives:
            check.expect(record["bus"] in table, "bus 0x%x has no answer in the BMC table" % record["bus"])
        answers = lambda record: table.get(record["bus"], (0, 0))
    else:
        check.equal([r.hex() for r in requests], [r.hex() for r in slot_bus_map_requests(drives)], "BMC requests (0x54 per bay)")
        answers = lambda record: (record["bay"], record["slot"])
    check_config_writes(check, writes, types, drives, roots, links, answers)

    name = os.path.basename(args.topology)
    if check.failures:
        for failure in check.failures:
            print("FAIL: %s" % failure)
        print("%s: %d check(s) failed; logs in %s" % (name, len(check.failures), args.out))
        return 1
    print("%s: %d drive ports, %d slot records, %d BMC requests checked; run %.1f s" % (
        name, len(drives), len(slots), len(requests), seconds))
    return 0


if __name__ == "__main__":
    sys.exit(main())
