#!/usr/bin/env bash
# The desktop player's cost under a virtual X display at scale 3: the CPU time of its process over
# SECONDS seconds on the still start screen, then in play (keys sent as a player would: swimming
# up and down, snapping, and START again whenever a game has ended). Each figure beside its peer:
# the player drawing the picture itself (as it does where OpenGL is Mesa's rasteriser on the CPU,
# as here) and the same player through SDL's renderer (SDL_FRAMEBUFFER_ACCELERATION=1), in PAIRS
# interleaved pairs, each figure the median over the pairs and the ratio the median of the pairs'
# own ratios, so that a moment of load falls on both sides of a pair.
#   benchmarks/desktop.sh PLAYER [SECONDS [PAIRS]]
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 3 ] || ! [[ "${2:-10}" =~ ^[1-9][0-9]{0,2}$ ]] ||
    ! [[ "${3:-3}" =~ ^[1-9]$ ]]; then
    echo "usage: benchmarks/desktop.sh PLAYER [SECONDS (1 to 999, default 10) [PAIRS (1 to 9, default 3)]]" >&2
    exit 1
fi
display=$(realpath "$(dirname "$0")/../scripts/virtual-display.sh")
player=$(realpath "$1")
seconds=${2:-10}
pairs=${3:-3}
[ -x "$player" ] || { echo "desktop benchmark: no player at '$1'" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

cat > in-window.sh <<'INNER'
set -euo pipefail
# CPU seconds of a process so far: user and system time, in the kernel's clock ticks.
cpu() { awk -v ticks="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); print ($12 + $13) / ticks }' "/proc/$1/stat"; }
# One run of the player, drawing as SDL_FRAMEBUFFER_ACCELERATION says: "still play" in percent
# of a core.
measure() {
    SDL_FRAMEBUFFER_ACCELERATION=$1 HOME=$PWD XDG_DATA_HOME=$PWD/data \
        "$PLAYER" --scale 3 --no-focus-pause > player.log 2>&1 &
    pid=$!
    wid=
    for _ in $(seq 200); do
        wid=$(xdotool search --pid "$pid" --onlyvisible --name "Bubble Fish" 2> /dev/null | head -n 1) || true
        [ -n "$wid" ] && break
        sleep 0.1
    done
    [ -n "$wid" ] || { echo "desktop benchmark: no window: $(cat player.log)" >&2; exit 1; }
    sleep 2
    before=$(cpu "$pid")
    sleep "$SECONDS_EACH"
    still=$(awk -v a="$before" -v b="$(cpu "$pid")" -v t="$SECONDS_EACH" 'BEGIN { print 100 * (b - a) / t }')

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
    play=$(awk -v a="$before" -v b="$(cpu "$pid")" -v t="$SECONDS_EACH" 'BEGIN { print 100 * (b - a) / t }')
    kill "$pid"
    wait "$pid" 2>> player.log || true
    echo "$still $play"
}
for pair in $(seq "$PAIRS"); do
    echo "$pair $(measure 0) $(measure 1)" >> pairs.txt
done
echo "desktop player under Xvfb at scale 3, CPU % of a core over $SECONDS_EACH s; medians of $PAIRS interleaved pairs"
# Columns of pairs.txt: pair, own still, own play, renderer still, renderer play.
awk '
    function median(values, n,    i, j, t) {
        for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (values[j] < values[i]) { t = values[i]; values[i] = values[j]; values[j] = t }
        return n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
    }
    { n++; os[n] = $2; op[n] = $3; rs[n] = $4; rp[n] = $5; qs[n] = $2 > 0 ? $4 / $2 : 0; qp[n] = $3 > 0 ? $5 / $3 : 0 }
    END {
        printf "%-20s %14s %16s %16s\n", "screen", "drawn itself", "SDL renderer", "renderer / own"
        printf "%-20s %14.1f %16.1f %15.1fx\n", "still start screen", median(os, n), median(rs, n), median(qs, n)
        printf "%-20s %14.1f %16.1f %15.1fx\n", "play", median(op, n), median(rp, n), median(qp, n)
        # The rows as docs/performance.md gives them; a peer that costs twice as much or more says how much.
        print "As docs/performance.md gives it:"
        print "| desktop player, % of a core at scale 3 | drawn by the player | through SDL'"'"'s renderer |"
        print "|---|---|---|"
        printf "| still start screen | %.1f | %.1f%s |\n", median(os, n), median(rs, n), times(median(qs, n))
        printf "| play | %.1f | %.1f%s |\n", median(op, n), median(rp, n), times(median(qp, n))
    }
    function times(ratio) { return ratio >= 2 ? sprintf(" (%d times)", ratio + 0.5) : "" }' pairs.txt
INNER
SECONDS_EACH=$seconds PAIRS=$pairs PLAYER=$player "$display" 1024x768x24 bash in-window.sh
