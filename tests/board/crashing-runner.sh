#!/bin/sh
# The runner, crashing on every replay with a segmentation fault, as a runner with a fault that a
# run's keys find would. BUBBLEFISH_RUNNER names the real one, which answers --version.
if [ "$1" = --verify ]; then
    kill -SEGV $$
fi
exec "$BUBBLEFISH_RUNNER" "$@"
