#!/usr/bin/env bash
# Every fuzzer at once, each for FUZZ_SECONDS (300 unless given), its log kept and shown at the
# end; fails if any found a fault.
#   scripts/fuzz_all.sh HOST_BUILD NAME...
set -euo pipefail
build=$1
shift
seconds=${FUZZ_SECONDS:-300}
case "$seconds" in ''|*[!0-9]*) echo "FUZZ_SECONDS is a number of seconds, not '$seconds'" >&2; exit 2 ;; esac
pids=()
for name in "$@"; do
    scripts/fuzz.sh "$build/fuzz/fuzz_$name" "fuzz/corpus/$name" "$build/fuzz-work/$name" "$seconds" \
        > "$build/fuzz-$name.txt" 2>&1 &
    pids+=("$!")
done
status=0
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done
for name in "$@"; do
    echo "$name:"
    cat "$build/fuzz-$name.txt"
done
exit "$status"
