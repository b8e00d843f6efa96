#!/usr/bin/env bash
# Runs one fuzzer for a while: new inputs go into WORK, the checked-in corpus is only read, and a
# crash leaves its input in WORK/crash-*. An input that takes over 5 seconds is a hang, and
# fails the run with its input in WORK/timeout-*.
#   scripts/fuzz.sh FUZZER CORPUS WORK SECONDS
set -euo pipefail
fuzzer=$1 corpus=$2 work=$3 seconds=$4
mkdir -p "$work/new"
status=0
"$fuzzer" "$work/new" "$corpus" -max_total_time="$seconds" -timeout=5 -artifact_prefix="$work/" -print_final_stats=1 \
    > "$work/log.txt" 2>&1 || status=$?
grep -E "^(stat::number_of_executed_units|stat::new_units_added)" "$work/log.txt" || true
if [ "$status" -ne 0 ]; then
    tail -n 40 "$work/log.txt"
fi
exit "$status"
