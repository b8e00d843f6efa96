#!/usr/bin/env bash
# The libretro core in a real frontend: Debian's RetroArch, on a virtual display, loads the core
# with no content, runs it for a number of frames and saves a screenshot of the core's own
# picture, which must be the runner's picture of the same frame, pixel for pixel. Then RetroArch
# as make retroarch starts it and as an install lays it out, driven through its network commands:
# it finds the core's description, saves a state, rewinds and loads it, and the state file it
# wrote (compressed, its default) loads in the runner to the same picture; a reset is a power-on.
# Then a key script to the win screen through RetroArch's own input replay: as it is, under
# run-ahead with one instance and with two, and in netplay between two RetroArchs on this
# machine, each against the runner.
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
# RetroArch on a virtual display with a session bus of its own (it asks the bus for things on the
# way: the screensaver, game mode), with the test's settings and a home folder of its own.
in_retroarch() { # HOME SECONDS RETROARCH'S FLAGS...
    local home=$1 seconds=$2
    shift 2
    HOME=$home XDG_CONFIG_HOME=$home/config timeout "$seconds" "$display" 640x480x24 \
        dbus-run-session -- retroarch -c retroarch.cfg "$@"
}
# Two PNGs the same picture, pixel for pixel, or the test fails saying WHAT.
same_picture() { # ACTUAL EXPECTED WHAT
    local differing
    differing=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
    [ "$differing" = "0" ] || fail "$3: $differing pixels differ (see $work)"
}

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
in_retroarch "$work/home" 120 -L "$core" --max-frames="$frames" --max-frames-ss \
    --max-frames-ss-path="$work/retroarch.png" -v > retroarch.log 2>&1 ||
    fail "RetroArch did not run the core: $(tail -n 5 retroarch.log)"
[ -f retroarch.png ] || fail "RetroArch took no screenshot: $(tail -n 5 retroarch.log)"
"$runner" --frames "$frames" --png runner.png > runner.log
same_picture retroarch.png runner.png "RetroArch's picture of frame $frames is not the runner's"

# RetroArch as make retroarch starts it (the settings beside the core: its folder as the cores and
# descriptions folder) and as an install leaves it (the core and its description where Debian's
# RetroArch looks, here under a folder of the test's own), driven through a command port of its
# own (a free one, on this machine only) at the game's own speed: it finds the core's
# description, saves a state, rewinds to before it and loads the state again, and the state file
# it wrote (compressed, its default) plays on in the runner.
free_port() {
    node -e "const s = require('$1').$2;
             s.listen ? s.listen(0, '127.0.0.1', done) : s.bind(0, '127.0.0.1', done);
             function done() { console.log(s.address().port); s.close(); }"
}
# The frame a state of RetroArch's holds, as the count of vertical blanks the console has seen,
# read from the runner's own state of one frame later ($1.own): the runner unpacks and checks it.
frame_of() {
    "$runner" --load-state "$1" --frames 1 --save-state "$1.own" > "$1.log" ||
        fail "the runner does not load RetroArch's state: $(cat "$1.log")"
    local identity
    identity=$(od -An -tu4 -j12 -N4 "$1.own" | tr -d ' ')
    od -An -tu8 -j$((16 + identity + 4 + 16)) -N8 "$1.own" | tr -d ' '
}
# RetroArch on CORE with the settings SETTINGS and its command port, named NAME, under way.
start_commanded() { # NAME CORE SETTINGS [RETROARCH FLAGS...]
    name=$1 laid=$2 settings=$3
    shift 3
    port=$(free_port dgram "createSocket('udp4')")
    mkdir -p "states-$name"
    cat > "commands-$name.cfg" <<CONFIG
network_cmd_enable = "true"
network_cmd_port = "$port"
rewind_enable = "true"
savestate_directory = "$work/states-$name"
vrr_runloop_enable = "true"
CONFIG
    log=commands-$name.log state="states-$name/Bubble Fish.state"
    in_retroarch "$work/home" 120 --appendconfig "commands-$name.cfg|$settings" -L "$laid" "$@" \
        -v > "$log" 2>&1 &
    retroarch=$!
}
send() { printf '%s' "$1" 2>> "$work/send.log" > "/dev/udp/127.0.0.1/$port" || true; }
said() { grep -acF "$1" "$log" || true; }
# A command again and again until RetroArch's log says it was done (it reads its commands once it
# is running).
command_done() { # COMMAND WORDS
    local before
    before=$(said "$2")
    for _ in $(seq 1 300); do
        [ "$(said "$2")" -gt "$before" ] && return 0
        kill -0 "$retroarch" 2>> "$work/send.log" || break
        send "$1"
        sleep 0.1
    done
    fail "RetroArch ($name) did not do $1: $(tail -n 3 "$log")"
}
# RetroArch logs a load of its own before it saves over a state file (into its undo buffer): a
# save is told by its file, and a load by the game kept for its undo ("RAM").
save_state() { # COPY
    command_done SAVE_STATE "Saving state \"$work/$state\""
    cp "$state" "$1"
}
load_state() {
    command_done LOAD_STATE 'Saving state "RAM"'
}
quit_commanded() {
    while kill -0 "$retroarch" 2>> "$work/send.log"; do
        send QUIT
        sleep 0.2
    done
    wait "$retroarch" || fail "RetroArch ($name) with its command port did not run: $(tail -n 5 "$log")"
}

stage=$work/installed
DESTDIR=$stage cmake --install "$(dirname "$(dirname "$core")")" --component data --prefix /usr \
    > install.log || fail "the core does not install: $(tail -n 3 install.log)"
installed_core=$(find "$stage/usr/lib" -name "$(basename "$core")")
[ -f "$installed_core" ] || fail "the install put no core under $stage/usr/lib"
cat > installed.cfg <<CONFIG
libretro_directory = "$(dirname "$installed_core")"
libretro_info_path = "$stage/usr/share/libretro/info"
CONFIG
for layout in tree installed; do
    if [ "$layout" = tree ]; then
        start_commanded tree "$core" "$(dirname "$core")/retroarch.cfg"
    else
        start_commanded installed "$installed_core" "$work/installed.cfg"
    fi
    # A state once the game has run a second, so that there is a way back from it.
    saved=0
    for _ in $(seq 1 20); do
        save_state "$name-saved.state"
        saved=$(frame_of "$name-saved.state")
        [ "$saved" -gt 60 ] && break
        sleep 0.5
    done
    # RetroArch rewinds a frame on each frame its rewind command comes in: the command over and
    # over, faster than frames, until a state saved holds an earlier frame.
    (while kill -0 "$retroarch" 2>> "$work/send.log"; do send REWIND; sleep 0.004; done) &
    rewinding=$!
    rewound=$saved
    for _ in $(seq 1 30); do
        save_state "$name-rewound.state"
        rewound=$(frame_of "$name-rewound.state")
        [ "$rewound" -lt "$saved" ] && break
    done
    kill "$rewinding" 2>> "$work/send.log" || true
    wait "$rewinding" 2>> "$work/send.log" || true
    load_state
    quit_commanded
    [ "$(said "Initializing rewind buffer")" -gt 0 ] ||
        fail "RetroArch ($name) keeps no rewind for the core: its description was not found ($(grep -a Rewind "$log" | head -n 1))"
    [ "$rewound" -lt "$saved" ] ||
        fail "RetroArch ($name) did not rewind: a state of frame $saved, and after rewinding one of frame $rewound"
    [ "$(head -c 6 "$name-saved.state")" = "#RZIPv" ] ||
        fail "RetroArch's state file is not compressed as its default has it"
    "$runner" --load-state "$name-saved.state" --frames 1 --png "from-retroarch-$name.png" \
        > "from-retroarch-$name.log" ||
        fail "the runner does not load RetroArch's state: $(cat "from-retroarch-$name.log")"
    same_picture "from-retroarch-$name.png" runner.png \
        "RetroArch's state plays on in the runner to another picture"
done

# A key script to the win screen, as RetroArch's input replay of the core's own questions.
"$board_keys" win 30 > win.txt
"$replay" core "$core" win.txt win.bsv
won=$("$runner" --keys win.txt)
case "$won" in *"win screen"*) ;; *) fail "the key script does not win: $won" ;; esac
won=${won%% frames*}

# A reset after a whole game is a power-on again, byte for byte: RetroArch plays the replay to the
# win and on, then resets the core through its command port, and its state some frames later is
# the runner's after as many frames from power-on.
start_commanded reset "$core" "$(dirname "$core")/retroarch.cfg" -P win.bsv
for _ in $(seq 1 100); do
    save_state reset-before.state
    before_reset=$(frame_of reset-before.state)
    [ "$before_reset" -gt $((won + 1)) ] && break
    sleep 0.2
done
[ "$before_reset" -gt $((won + 1)) ] || fail "RetroArch did not play the replay through: a state of frame $before_reset"
command_done RESET "[Core]: Reset."
save_state reset-after.state
quit_commanded
after=$(frame_of reset-after.state)
"$runner" --frames 1 --save-state one-frame.state > one-frame.log
first=$(frame_of one-frame.state)
"$runner" --frames $((after - first + 2)) --save-state power-on.state > power-on.log
cmp -s reset-after.state.own power-on.state ||
    fail "RetroArch's reset is not a power-on: its state of frame $after is not the runner's from power-on (see $work)"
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
        in_retroarch "$work/home" 90 --appendconfig "$name.cfg|$(dirname "$core")/retroarch.cfg" \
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
        same_picture "$name-$shown.png" "$name-$shown-runner.png" \
            "$name: RetroArch's frame $shown is not the runner's"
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
    in_retroarch "$work/netplay-$who" 120 \
        --appendconfig "netplay.cfg|$(dirname "$core")/retroarch.cfg" -L "$core" --port "$netplay_port" "$@" --max-frames="$frames" --max-frames-ss \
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
    same_picture "netplay-$who.png" netplay-runner.png "the netplay $who did not end on the runner's win"
done
echo "retroarch test: RetroArch ran the core $frames frames to the runner's picture, from the tree and installed saves, rewinds and loads it, and its compressed state plays on in the runner; its reset is a power-on; a replay wins on the runner's frame $won as it is and under run-ahead, one instance and two; a netplay host and client end on the runner's win with no desync"
