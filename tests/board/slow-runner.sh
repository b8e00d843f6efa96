#!/bin/sh
# The runner, late to every replay by SLOW_RUNNER_SECONDS (2): a board's job that lasts long
# enough to be caught waiting or running, however fast the runner is. BUBBLEFISH_RUNNER names
# the runner; SLOW_RUNNER_LOG, where set, a file that gets a line for every replay.
if [ "$1" = --verify ]; then
    # One line for each replay begun, where SLOW_RUNNER_LOG names a file to count them in.
    if [ -n "${SLOW_RUNNER_LOG:-}" ]; then
        echo "$$" >> "$SLOW_RUNNER_LOG"
    fi
    sleep "${SLOW_RUNNER_SECONDS:-2}"
fi
exec "$BUBBLEFISH_RUNNER" "$@"
