#!/usr/bin/env bash
# The desktop player's cost under a virtual X display at scale 3: the CPU time of its process over
# SECONDS seconds on the still start screen, then in play (keys sent as a player would: swimming
# up and down, snapping, and START again whenever a game has ended).
#   benchmarks/desktop.sh PLAYER [SECONDS]
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ] || ! [[ "${2:-10}" =~ ^[1-9][0-9]{0,2}$ ]]; then
    echo "usage: benchmarks/desktop.sh PLAYER [SECONDS (1 to 999, default 10)]" >&2
    exit 1
fi
display=$(realpath "$(dirname "$0")/../scripts/virtual-display.sh")
player=$(realpath "$1")
seconds=${2:-10}
[ -x "$player" ] || { echo "desktop benchmark: no player at '$1'" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

cat > in-window.sh <<'INNER'
set -euo pipefail
# CPU seconds of a process so far: user and system time, in the kernel's clock ticks.
cpu() { awk -v ticks="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); print ($12 + $13) / ticks }' "/proc/$1/stat"; }
HOME=$PWD XDG_DATA_HOME=$PWD/data "$PLAYER" --scale 3 --no-focus-pause > player.log 2>&1 &
pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name "Bubble Fish" | head -n 1) || true
[ -n "$wid" ] || { echo "desktop benchmark: no window" >&2; exit 1; }
sleep 2
before=$(cpu "$pid")
sleep "$SECONDS_EACH"
still=$(awk -v a="$before" -v b="$(cpu "$pid")" 'BEGIN { print b - a }')

xdotool key --window "$wid" Return
sleep 1
before=$(cpu "$pid")
end=$((SECONDS + SECONDS_EACH))
while [ "$SECONDS" -lt "$end" ]; do
    for key in Up Down; do
        xdotool keydown --window "$wid" "$key"
        sleep 0.3
        xdotool key --window "$wid" x
        sleep 0.3
        xdotool keyup --window "$wid" "$key"
    done
    xdotool key --window "$wid" Return
done
play=$(awk -v a="$before" -v b="$(cpu "$pid")" 'BEGIN { print b - a }')
kill "$pid"
wait "$pid" 2>> player.log || true
echo "desktop player under Xvfb at scale 3, $SECONDS_EACH s each"
printf '%-20s %12s\n' screen "CPU % of a core"
awk -v s="$still" -v p="$play" -v t="$SECONDS_EACH" \
    'BEGIN { printf "%-20s %12.1f\n%-20s %12.1f\n", "still start screen", 100 * s / t, "play", 100 * p / t }'
INNER
SECONDS_EACH=$seconds PLAYER=$player "$display" 1024x768x24 bash in-window.sh
