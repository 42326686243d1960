#!/usr/bin/env python3
# Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Boots the OVMF built with the bay/slot driver on an emulated QEMU q35 board.

bayslot-sim (`bayslot-sim qemu`) turns a scenario into a run directory: the
board files for fw_cfg in fw_cfg/, and launch.json with the QEMU devices, the
drive images, the fw_cfg files and the BMC to start. This script runs it: the
BMC simulator with our storage-mapping handler (or, for a silent BMC, a
listener that never answers), then QEMU with that OVMF (a fresh copy of its
variable store), the devices, a KCS interface wired to the BMC and traces of
guest configuration writes and fw_cfg selections. The test driver calls the
driver's services at ReadyToBoot and powers the machine off. Everything this
script starts it stops again by PID. BAYSLOT_QEMU_OPTIONS in the environment
holds further QEMU options, split at blanks (for instance `-icount shift=8`,
which ties the guest's clock to its instruction count, so that the run's
timing no longer depends on the machine's load).

Outputs in the run directory: debug.log (the firmware's debug console),
serial.log, trace.log (pci_cfg_write, fw_cfg_select), bmc-requests.log (what
reached the BMC), ipmi_sim.log, and run.json (how the run ended and how long
it took).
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

DONE_LINE = "BAYSLOT-TEST done"
LISTEN_STATE = "0A"
DRIVE_IMAGE_SIZE = 1 << 20
# What QEMU traces: guest configuration writes, and fw_cfg selections (the
# test driver selects its window file as the steps begin and end).
TRACE_EVENTS = ("pci_cfg_write", "fw_cfg_select")
EXTRA_OPTIONS = "BAYSLOT_QEMU_OPTIONS"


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


def fw_cfg_options(run_dir, launch):
    options = []
    for item in launch["fwCfg"]:
        path = os.path.join(run_dir, item["file"])
        # QEMU's option syntax doubles a comma that belongs to a value.
        options += ["-fw_cfg", "name=%s,file=%s" % (item["name"], path.replace(",", ",,"))]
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


def start_bmc(run_dir, handler, launch, port):
    requests = os.path.join(run_dir, "bmc-requests.log")
    options = ("log=%s %s" % (requests, launch.get("bmcOptions", ""))).strip()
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


def start_bmc_on_free_port(run_dir, handler, launch, attempts=3):
    """Another process may take the port between the probe and the simulator's bind; try a new one then."""
    for attempt in range(attempts):
        port = free_loopback_port()
        try:
            return start_bmc(run_dir, handler, launch, port), port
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


def qemu_command(run_dir, firmware_dir, launch, port):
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
        "-D", os.path.join(run_dir, "trace.log"),
    ] + os.environ.get(EXTRA_OPTIONS, "").split()
    for event in TRACE_EVENTS:
        command += ["-trace", "enable=" + event]
    for drive in launch.get("drives", []):
        image = os.path.join(run_dir, drive + ".img")
        with open(image, "wb") as f:
            f.truncate(DRIVE_IMAGE_SIZE)
        command += ["-drive", "if=none,id=%s,format=raw,file=%s" % (drive, image)]
    for device in launch["devices"]:
        command += ["-device", device]
    return command + fw_cfg_options(run_dir, launch)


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


def run(run_dir, firmware_dir, handler, timeout):
    run_dir = os.path.abspath(run_dir)
    with open(os.path.join(run_dir, "launch.json")) as f:
        launch = json.load(f)
    require_tools([handler] + [os.path.join(firmware_dir, name) for name in (FIRMWARE_CODE, FIRMWARE_VARS)])
    started = time.monotonic()
    if launch["bmc"] == "silent":
        silent = SilentBmc()
        stop_bmc, port = silent.stop, silent.port
        open(os.path.join(run_dir, "bmc-requests.log"), "w").close()
    else:
        bmc, port = start_bmc_on_free_port(run_dir, os.path.abspath(handler), launch)
        stop_bmc = lambda: stop(bmc)
    try:
        status = boot(qemu_command(run_dir, firmware_dir, launch, port), run_dir, timeout)
    finally:
        stop_bmc()
    seconds = time.monotonic() - started
    with open(os.path.join(run_dir, "run.json"), "w") as f:
        json.dump({"qemuStatus": status, "seconds": round(seconds, 2)}, f)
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
    parser.add_argument("--run", required=True, help="run directory with launch.json and fw_cfg/")
    parser.add_argument("--firmware", required=True, help="folder with the built OVMF_CODE.fd and OVMF_VARS.fd")
    parser.add_argument("--handler", required=True, help="the BMC simulator's storage-mapping handler module")
    parser.add_argument("--timeout", type=int, default=240, help="seconds QEMU may run")
    parser.add_argument("--quiet", action="store_true", help="say nothing when the run succeeds")
    args = parser.parse_args()
    try:
        seconds = run(args.run, args.firmware, args.handler, args.timeout)
    except (RunError, OSError, KeyError, ValueError, subprocess.CalledProcessError) as error:
        print("run_qemu: %s" % error, file=sys.stderr)
        return 1
    if not args.quiet:
        print("run_qemu: done in %.1f s, logs in %s" % (seconds, args.run))
    return 0


if __name__ == "__main__":
    sys.exit(main())
