#!/bin/sh
# The runner, late to every replay by SLOW_RUNNER_SECONDS (2): a board's job that lasts long
# enough to be caught waiting or running, however fast the runner is. BUBBLEFISH_RUNNER names
# the runner.
if [ "$1" = --verify ]; then
    sleep "${SLOW_RUNNER_SECONDS:-2}"
fi
exec "$BUBBLEFISH_RUNNER" "$@"
