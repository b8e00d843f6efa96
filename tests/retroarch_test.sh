#!/usr/bin/env bash
# The libretro core in a real frontend: Debian's RetroArch, on a virtual display, loads the core
# with no content, runs it for a number of frames and saves a screenshot of the core's own
# picture, which must be the runner's picture of the same frame, pixel for pixel. Then RetroArch
# as make retroarch starts it, driven through its network commands: it finds the core's
# description, keeps a rewind buffer, saves a state and loads it, and the state file it wrote
# (compressed, its default) loads in the runner to the same picture.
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

# RetroArch as make retroarch starts it: the settings beside the core (its folder as the cores and
# descriptions folder), and a command port of its own (a free one, on this machine only).
port=$(node -e "const s = require('dgram').createSocket('udp4');
                s.bind(0, '127.0.0.1', () => { console.log(s.address().port); s.close(); });")
mkdir -p states
cat > commands.cfg <<CONFIG
network_cmd_enable = "true"
network_cmd_port = "$port"
rewind_enable = "true"
savestate_directory = "$work/states"
CONFIG
HOME=$work/home XDG_CONFIG_HOME=$work/home/config \
    timeout 90 "$display" 640x480x24 dbus-run-session -- \
    retroarch -c retroarch.cfg --appendconfig "commands.cfg|$(dirname "$core")/retroarch.cfg" \
    -L "$core" -v > commands.log 2>&1 &
retroarch=$!
send() { printf '%s' "$1" 2>> "$work/send.log" > "/dev/udp/127.0.0.1/$port" || true; }
said() { grep -aqF "$1" commands.log; }
# Each command again until RetroArch has done it: it reads them once it is running.
for command in SAVE_STATE LOAD_STATE; do
    done_word=$([ "$command" = SAVE_STATE ] && echo "Saving state" || echo "Loading state")
    for _ in $(seq 1 300); do
        said "$done_word" && break
        kill -0 "$retroarch" 2>> "$work/send.log" || break
        send "$command"
        sleep 0.1
    done
done
while kill -0 "$retroarch" 2>> "$work/send.log"; do
    send QUIT
    sleep 0.2
done
wait "$retroarch" || fail "RetroArch with its command port did not run: $(tail -n 5 commands.log)"
said "Initializing rewind buffer" ||
    fail "RetroArch keeps no rewind for the core: its description was not found ($(grep -a Rewind commands.log | head -n 1))"
said "Saving state" && said "Loading state" || fail "RetroArch did not save and load a state: $(grep -a State commands.log | tail -n 3)"
state="states/Bubble Fish.state"
[ "$(head -c 6 "$state")" = "#RZIPv" ] || fail "RetroArch's state file is not compressed as its default has it"
"$runner" --load-state "$state" --frames 1 --png from-retroarch.png > from-retroarch.log ||
    fail "the runner does not load RetroArch's state: $(cat from-retroarch.log)"
differing=$(compare -metric AE from-retroarch.png runner.png null: 2>&1 || true)
[ "$differing" = "0" ] || fail "RetroArch's state plays on in the runner to another picture: $differing pixels differ (see $work)"
echo "retroarch test: RetroArch ran the core $frames frames to the runner's picture, rewinds it, and its compressed state plays on in the runner"
