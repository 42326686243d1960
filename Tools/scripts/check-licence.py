#!/usr/bin/env python3
# Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Every source, header, build file and script of the package carries its
licence: the SPDX identifier and a copyright line near the top, as EDK II's
own license check wants them. Data (scenarios, dumps) and prose are not read.

Usage: check-licence.py ROOT
"""
import os
import subprocess
import sys

SPDX = "SPDX-License-Identifier: BSD-2-Clause-Patent"
CODE_ENDINGS = (".c", ".cpp", ".h", ".py", ".sh", ".cmake", ".inf", ".dec", ".dsc",
                ".inc", ".fdf", ".map", ".in", ".emu", ".ignorelist", ".dict")
CODE_NAMES = {"Makefile", "CMakeLists.txt", "run", ".gitignore"}
# How far down a file its licence may stand: below a file's description block.
HEAD_LINES = 40


def tracked_files(root):
    try:
        out = subprocess.run(["git", "-C", root, "ls-files"], check=True,
                             capture_output=True, text=True).stdout
        return out.split()
    except (OSError, subprocess.CalledProcessError):
        skip = {".git", "build", "build-sanitize", "build-fuzz", "build-coverage"}
        found = []
        for top, dirs, names in os.walk(root):
            dirs[:] = [d for d in dirs if d not in skip]
            found += [os.path.relpath(os.path.join(top, n), root) for n in names]
        return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    missing = []
    checked = 0
    for path in tracked_files(root):
        name = os.path.basename(path)
        if name not in CODE_NAMES and not name.endswith(CODE_ENDINGS):
            continue
        full = os.path.join(root, path)
        if not os.path.isfile(full):
            continue
        with open(full, encoding="utf-8", errors="replace") as handle:
            head = [next(handle, "") for _ in range(HEAD_LINES)]
        checked += 1
        if not any(SPDX in line for line in head) or not any("Copyright (c)" in line for line in head):
            missing.append(path)
    if not os.path.isfile(os.path.join(root, "License.txt")):
        missing.append("License.txt (the package's licence text)")
    for path in missing:
        print(f"no licence: {path}")
    print(f"{checked} files checked, {len(missing)} without a licence")
    return 1 if missing or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
