#!/usr/bin/env python3
# Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The coverage figures of one profile over the driver's code (Feature/ and
Library/): llvm-cov's table of lines, branches, functions and regions per
file and in total, then every line that no run reached, with its text.

  coverage-report.py TITLE PROFILE-DIR LLVM-PROFDATA LLVM-COV SOURCE-ROOT OBJECT...

PROFILE-DIR holds the raw profiles of the runs; they are merged into
PROFILE-DIR.profdata first. The first object is the main binary, the others
are given to llvm-cov with -object.
"""
import glob
import os
import subprocess
import sys


def run(command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def uncovered_lines(lcov, root):
    """(file, line) of every instrumented line with a count of 0, by file."""
    lines = {}
    current = None
    for row in lcov.splitlines():
        if row.startswith("SF:"):
            current = os.path.relpath(row[3:], root)
        elif row.startswith("DA:") and current is not None:
            number, count = row[3:].split(",")[:2]
            if int(count) == 0:
                lines.setdefault(current, []).append(int(number))
    return lines


def main():
    if len(sys.argv) < 7:
        sys.exit(__doc__)
    title, profiles, profdata, cov, root = sys.argv[1:6]
    objects = sys.argv[6:]
    raw = sorted(glob.glob(os.path.join(profiles, "*.profraw")))
    if not raw:
        sys.exit("%s: no profiles in %s" % (title, profiles))
    merged = profiles.rstrip("/") + ".profdata"
    run([profdata, "merge", "-sparse", "-o", merged] + raw)
    arguments = ["-instr-profile", merged, objects[0]]
    for extra in objects[1:]:
        arguments += ["-object", extra]
    sources = [os.path.join(root, "Feature"), os.path.join(root, "Library")]

    print("== Coverage of Feature/ and Library/: %s" % title)
    report = run([cov, "report", "-show-region-summary=true"] + arguments + sources)
    print(report.replace(root + "/", ""))

    lcov = run([cov, "export", "-format=lcov"] + arguments + sources)
    lines = uncovered_lines(lcov, root)
    total = sum(len(numbers) for numbers in lines.values())
    print("== Lines not reached (%d)" % total)
    for path in sorted(lines):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            text = source.read().splitlines()
        for number in lines[path]:
            print("%s:%d: %s" % (path, number, text[number - 1].strip() if number <= len(text) else ""))
    print()


if __name__ == "__main__":
    main()
