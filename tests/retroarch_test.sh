#!/usr/bin/env bash
# The libretro core in a real frontend: Debian's RetroArch, on a virtual display, loads the core
# with no content, runs it for a number of frames and saves a screenshot of the core's own
# picture, which must be the runner's picture of the same frame, pixel for pixel.
#   retroarch_test.sh CORE RUNNER WORK_FOLDER
set -euo pipefail
display=$(realpath "$(dirname "$0")/../scripts/virtual-display.sh")
core=$(realpath "$1")
runner=$(realpath "$2")
work=$(realpath -m "$3")
rm -rf "$work"
mkdir -p "$work/home"
fail() { echo "retroarch test: $*" >&2; exit 1; }
cd "$work"

# RetroArch's settings of its own here: no sound, no menu, the core's picture as the screenshot.
cat > retroarch.cfg <<CONFIG
audio_driver = "null"
audio_enable = "false"
menu_driver = "null"
video_driver = "gl"
video_fullscreen = "false"
video_vsync = "false"
video_gpu_screenshot = "false"
video_font_enable = "false"
savestate_auto_load = "false"
savestate_auto_save = "false"
config_save_on_exit = "false"
gamemode_enable = "false"
CONFIG
frames=150
# RetroArch asks the session bus for things on the way (the screensaver, game mode): a bus of
# its own.
HOME=$work/home XDG_CONFIG_HOME=$work/home/config \
    timeout 120 "$display" 640x480x24 dbus-run-session -- \
    retroarch -c retroarch.cfg -L "$core" --max-frames="$frames" --max-frames-ss \
    --max-frames-ss-path="$work/retroarch.png" -v > retroarch.log 2>&1 ||
    fail "RetroArch did not run the core: $(tail -n 5 retroarch.log)"
[ -f retroarch.png ] || fail "RetroArch took no screenshot: $(tail -n 5 retroarch.log)"
"$runner" --frames "$frames" --png runner.png > runner.log
differing=$(compare -metric AE retroarch.png runner.png null: 2>&1 || true)
[ "$differing" = "0" ] || fail "RetroArch's picture of frame $frames is not the runner's: $differing pixels differ (see $work)"
echo "retroarch test: RetroArch ran the core $frames frames to the runner's picture"
