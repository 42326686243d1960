#!/usr/bin/env bash
# Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
#
# make coverage: the host suite, then the fuzz harnesses' corpora, each into
# a profile of its own, and llvm-cov's figures for Feature/ and Library/ with
# the lines no run reached.
#
#   coverage.sh COVERAGE-BUILD FUZZ-BUILD JOBS
#
# The corpora are the fuzz build's seeds and grown corpus; without a fuzz
# build, the same seeds written by the coverage build.
set -euo pipefail
build=${1:?usage: coverage.sh COVERAGE-BUILD FUZZ-BUILD JOBS}
fuzz=${2:?usage: coverage.sh COVERAGE-BUILD FUZZ-BUILD JOBS}
jobs=${3:-$(nproc)}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$build" && pwd)
profdata=llvm-profdata-14
cov=llvm-cov-14
out=$build/coverage
families="pci-config dpi-pci2 nvme-list cpld bmc setting"

rm -rf "$out"
mkdir -p "$out/host" "$out/fuzz" "$out/seeds"

# The host suite. %4m merges every run of one binary into a pool of four
# files, whichever process and image copy wrote it.
LLVM_PROFILE_FILE="$out/host/%4m.profraw" ctest --test-dir "$build" -j "$jobs" -LE 'qemu|fuzz' --output-on-failure

# The corpora, input by input: the fuzz build's seeds and grown corpus, or
# without a fuzz build the same seeds written here.
seeds=$fuzz/fuzz-seeds
if [ ! -d "$seeds" ]; then
  seeds=$out/seeds
  "$build/bin/fuzz-replay-seeds" "$seeds" "$root"/Tests/Fuzz/*.json "$root"/Scenarios/*.json "$root"/Tests/Cli/*.json
fi
for family in $families; do
  LLVM_PROFILE_FILE="$out/fuzz/%4m.profraw" "$build/bin/fuzz-replay" "$family" "$seeds/$family" "$fuzz/fuzz-corpus/$family"
done

images=("$build/lib/OskanSetBayAndSlotDxe.so" "$build/lib/OskanSetBayAndSlotDxeVendor0000.so")
python3 "$root/Tools/scripts/coverage-report.py" "host suite" "$out/host" "$profdata" "$cov" "$root" \
  "${images[@]}" "$build/bin/LibraryTests" "$build/bin/DriverUnitTests" | tee "$out/host.txt"
python3 "$root/Tools/scripts/coverage-report.py" "fuzz corpora" "$out/fuzz" "$profdata" "$cov" "$root" \
  "${images[0]}" | tee "$out/fuzz.txt"
echo "reports: $out/host.txt $out/fuzz.txt"
