#!/usr/bin/env bash
# The libretro core in a real frontend: Debian's RetroArch, on a virtual display, loads the core
# with no content, runs it for a number of frames and saves a screenshot of the core's own
# picture, which must be the runner's picture of the same frame, pixel for pixel. Then RetroArch
# as make retroarch starts it, driven through its network commands: it finds the core's
# description, keeps a rewind buffer, saves a state and loads it, and the state file it wrote
# (compressed, its default) loads in the runner to the same picture. Then a key script to the win
# screen through RetroArch's own input replay: as it is, under run-ahead with one instance and
# with two, and in netplay between two RetroArchs on this machine, each against the runner.
#   retroarch_test.sh CORE RUNNER RETROARCH_REPLAY BOARD_KEYS WORK_FOLDER
set -euo pipefail
display=$(realpath "$(dirname "$0")/../scripts/virtual-display.sh")
core=$(realpath "$1")
runner=$(realpath "$2")
replay=$(realpath "$3")
board_keys=$(realpath "$4")
work=$(realpath -m "$5")
rm -rf "$work"
mkdir -p "$work/home" "$work/tmp"
# RetroArch copies the core for run-ahead's second instance into its temporary folder: this one.
export TMPDIR=$work/tmp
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
free_port() {
    node -e "const s = require('$1').$2;
             s.listen ? s.listen(0, '127.0.0.1', done) : s.bind(0, '127.0.0.1', done);
             function done() { console.log(s.address().port); s.close(); }"
}
port=$(free_port dgram "createSocket('udp4')")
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

# A key script to the win screen, as RetroArch's input replay of the core's own questions.
"$board_keys" win 30 > win.txt
"$replay" core "$core" win.txt win.bsv
won=$("$runner" --keys win.txt)
case "$won" in *"win screen"*) ;; *) fail "the key script does not win: $won" ;; esac
won=${won%% frames*}
# The first FRAMES frames of a key script, then the last of them held for AHEAD frames more.
keys_ahead() {
    awk -v frames="$2" -v ahead="$3" '/^[0-9]/ {
            n = $1; if (taken + n > frames) n = frames - taken
            if (n > 0) { print n, $2; taken += n; last = $2 }
        }
        END { if (ahead > 0) print ahead, last }' "$1"
}
# With run-ahead, a shown frame is the game AHEAD frames on, played on the keys last read: each
# picture is the runner's of the same keys, the last of them held on. No desync, and the win on the
# runner's frame: on the frame before it the game is still under way when played as it is, and on
# that frame the win is shown however it is run.
for way in "plain 0 false" "run-ahead 2 false" "run-ahead-two-instances 2 true"; do
    read -r name ahead second <<< "$way"
    cat > "$name.cfg" <<CONFIG
run_ahead_enabled = "$([ "$ahead" -gt 0 ] && echo true || echo false)"
run_ahead_frames = "$((ahead > 0 ? ahead : 1))"
run_ahead_secondary_instance = "$second"
CONFIG
    for shown in $((won - 1)) "$won"; do
        HOME=$work/home XDG_CONFIG_HOME=$work/home/config \
            timeout 90 "$display" 640x480x24 dbus-run-session -- \
            retroarch -c retroarch.cfg --appendconfig "$name.cfg|$(dirname "$core")/retroarch.cfg" \
            -L "$core" -P win.bsv --max-frames="$shown" --max-frames-ss \
            --max-frames-ss-path="$work/$name-$shown.png" -v > "$name-$shown.log" 2>&1 ||
            fail "RetroArch did not play the replay ($name): $(tail -n 5 "$name-$shown.log")"
        ! grep -aq "Run-Ahead unavailable" "$name-$shown.log" ||
            fail "RetroArch refused run-ahead: $(grep -a "Run-Ahead" "$name-$shown.log")"
        if [ "$second" = true ] && [ "$(grep -ac SET_PIXEL_FORMAT "$name-$shown.log")" -lt 2 ]; then
            fail "RetroArch did not start run-ahead's second instance (see $work/$name-$shown.log)"
        fi
        keys_ahead win.txt "$shown" "$ahead" > "$name-$shown.txt"
        expected=$("$runner" --keys "$name-$shown.txt" --png "$name-$shown-runner.png")
        wanted=""
        if [ "$shown" = "$won" ]; then wanted="win screen"; elif [ "$ahead" = 0 ]; then wanted=playing; fi
        case "$expected" in *"$wanted"*) ;; *) fail "the runner's keys for $name frame $shown: $expected" ;; esac
        differing=$(compare -metric AE "$name-$shown.png" "$name-$shown-runner.png" null: 2>&1 || true)
        [ "$differing" = "0" ] ||
            fail "$name: RetroArch's frame $shown is not the runner's: $differing pixels differ (see $work)"
    done
done

# Netplay: two RetroArchs on this machine, each at the game's own speed, the host playing a key
# script from power-on to the win through its replay and the other joining on 127.0.0.1, with
# RetroArch's check of the two states every frame. Both must end on the runner's win: a client
# whose game went its own way (a core that presses a key of its own there) ends elsewhere.
# Netplay asks for the host's buttons itself, sixteen a frame, and gives the first frame none:
# the key script's first frame is an idle one. Nothing goes out to the internet: no lobby, no
# port mapping, no relay, no core updater.
"$board_keys" win 400 > netplay.txt
awk '/^[0-9]/ && !dropped { dropped = 1; if ($1 > 1) print $1 - 1, $2; next } { print }' \
    netplay.txt > netplay-replay.txt
"$replay" netplay netplay-replay.txt netplay.bsv
netplay_won=$("$runner" --keys netplay.txt --png netplay-runner.png)
netplay_won=${netplay_won%% frames*}
netplay_port=$(free_port net "createServer()")
cat > netplay.cfg <<CONFIG
vrr_runloop_enable = "true"
netplay_public_announce = "false"
netplay_nat_traversal = "false"
netplay_use_mitm_server = "false"
netplay_check_frames = "1"
core_updater_buildbot_cores_url = ""
core_updater_buildbot_assets_url = ""
network_on_demand_thumbnails = "false"
CONFIG
mkdir -p netplay-host netplay-client
netplay() { # WHO FRAMES RETROARCH'S NETPLAY FLAGS...
    local who=$1 frames=$2
    shift 2
    HOME=$work/netplay-$who XDG_CONFIG_HOME=$work/netplay-$who/config \
        timeout 120 "$display" 640x480x24 dbus-run-session -- \
        retroarch -c retroarch.cfg --appendconfig "netplay.cfg|$(dirname "$core")/retroarch.cfg" \
        -L "$core" --port "$netplay_port" "$@" --max-frames="$frames" --max-frames-ss \
        --max-frames-ss-path="$work/netplay-$who.png" -v > "netplay-$who.log" 2>&1
}
netplay host $((netplay_won + 300)) -H -P netplay.bsv &
host=$!
for _ in $(seq 1 300); do
    grep -aq "You have joined as player 1" netplay-host.log 2>> send.log && break
    kill -0 "$host" 2>> send.log || break
    sleep 0.1
done
netplay client $((netplay_won + 600)) -C 127.0.0.1 &
client=$!
wait "$host" || fail "the netplay host did not run: $(tail -n 5 netplay-host.log)"
wait "$client" || fail "the netplay client did not run: $(tail -n 5 netplay-client.log)"
grep -aq "has joined as player 2" netplay-host.log && grep -aq "You have joined as player 2" netplay-client.log ||
    fail "the second RetroArch never joined the netplay: $(grep -a Netplay netplay-*.log | tail -n 4)"
for who in host client; do
    ! grep -aiE "desync|CRCs mismatch" "netplay-$who.log" ||
        fail "the netplay $who reports a desync (see $work/netplay-$who.log)"
    ! grep -aiE "lobby|UPnP|core updater|buildbot" "netplay-$who.log" ||
        fail "the netplay $who reached for the internet (see $work/netplay-$who.log)"
    differing=$(compare -metric AE "netplay-$who.png" netplay-runner.png null: 2>&1 || true)
    [ "$differing" = "0" ] ||
        fail "the netplay $who did not end on the runner's win: $differing pixels differ (see $work)"
done
echo "retroarch test: RetroArch ran the core $frames frames to the runner's picture, rewinds it, and its compressed state plays on in the runner; a replay wins on the runner's frame $won as it is and under run-ahead, one instance and two; a netplay host and client end on the runner's win with no desync"
