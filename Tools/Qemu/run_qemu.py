#!/usr/bin/env python3
"""Boots the OVMF built with the bay/slot driver on an emulated QEMU q35 board.

One run: the topology's board description as fw_cfg files, which the
stand-in platform driver reads when the DXE core dispatches it from the
firmware volume; the BMC simulator with our storage-mapping handler; QEMU
with that OVMF (a fresh copy of its variable store), the topology's PCIe
devices, a KCS interface wired to the simulator and a trace of guest
configuration writes. The test driver calls the driver's services at
ReadyToBoot and powers the machine off. Everything this script starts it
stops again by PID.

Outputs in the run directory: debug.log (the firmware's debug console),
serial.log, trace.log (pci_cfg_write), bmc-requests.log (what reached the
BMC), ipmi_sim.log, fw_cfg/ (the board files), and run.json (what was run
and how long it took).
"""
import argparse
import json
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# The two halves of the flash that the firmware build writes.
FIRMWARE_CODE = "OVMF_CODE.fd"
FIRMWARE_VARS = "OVMF_VARS.fd"
TOOLS = ("qemu-system-x86_64", "ipmi_sim")

# The stand-in platform driver's board files (Tools/Qemu/README.md).
FW_CFG_PREFIX = "opt/oskan/"
SETTING_PREFIX = "setting/"

DONE_LINE = "BAYSLOT-TEST done"
LISTEN_STATE = "0A"


class RunError(Exception):
    pass


def tool(name):
    return shutil.which(name)


def require_tools(extra_files):
    missing = [name for name in TOOLS if tool(name) is None]
    missing += [path for path in extra_files if not os.path.exists(path)]
    if missing:
        raise RunError("missing: " + ", ".join(missing) +
                       " (Debian packages qemu-system-x86 openipmi; the firmware comes from the build)")


def board_files(topology):
    """The board description as fw_cfg files: {name below opt/oskan/: bytes}."""
    direct = []
    for row in topology.get("direct", []):
        direct += [row["locationType"], row.get("rootUid", 0), row["device"], row["function"], row["bay"], row["slot"]]
    switch = []
    for row in topology.get("switch", []):
        switch += [row["locationId"], row["index"], row["segment"], row["bus"], row["device"], row["function"],
                   row["bay"], row["slot"]]
    files = {}
    if direct:
        files["dpi-direct-ports"] = bytes(direct)
    if switch:
        files["dpi-switch-ports"] = bytes(switch)
    if "passOver" in topology:
        files["dpi-pass-over"] = bytes([topology["passOver"]])
    if topology.get("features"):
        files["dsf-features"] = bytes(topology["features"])
    for name, value in topology.get("settings", {}).items():
        files[SETTING_PREFIX + name] = (value + "\0").encode("utf-16-le")
    return files


def fw_cfg_options(run_dir, topology):
    """Writes the board files into run_dir/fw_cfg and returns QEMU's -fw_cfg options for them."""
    folder = os.path.join(run_dir, "fw_cfg")
    os.makedirs(folder)
    options = []
    for name, data in board_files(topology).items():
        path = os.path.join(folder, name.replace("/", "-") + ".bin")
        with open(path, "wb") as f:
            f.write(data)
        # QEMU's option syntax doubles a comma that belongs to a value.
        options += ["-fw_cfg", "name=%s%s,file=%s" % (FW_CFG_PREFIX, name, path.replace(",", ",,"))]
    return options


def free_loopback_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def is_listening(port):
    with open("/proc/net/tcp") as f:
        for line in f.readlines()[1:]:
            fields = line.split()
            local, state = fields[1], fields[3]
            if state == LISTEN_STATE and int(local.split(":")[1], 16) == port:
                return True
    return False


def bmc_table_option(topology):
    rows = ["%d:%d:%d" % (row["bus"], row["bay"], row["slot"]) for row in topology.get("bmcTable", [])]
    return ("table=" + ",".join(rows)) if rows else ""


def start_bmc(run_dir, handler, topology, port):
    requests = os.path.join(run_dir, "bmc-requests.log")
    options = ("log=%s %s" % (requests, bmc_table_option(topology))).strip()
    with open(os.path.join(HERE, "ipmi_sim", "lan.conf.in")) as f:
        conf = f.read().replace("@PORT@", str(port)).replace("@MODULE@", handler) \
                       .replace("@MODULE_OPTIONS@", options)
    conf_path = os.path.join(run_dir, "lan.conf")
    with open(conf_path, "w") as f:
        f.write(conf)
    state_dir = os.path.join(run_dir, "bmc-state")
    os.makedirs(state_dir, exist_ok=True)
    log = open(os.path.join(run_dir, "ipmi_sim.log"), "w")
    # The simulator's console reads standard input; the pipe stays open
    # until the simulator is stopped.
    bmc = subprocess.Popen([tool("ipmi_sim"), "-c", conf_path, "-f", os.path.join(HERE, "ipmi_sim", "bmc.emu"),
                            "-s", state_dir, "-d"],
                           stdin=subprocess.PIPE, stdout=log, stderr=subprocess.STDOUT, cwd=run_dir)
    log.close()
    deadline = time.monotonic() + 10
    while not is_listening(port):
        if bmc.poll() is not None:
            raise RunError("ipmi_sim ended at start (status %d), see ipmi_sim.log" % bmc.returncode)
        if time.monotonic() > deadline:
            stop(bmc)
            raise RunError("ipmi_sim did not listen on 127.0.0.1:%d" % port)
        time.sleep(0.05)
    return bmc


def start_bmc_on_free_port(run_dir, handler, topology, attempts=3):
    """Another process may take the port between the probe and the simulator's bind; try a new one then."""
    for attempt in range(attempts):
        port = free_loopback_port()
        try:
            return start_bmc(run_dir, handler, topology, port), port
        except RunError:
            if attempt + 1 == attempts:
                raise


class SilentBmc:
    """A BMC that takes the connection and every request and never answers."""

    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.connections = []
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        try:
            while True:
                connection, _ = self.listener.accept()
                self.connections.append(connection)
                threading.Thread(target=self.drain, args=(connection,), daemon=True).start()
        except OSError:
            return

    @staticmethod
    def drain(connection):
        try:
            while connection.recv(4096):
                pass
        except OSError:
            return

    def stop(self):
        for connection in self.connections:
            connection.close()
        self.listener.close()


def qemu_command(run_dir, firmware_dir, topology, port):
    vars_copy = os.path.join(run_dir, FIRMWARE_VARS)
    shutil.copyfile(os.path.join(firmware_dir, FIRMWARE_VARS), vars_copy)
    command = [
        tool("qemu-system-x86_64"), "-machine", "q35", "-m", "512", "-smp", "1", "-display", "none", "-nic", "none",
        "-no-user-config", "-nodefaults", "-serial", "stdio",
        "-drive", "if=pflash,format=raw,readonly=on,file=" + os.path.join(firmware_dir, FIRMWARE_CODE),
        "-drive", "if=pflash,format=raw,file=" + vars_copy,
        "-debugcon", "file:" + os.path.join(run_dir, "debug.log"), "-global", "isa-debugcon.iobase=0x402",
        "-chardev", "socket,id=ipmi0,host=127.0.0.1,port=%d,reconnect=10" % port,
        "-device", "ipmi-bmc-extern,chardev=ipmi0,id=bmc0", "-device", "isa-ipmi-kcs,bmc=bmc0",
        "-trace", "enable=pci_cfg_write", "-D", os.path.join(run_dir, "trace.log"),
    ]
    for drive in topology.get("drives", []):
        command += ["-drive", "if=none,id=%s,format=raw,file=%s" % (drive, os.path.join(run_dir, drive + ".img"))]
        with open(os.path.join(run_dir, drive + ".img"), "wb") as f:
            f.truncate(1 << 20)
    for device in topology["devices"]:
        command += ["-device", device]
    return command + fw_cfg_options(run_dir, topology)


def stop(process, grace=5):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def boot(command, run_dir, timeout):
    """Runs QEMU and waits for the power-off."""
    qemu = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    serial = b""
    deadline = time.monotonic() + timeout
    try:
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise RunError("QEMU did not power off within %d s" % timeout)
            ready, _, _ = select.select([qemu.stdout], [], [], min(remaining, 1.0))
            if ready:
                chunk = os.read(qemu.stdout.fileno(), 65536)
                if not chunk:
                    break
                serial += chunk
        qemu.wait(timeout=max(deadline - time.monotonic(), 1))
    finally:
        stop(qemu)
        with open(os.path.join(run_dir, "serial.log"), "wb") as f:
            f.write(serial)
    return qemu.returncode


def run(topology_path, firmware_dir, handler, run_dir, timeout):
    with open(topology_path) as f:
        topology = json.load(f)
    run_dir = os.path.abspath(run_dir)
    require_tools([handler] + [os.path.join(firmware_dir, name) for name in (FIRMWARE_CODE, FIRMWARE_VARS)])
    shutil.rmtree(run_dir, ignore_errors=True)
    os.makedirs(run_dir)
    started = time.monotonic()
    if topology.get("bmc") == "silent":
        silent = SilentBmc()
        stop_bmc, port = silent.stop, silent.port
        open(os.path.join(run_dir, "bmc-requests.log"), "w").close()
    else:
        bmc, port = start_bmc_on_free_port(run_dir, os.path.abspath(handler), topology)
        stop_bmc = lambda: stop(bmc)
    try:
        status = boot(qemu_command(run_dir, firmware_dir, topology, port), run_dir, timeout)
    finally:
        stop_bmc()
    seconds = time.monotonic() - started
    with open(os.path.join(run_dir, "run.json"), "w") as f:
        json.dump({"topology": topology_path, "qemuStatus": status, "seconds": round(seconds, 2)}, f)
    log_path = os.path.join(run_dir, "debug.log")
    log = open(log_path, errors="replace").read() if os.path.exists(log_path) else ""
    if DONE_LINE not in log:
        with open(os.path.join(run_dir, "serial.log"), errors="replace") as f:
            tail = f.read()[-600:]
        raise RunError("the test driver did not finish (QEMU status %s); see %s; serial output ends:\n%s" %
                       (status, run_dir, tail))
    return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--topology", required=True, help="topology definition (JSON)")
    parser.add_argument("--firmware", required=True, help="folder with the built OVMF_CODE.fd and OVMF_VARS.fd")
    parser.add_argument("--handler", required=True, help="the BMC simulator's storage-mapping handler module")
    parser.add_argument("--out", required=True, help="run directory (emptied first)")
    parser.add_argument("--timeout", type=int, default=240, help="seconds QEMU may run")
    args = parser.parse_args()
    try:
        seconds = run(args.topology, args.firmware, args.handler, args.out, args.timeout)
    except (RunError, subprocess.CalledProcessError) as error:
        print("run_qemu: %s" % error, file=sys.stderr)
        return 1
    print("run_qemu: %s done in %.1f s, logs in %s" % (os.path.basename(args.topology), seconds, args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
