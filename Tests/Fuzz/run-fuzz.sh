#!/usr/bin/env bash
# Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
#
# Long fuzzing runs: every harness of a fuzz build at once, each for the given
# seconds over its corpus and seeds, then one line per harness with the
# executions, the coverage (edges of the driver image reached, of all it
# has), the features and the findings (crash, leak, timeout and slow-unit files).
set -uo pipefail
build=${1:?usage: run-fuzz.sh BUILD-DIR SECONDS}
seconds=${2:?usage: run-fuzz.sh BUILD-DIR SECONDS}
harnesses="pci-config dpi-pci2 nvme-list cpld bmc setting scenario-loader"
logs=$build/fuzz-logs
mkdir -p "$logs"

# ASan keeps freed memory poisoned in a quarantine so that a use after free
# is caught. An input frees some 300 KiB (1.6 MB at the most seen), so 16 MB
# holds all it freed for several inputs after it; the default 256 MB only
# kept the allocator handing out fresh, cold memory, input after input.
quarantine=16

# dpi-pci2's inputs cost from a fifth of a millisecond (short tables) to
# several (hundreds of entries, each with a path text and searches over the
# handles): its power schedule weighs in each input's time, so that the long
# tables, which mostly repeat a short one's records, do not take the run.
# cpld's likewise: a register file whose directory names many backplane
# payloads has every slot record decode them all, twice.
declare -A options=(
  [dpi-pci2]="-entropic_scale_per_exec_time=1"
  [cpld]="-max_len=65537 -entropic_scale_per_exec_time=1"
  [setting]="-max_len=65537"
  [scenario-loader]="-dict=$(dirname "$0")/scenario.dict"
)

pids=()
for h in $harnesses; do
  mkdir -p "$build/fuzz-corpus/$h" "$logs/$h-findings"
  rm -f "$logs/$h-findings"/*
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=$quarantine UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/bin/fuzz-$h" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$logs/$h-findings/" ${options[$h]:-} "$build/fuzz-corpus/$h" "$build/fuzz-seeds/$h" \
    >"$logs/$h.log" 2>&1 &
  pids+=($!)
done

status=0
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done

printf '%-16s %12s %8s %16s %8s %9s %s\n' harness executions exec/s coverage features corpus findings
for h in $harnesses; do
  log=$logs/$h.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  total=$(sed -n 's/^INFO: Loaded [0-9]* modules *(\([0-9]*\) inline 8-bit counters).*/\1/p' "$log" | head -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\)\/.*/\1/p' <<<"$last")
  found=$(find "$logs/$h-findings" -type f | wc -l)
  printf '%-16s %12s %8s %16s %8s %9s %s\n' "$h" "${runs:-?}" "${rate:-?}" "${cov:-?}/${total:-?}" "${ft:-?}" \
    "${corp:-?}" "$found"
done
exit $status
