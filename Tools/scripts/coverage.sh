#!/usr/bin/env bash
# Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
#
# make coverage: the host suite, then the fuzz harnesses' corpora, each into
# a profile of its own, and llvm-cov's figures for Feature/ and Library/ with
# the lines no run reached.
#
#   coverage.sh COVERAGE-BUILD FUZZ-BUILD JOBS
#   coverage.sh --check-inputs BUILD
#
# The corpora are the fuzz build's seeds and grown corpus; without a fuzz
# build, the same seeds written by the coverage build. The images and
# binaries come from BUILD/coverage-inputs.sh, which CMake writes from the
# targets that make them; --check-inputs (a ctest of every build) only checks
# that each one the run reads is there.
set -euo pipefail

# Sources BUILD's list of inputs and fails unless each file the run reads exists.
load_inputs() {
  local list=$1/coverage-inputs.sh name missing=0
  shift
  if [ ! -f "$list" ]; then
    echo "coverage.sh: $list: missing (configure its build first)" >&2
    return 1
  fi
  # shellcheck source=/dev/null
  . "$list"
  for name in driver_image qemu_board_image library_tests driver_unit_tests "$@"; do
    if [ -z "${!name:-}" ]; then
      echo "coverage.sh: $list names no $name" >&2
      missing=1
    elif [ ! -f "${!name}" ]; then
      echo "coverage.sh: $name ${!name}: not built" >&2
      missing=1
    fi
  done
  return $missing
}

if [ "${1:-}" = "--check-inputs" ]; then
  load_inputs "${2:?usage: coverage.sh --check-inputs BUILD}"
  echo "coverage inputs of ${2}: present"
  exit 0
fi

build=${1:?usage: coverage.sh COVERAGE-BUILD FUZZ-BUILD JOBS}
fuzz=${2:?usage: coverage.sh COVERAGE-BUILD FUZZ-BUILD JOBS}
jobs=${3:-$(nproc)}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$build" && pwd)
profdata=llvm-profdata-14
cov=llvm-cov-14
out=$build/coverage
families="pci-config dpi-pci2 nvme-list cpld bmc setting"

load_inputs "$build" fuzz_replay fuzz_replay_seeds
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
  "$fuzz_replay_seeds" "$seeds" "$root"/Tests/Fuzz/*.json "$root"/Scenarios/*.json "$root"/Tests/Cli/*.json
fi
for family in $families; do
  LLVM_PROFILE_FILE="$out/fuzz/%4m.profraw" "$fuzz_replay" "$family" "$seeds/$family" "$fuzz/fuzz-corpus/$family"
done

python3 "$root/Tools/scripts/coverage-report.py" "host suite" "$out/host" "$profdata" "$cov" "$root" \
  "$driver_image" "$qemu_board_image" "$library_tests" "$driver_unit_tests" | tee "$out/host.txt"
python3 "$root/Tools/scripts/coverage-report.py" "fuzz corpora" "$out/fuzz" "$profdata" "$cov" "$root" \
  "$driver_image" | tee "$out/fuzz.txt"
echo "reports: $out/host.txt $out/fuzz.txt"
