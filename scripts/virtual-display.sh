#!/usr/bin/env bash
# Runs a command on a virtual X display of its own: Xvfb picks a free display number itself and
# says which (-displayfd), so two runs started together on one machine never share a display.
#   scripts/virtual-display.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGUMENT...]
set -euo pipefail
if [ $# -lt 2 ] || ! [[ "$1" =~ ^[0-9]+x[0-9]+x[0-9]+$ ]]; then
    echo "usage: scripts/virtual-display.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGUMENT...]" >&2
    exit 2
fi
screen=$1
shift
here=$(mktemp -d)
server=
stop() {
    if [ -n "$server" ]; then
        kill "$server" 2> /dev/null || true
        wait "$server" 2> /dev/null || true
    fi
    rm -rf "$here"
}
trap stop EXIT
# -noreset: the server stays as it is when its last client goes, so the next one to connect
# (a program started again) never meets it resetting.
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3> "$here/display" > "$here/xvfb.log" 2>&1 &
server=$!
# The number comes once the server is ready; a loaded machine may take a while.
for _ in $(seq 300); do
    [ -s "$here/display" ] && break
    kill -0 "$server" 2> /dev/null || { echo "virtual display: Xvfb stopped: $(cat "$here/xvfb.log")" >&2; exit 1; }
    sleep 0.1
done
[ -s "$here/display" ] || { echo "virtual display: Xvfb named no display in 30 s" >&2; exit 1; }
status=0
DISPLAY=:$(head -n 1 "$here/display") "$@" || status=$?
exit "$status"
