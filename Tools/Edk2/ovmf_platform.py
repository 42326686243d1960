# Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Writes the QEMU board's platform description: copies of OVMF's X64 DSC and
FDF with the package's modules added, as an integrator adds them to a platform.

The copies are made at build time from the EDK II tree in use and live in the
build tree only. What goes into them:
  - the lines of QemuBoard.dsc.inc appended to the DSC (library classes, PCDs,
    components), and those of QemuBoard.fdf.inc at the end of [FV.DXEFV];
  - the DSC's FLASH_DEFINITION pointing at the FDF copy, and OvmfPkg/ put in
    front of the FDF's includes that name a file of OVMF's folder alone, since
    the copy lives in another folder;
  - the PXE PCDs set only with the network: the build turns it off, and then
    no module uses NetworkPkg's DEC (since edk2-stable202411 OVMF's DSC no
    longer sets them itself);
  - VirtioNet put under the network's condition in the FDF where the DSC
    builds it only in its network include: 2025.02's FDF takes it always;
  - SecureBootVariableLib, with the PlatformPKProtectionLib it needs, mapped
    without secure boot too, as OVMF maps them with it: Debian's shell patch
    makes the shell use it.
Every edit names the text it expects, so a tree that differs fails loudly
instead of producing another platform.
"""
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
DSC_ADDITIONS = os.path.join(HERE, "QemuBoard.dsc.inc")
FDF_ADDITIONS = os.path.join(HERE, "QemuBoard.fdf.inc")

SOURCE_DSC = "OvmfPkg/OvmfPkgX64.dsc"
SOURCE_FDF = "OvmfPkg/OvmfPkgX64.fdf"
DXE_FV_SECTION = "[FV.DXEFV]"

PXE_PCDS = re.compile(r"^(  gEfiNetworkPkgTokenSpaceGuid\.PcdIPv4PXESupport\|.*\n"
                      r"  gEfiNetworkPkgTokenSpaceGuid\.PcdIPv6PXESupport\|.*\n)", re.M)
FLASH_DEFINITION = re.compile(r"^(  FLASH_DEFINITION\s*=\s*)OvmfPkg/OvmfPkgX64\.fdf$", re.M)
VIRTIO_NET = "OvmfPkg/VirtioNetDxe/VirtioNet.inf"
# VirtioNet in the FDF with no condition before it.
UNGUARDED_VIRTIO_NET = re.compile(r"^((?!!if \$\(NETWORK_ENABLE\) == TRUE\n).*\n)"
                                  r"(  INF  OvmfPkg/VirtioNetDxe/VirtioNet\.inf\n)", re.M)
# An include named without a folder, which the FDF's own folder resolves.
LOCAL_INCLUDE = re.compile(r"^(\s*!include\s+)([^/\s]+)$", re.M)
SECURE_BOOT_LIBRARIES = (
    "SecureBootVariableLib|SecurityPkg/Library/SecureBootVariableLib/SecureBootVariableLib.inf",
    "PlatformPKProtectionLib|SecurityPkg/Library/PlatformPKProtectionLibVarPolicy/PlatformPKProtectionLibVarPolicy.inf",
)


class PlatformError(Exception):
    pass


def substitute_once(pattern, replacement, text, what, optional=False):
    result, count = pattern.subn(replacement, text)
    if count != 1 and not (optional and count == 0):
        raise PlatformError("%s: expected one match in %s, found %d" % (what, SOURCE_DSC, count))
    return result


def banner(what):
    return "\n#\n# Added by Tools/Edk2/ovmf_platform.py: %s\n#\n" % what


def platform_dsc(text, fdf_path):
    text = substitute_once(FLASH_DEFINITION, r"\g<1>" + fdf_path, text, "FLASH_DEFINITION")
    text = substitute_once(PXE_PCDS, r"!if $(NETWORK_ENABLE) == TRUE\n\1!endif\n", text, "PXE PCDs", optional=True)
    with open(DSC_ADDITIONS) as f:
        additions = f.read()
    secure_boot = "[LibraryClasses]\n" + "".join("  %s\n" % line for line in SECURE_BOOT_LIBRARIES)
    return (text + banner("Debian's shell needs SecureBootVariableLib") + secure_boot +
            banner("Tools/Edk2/QemuBoard.dsc.inc") + additions)


def platform_fdf(text, source_dsc):
    text = LOCAL_INCLUDE.sub(r"\g<1>OvmfPkg/\g<2>", text)
    if VIRTIO_NET not in source_dsc:
        text = UNGUARDED_VIRTIO_NET.sub(r"\1!if $(NETWORK_ENABLE) == TRUE\n\2!endif\n", text)
    lines = text.splitlines(keepends=True)
    starts = [i for i, line in enumerate(lines) if line.strip() == DXE_FV_SECTION]
    if len(starts) != 1:
        raise PlatformError("%s: expected one %s section, found %d" % (SOURCE_FDF, DXE_FV_SECTION, len(starts)))
    end = next((i for i in range(starts[0] + 1, len(lines)) if lines[i].startswith("[")), len(lines))
    with open(FDF_ADDITIONS) as f:
        additions = f.read()
    return "".join(lines[:end]) + banner("Tools/Edk2/QemuBoard.fdf.inc") + additions + "\n" + "".join(lines[end:])


def write_if_changed(path, text):
    """Leaves an unchanged file alone, so that its time stamp says when it last changed."""
    if os.path.exists(path):
        with open(path) as f:
            if f.read() == text:
                return
    with open(path, "w") as f:
        f.write(text)


def generate(edk2_dir, workspace, folder):
    """Writes folder/OvmfPkgX64.dsc and .fdf below workspace; returns the DSC's path relative to it."""
    out_dir = os.path.join(workspace, folder)
    os.makedirs(out_dir, exist_ok=True)
    dsc_path = folder + "/OvmfPkgX64.dsc"
    fdf_path = folder + "/OvmfPkgX64.fdf"
    with open(os.path.join(edk2_dir, SOURCE_DSC)) as f:
        source_dsc = f.read()
    dsc = platform_dsc(source_dsc, fdf_path)
    with open(os.path.join(edk2_dir, SOURCE_FDF)) as f:
        fdf = platform_fdf(f.read(), source_dsc)
    write_if_changed(os.path.join(workspace, dsc_path), dsc)
    write_if_changed(os.path.join(workspace, fdf_path), fdf)
    return dsc_path
