#!/usr/bin/env python3
"""Boots the firmware images on an emulated QEMU q35 board.

One run: a FAT disk with the three images and a startup.nsh that sets the
board-description variables of the topology, loads the stand-in platform
driver and the bay/slot driver, runs the test application and powers off;
the BMC simulator with our storage-mapping handler; QEMU with OVMF, the
topology's PCIe devices, a KCS interface wired to the simulator and a trace
of guest configuration writes. Everything it starts it stops again by PID.

Outputs in the run directory: debug.log (the firmware log port), serial.log,
trace.log (pci_cfg_write), bmc-requests.log (what reached the BMC),
ipmi_sim.log, and run.json (what was run and how long it took).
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

OVMF_CODE = "/usr/share/OVMF/OVMF_CODE_4M.fd"
OVMF_VARS = "/usr/share/OVMF/OVMF_VARS_4M.fd"
IMAGES = ("QemuPlatformDxe.efi", "OskanSetBayAndSlotDxe.efi", "BaySlotTestApp.efi")
TOOLS = ("qemu-system-x86_64", "ipmi_sim", "mkfs.fat", "mcopy")

# Vendor GUID of the stand-in platform driver's board variables, and the
# namespace of the platform settings.
BOARD_VARIABLE_GUID = "b269a774-1148-43ff-a017-0249b5e94009"
SETTING_NAMESPACE_GUID = "db4b9aa9-459a-488c-a3e6-07e63cf20308"

DONE_LINE = "BAYSLOT-TEST done"
SHELL_PROMPT_TO_SKIP = b"Press ESC"
LISTEN_STATE = "0A"


class RunError(Exception):
    pass


def tool(name):
    """A tool's path; mkfs.fat lives in sbin, which a non-login PATH may lack."""
    return shutil.which(name, path=os.environ.get("PATH", "") + ":/usr/sbin:/sbin")


def require_tools(extra_files):
    missing = [name for name in TOOLS if tool(name) is None]
    missing += [path for path in extra_files if not os.path.exists(path)]
    if missing:
        raise RunError("missing: " + ", ".join(missing) +
                       " (Debian packages qemu-system-x86 ovmf openipmi mtools dosfstools)")


def hex_bytes(values):
    return "".join("%02x" % v for v in values)


def setvar(name, guid, data):
    return "setvar %s -guid %s -bs -rt =%s" % (name, guid, data)


def startup_script(topology):
    """The shell script: board variables, settings, the images, power off."""
    lines = ["@echo -off", "fs0:"]
    direct = []
    for row in topology.get("direct", []):
        direct += [row["locationType"], row.get("rootUid", 0), row["device"], row["function"], row["bay"], row["slot"]]
    switch = []
    for row in topology.get("switch", []):
        switch += [row["locationId"], row["index"], row["segment"], row["bus"], row["device"], row["function"],
                   row["bay"], row["slot"]]
    if direct:
        lines.append(setvar("QemuDpiDirectPorts", BOARD_VARIABLE_GUID, hex_bytes(direct)))
    if switch:
        lines.append(setvar("QemuDpiSwitchPorts", BOARD_VARIABLE_GUID, hex_bytes(switch)))
    if "passOver" in topology:
        lines.append(setvar("QemuDpiPassOver", BOARD_VARIABLE_GUID, hex_bytes([topology["passOver"]])))
    if topology.get("features"):
        lines.append(setvar("QemuDsfFeatures", BOARD_VARIABLE_GUID, hex_bytes(topology["features"])))
    for name, value in topology.get("settings", {}).items():
        lines.append(setvar(name, SETTING_NAMESPACE_GUID, 'L"%s" 0000' % value))
    lines += ["load fs0:\\QemuPlatformDxe.efi", "load fs0:\\OskanSetBayAndSlotDxe.efi", "fs0:\\BaySlotTestApp.efi",
              "reset -s"]
    return "\r\n".join(lines) + "\r\n"


def make_disk(run_dir, images_dir, script):
    disk = os.path.join(run_dir, "disk.img")
    nsh = os.path.join(run_dir, "startup.nsh")
    with open(nsh, "w", newline="") as f:
        f.write(script)
    subprocess.run([tool("mkfs.fat"), "-C", disk, "8192"], check=True, stdout=subprocess.DEVNULL)
    files = [os.path.join(images_dir, name) for name in IMAGES] + [nsh]
    subprocess.run([tool("mcopy"), "-i", disk] + files + ["::/"], check=True)
    return disk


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


def qemu_command(run_dir, disk, topology, port):
    vars_copy = os.path.join(run_dir, "OVMF_VARS.fd")
    shutil.copyfile(OVMF_VARS, vars_copy)
    command = [
        tool("qemu-system-x86_64"), "-machine", "q35", "-m", "512", "-smp", "1", "-display", "none", "-nic", "none",
        "-no-user-config", "-nodefaults", "-serial", "stdio",
        "-drive", "if=pflash,format=raw,readonly=on,file=" + OVMF_CODE,
        "-drive", "if=pflash,format=raw,file=" + vars_copy,
        "-drive", "if=none,id=bootdisk,format=raw,file=" + disk,
        "-device", "ide-hd,drive=bootdisk,bus=ide.0",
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
    return command


def stop(process, grace=5):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def boot(command, run_dir, timeout):
    """Runs QEMU, skips the shell's countdown, waits for the power-off."""
    qemu = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    serial = b""
    skipped = False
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
                if not skipped and SHELL_PROMPT_TO_SKIP in serial:
                    qemu.stdin.write(b"\r")
                    qemu.stdin.flush()
                    skipped = True
        qemu.wait(timeout=max(deadline - time.monotonic(), 1))
    finally:
        stop(qemu)
        with open(os.path.join(run_dir, "serial.log"), "wb") as f:
            f.write(serial)
    return qemu.returncode


def run(topology_path, images_dir, handler, run_dir, timeout):
    with open(topology_path) as f:
        topology = json.load(f)
    run_dir = os.path.abspath(run_dir)
    require_tools([OVMF_CODE, OVMF_VARS, handler] + [os.path.join(images_dir, name) for name in IMAGES])
    shutil.rmtree(run_dir, ignore_errors=True)
    os.makedirs(run_dir)
    started = time.monotonic()
    disk = make_disk(run_dir, images_dir, startup_script(topology))
    if topology.get("bmc") == "silent":
        silent = SilentBmc()
        stop_bmc, port = silent.stop, silent.port
        open(os.path.join(run_dir, "bmc-requests.log"), "w").close()
    else:
        bmc, port = start_bmc_on_free_port(run_dir, os.path.abspath(handler), topology)
        stop_bmc = lambda: stop(bmc)
    try:
        status = boot(qemu_command(run_dir, disk, topology, port), run_dir, timeout)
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
        raise RunError("the test application did not finish (QEMU status %s); see %s; serial output ends:\n%s" %
                       (status, run_dir, tail))
    return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--topology", required=True, help="topology definition (JSON)")
    parser.add_argument("--images", required=True, help="folder with the three .efi images")
    parser.add_argument("--handler", required=True, help="the BMC simulator's storage-mapping handler module")
    parser.add_argument("--out", required=True, help="run directory (emptied first)")
    parser.add_argument("--timeout", type=int, default=240, help="seconds QEMU may run")
    args = parser.parse_args()
    try:
        seconds = run(args.topology, args.images, args.handler, args.out, args.timeout)
    except (RunError, subprocess.CalledProcessError) as error:
        print("run_qemu: %s" % error, file=sys.stderr)
        return 1
    print("run_qemu: %s done in %.1f s, logs in %s" % (os.path.basename(args.topology), seconds, args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
