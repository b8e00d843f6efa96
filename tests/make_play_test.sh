#!/usr/bin/env bash
# The README's first command as it runs: where there is a display, make play starts the desktop
# player in a window (Esc ends it, and make with it); where there is none, it stops at once and
# names the target that builds the runner alone. The build is the one the tests run in, built
# already, so make only looks at it (its configure step is left out: the folder is configured).
#   make_play_test.sh PROJECT_FOLDER WORK_FOLDER
set -euo pipefail
project=$(realpath "$1")
work=$(realpath -m "$2")
rm -rf "$work"
mkdir -p "$work"
fail() { echo "make play test: $*" >&2; exit 1; }

cat > "$work/in-window.sh" <<'INNER'
set -euo pipefail
fail() { echo "make play test: $*" >&2; exit 1; }
make -s -C "$PROJECT" play PLAYER_CONFIGURE=true > "$WORK/play.log" 2>&1 &
pid=$!
wid=
for _ in $(seq 600); do
    wid=$(xdotool search --onlyvisible --name "Bubble Fish" 2>> "$WORK/xdotool.log" | head -n 1) || true
    [ -n "$wid" ] && break
    kill -0 "$pid" 2> /dev/null || fail "make play ended with no window: $(tail -n 3 "$WORK/play.log")"
    sleep 0.1
done
[ -n "$wid" ] || { kill "$pid"; fail "no window in 60 s: $(tail -n 3 "$WORK/play.log")"; }
for attempt in 1 2 3; do
    xdotool key --window "$wid" Escape 2>> "$WORK/xdotool.log" || true
    for _ in $(seq 100); do kill -0 "$pid" 2> /dev/null || break 2; sleep 0.1; done
done
if kill -0 "$pid" 2> /dev/null; then
    pkill -P "$pid" || true
    kill "$pid" || true
    fail "the player make play started did not quit on Esc: $(tail -n 3 "$WORK/play.log")"
fi
wait "$pid" || fail "make play did not end cleanly: $(tail -n 3 "$WORK/play.log")"
INNER
PROJECT=$project WORK=$work "$project/scripts/virtual-display.sh" 640x480x24 bash "$work/in-window.sh"

status=0
said=$(env -u DISPLAY -u WAYLAND_DISPLAY make -s -C "$project" play PLAYER_CONFIGURE=true 2>&1) || status=$?
[ "$status" -ne 0 ] || fail "make play with no display exited 0: $said"
grep -q "^No display is available" <<<"$said" || fail "with no display, make play says: $said"
grep -q "make runner builds" <<<"$said" || fail "with no display, make play does not name make runner: $said"
echo "make play test: a window where there is a display, and the runner's target where there is none"
