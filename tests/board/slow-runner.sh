#!/bin/sh
# The runner, late to every replay by SLOW_RUNNER_SECONDS (2): a board's job that lasts long
# enough to be caught waiting or running, however fast the runner is. BUBBLEFISH_RUNNER names
# the runner; SLOW_RUNNER_FOLDER, where set, a folder that gets a file for every replay.
if [ "$1" = --verify ]; then
    # An empty file for each replay begun, where SLOW_RUNNER_FOLDER names a folder to count them
    # in (the board lets its runner write no byte to a file, but an empty one may be made).
    if [ -n "${SLOW_RUNNER_FOLDER:-}" ]; then
        made=$(mktemp "$SLOW_RUNNER_FOLDER/replay.XXXXXXXX")
    fi
    sleep "${SLOW_RUNNER_SECONDS:-2}"
fi
exec "$BUBBLEFISH_RUNNER" "$@"
