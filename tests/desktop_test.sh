#!/usr/bin/env bash
# The desktop player in a real window on a virtual X display: the start screen, a game, F12, the
# lose screen and Esc, each checked against the headless runner's pictures; then the keys it
# recorded, replayed by the runner, give the same frames.
#   desktop_test.sh PLAYER RUNNER FOLDER-FOR-PICTURES-OF-A-FAILURE NOTICE_PICTURE
set -euo pipefail
display=$(realpath "$(dirname "$0")/../scripts/virtual-display.sh")
player=$(realpath "$1")
runner=$(realpath "$2")
output=$(realpath -m "$3")
notice=$(realpath "$4")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$runner" --frames 5 --png start.png > runner.log
printf '5 .\n1 S\n3 .\n1 B\n3 .\n' > lose-keys.txt
"$runner" --keys lose-keys.txt --png lose.png > runner.log
convert start.png -scale 200% start-x2.png
convert lose.png -scale 200% lose-x2.png
convert start.png -scale 300% start-x3.png

cat > in-window.sh <<'INNER'
set -euo pipefail
fail() { echo "desktop test: $*" >&2; exit 1; }
# The game's picture in the window: at scale 2 its top 480 x 320, above the notice bar (or where
# GEOMETRY says).
shot() { import -window "$wid" "$1.full.png" && convert "$1.full.png" -crop "${GEOMETRY:-480x320+0+0}" +repage "$1"; }
# Pixel for pixel, colour for colour: the window widens the console's 5-bit channels to 8 bits
# exactly as the PNGs do.
differing() { compare -metric AE "$1" "$2" null: 2>&1 || true; }
# Every wait says what it waited for, and waits long enough for a loaded machine: up to 60 s.
# The window of the player just started ($pid), by its title and its process: the window of one
# killed just before may still be going away, and is not it.
window_for() {
    for _ in $(seq 400); do
        wid=$(xdotool search --pid "$pid" --onlyvisible --name "Bubble Fish" 2>> xdotool.log | head -n 1) || true
        [ -n "$wid" ] && return 0
        kill -0 "$pid" 2>> xdotool.log || fail "the player for $1 ended before its window showed: $(tail -n 3 "$1")"
        sleep 0.1
    done
    fail "no window in 40 s for $1 ($(tail -n 2 xdotool.log))"
}
# Esc, and the player quits cleanly: a key lost on a loaded machine is sent again, and a player
# that will not quit is named, not waited for for ever.
quit_with_escape() {
    for attempt in 1 2 3; do
        tap Escape 2>> xdotool.log || true
        for _ in $(seq 100); do kill -0 "$pid" 2>> xdotool.log || break 2; sleep 0.1; done
    done
    if kill -0 "$pid" 2>> xdotool.log; then
        kill "$pid"
        fail "the player did not quit on Esc: $(cat "$1")"
    fi
    wait "$pid" || fail "the player did not quit cleanly: $(cat "$1")"
    # A player that quits on Esc's press may be gone before xdotool sends the release to its
    # window, and then the X server holds Esc down: the next window to take the focus would be
    # told of it as a press. It is let go here.
    xdotool keyup Escape 2>> xdotool.log || true
}
# Waits for the window to show a picture.
wait_for() {
    for _ in $(seq 600); do
        shot now.png
        if [ "$(differing "$1" now.png)" = "0" ]; then return 0; fi
        sleep 0.1
    done
    cp now.png "$OUTPUT/window-instead-of-$(basename "$1")"
    cp "$1" "$OUTPUT/expected-$(basename "$1")"
    fail "the window never showed $1 ($(differing "$1" now.png) pixels differ; pictures in $OUTPUT)"
}
tap() { xdotool key --window "$wid" "$1"; }
# The notice bar, at the bottom of the window: at scale 2, 480 wide and 24 tall (or BAR, as
# WIDTHxHEIGHT).
bar_shot() {
    import -window "$wid" bar.full.png
    convert bar.full.png -gravity South -crop "${BAR:-480x24}+0+0" +repage "$1"
}
# Waits for the bar to show TEXT (in red with ERROR 1), pixel for pixel: at text scale 1 in a
# window 480 wide, or as wide and at the text scale given.
shows_notice() {
    "$NOTICE" "$1" "${2:-0}" "${3:-480}" "${4:-1}" expected-notice.ppm
    for _ in $(seq 600); do
        bar_shot bar.png
        if [ "$(differing expected-notice.ppm bar.png)" = "0" ]; then return 0; fi
        sleep 0.1
    done
    cp bar.png "$OUTPUT/bar-instead-of-notice.png"
    convert expected-notice.ppm "$OUTPUT/expected-notice.png"
    fail "the bar never showed '$1' (pictures in $OUTPUT)"
}
# Starts the player with these arguments, its output in LOG; sets pid and wid.
start_player() {
    local log=$1
    shift
    "$PLAYER" "$@" > "$log" 2>&1 &
    pid=$!
    window_for "$log"
}

start_player player.log --scale 2 --record recorded.txt --captures captures
wait_for start-x2.png

tap Return
# A game: at the bottom left, life icon 1 in orange on water (scaled twice).
for _ in $(seq 600); do
    shot game.png
    icon=$(convert game.png -crop 14x10+6+300 +repage -format '%k' info:)
    [ "$icon" = "2" ] && break
    sleep 0.1
done
[ "$icon" = "2" ] || fail "no life icon on the game screen ($icon colours)"
tap Up
sleep 0.3
tap F12
sleep 0.3
tap z
wait_for lose-x2.png
quit_with_escape player.log

# The recording is written as play goes on: killed outright after two seconds, the player leaves
# at least the first second of keys; a closed terminal (SIGHUP) ends it cleanly, every frame kept.
frames_in() { awk '!/^#/ && NF { n += $1 } END { print n + 0 }' "$1"; }
for signal in KILL HUP; do
    start_player "rec-$signal.log" --scale 1 --record "rec-$signal.txt" --captures captures
    sleep 2
    kill -s "$signal" "$pid" 2>> xdotool.log ||
        fail "the player of rec-$signal.log ended before its $signal: $(tail -n 5 "rec-$signal.log")"
    status=0
    wait "$pid" || status=$?
    kept=$(frames_in "rec-$signal.txt")
    if [ "$signal" = KILL ]; then
        [ "$kept" -ge 60 ] || fail "killed after two seconds of play, the recording kept $kept frames"
    else
        [ "$status" -eq 0 ] || fail "the player ended with $status on SIGHUP: $(cat "rec-$signal.log")"
        [ "$kept" -ge 100 ] || fail "after SIGHUP the recording kept $kept frames"
    fi
done

# The player's own keys, in a session of their own, with its states in a data folder of its own.
export XDG_DATA_HOME="$PWD/data"
start_player features.log --scale 2 --record features.txt --captures features
wait_for start-x2.png
tap Return
sleep 1
logged() { for _ in $(seq 600); do grep -q "$1" features.log && return 0; sleep 0.1; done; fail "the player never said '$1': $(cat features.log)"; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }

# F12, Backspace held half a second, F12: play went back, to a frame before the first picture.
# Each says so in the bar.
tap F12
logged "saved to features/bubblefish-1.png"
shows_notice "Picture saved: bubblefish-1.png"
xdotool keydown --window "$wid" BackSpace; sleep 0.5; xdotool keyup --window "$wid" BackSpace
logged "rewound to frame"
shows_notice "$(sed -n 's/^bubblefish: \(Rewinding: [0-9.]* s back\)$/\1/p' features.log | tail -n 1)"
tap F12
logged "saved to features/bubblefish-2.png"

# Tab held a second runs several times as fast, and says how fast.
xdotool keydown --window "$wid" Tab
before=$(cpu_ticks); sleep 1; after=$(cpu_ticks)
shows_notice "Fast-forward ×8"
xdotool keyup --window "$wid" Tab
echo "desktop test: fast-forward used $((after - before)) of 100 clock ticks of CPU in a second"
tap F12
logged "saved to features/bubblefish-3.png"

# F9, a second, F9: an animation of about thirty pictures.
tap F9
logged "Recording GIF"
sleep 1
tap F9
logged "GIF saved to features/bubblefish-1.gif"

# P: the title says so, the picture holds still, and the player sleeps.
tap p
logged "Paused"
sleep 0.3
[ "$(xdotool getwindowname "$wid")" = "Bubble Fish (paused)" ] || fail "the title does not say paused"
shot paused-1.png
before=$(cpu_ticks); sleep 1; after=$(cpu_ticks)
echo "desktop test: paused, the player used $((after - before)) of 100 clock ticks of CPU in a second"
shot paused-2.png
[ "$(differing paused-1.png paused-2.png)" = "0" ] || fail "the picture moved while paused"

# F9 twice while paused: no frame was played, so no GIF is written, and the player says so.
tap F9
tap F9
logged "No GIF saved: no frame was played while recording"
[ ! -e features/bubblefish-2.gif ] || fail "F9 twice while paused wrote features/bubblefish-2.gif"

# Full screen on a display with no window manager: the window stays as it is and says why, and
# the picture is untouched, however often F11 is pressed.
for _ in 1 2; do
    tap F11
    sleep 1
    shot after-full-screen.png
    [ "$(differing paused-1.png after-full-screen.png)" = "0" ] || fail "F11 changed the picture"
done
logged "Full screen needs a window manager"

# An empty slot says so, the reason first.
tap F3
shows_notice "State 3 not loaded: nothing saved there" 1

# Shift+F1 saves the paused frame; played on and paused again, F1 brings that very frame back.
xdotool key --window "$wid" shift+F1
logged "State 1 saved"
tap p; sleep 0.7; tap p
sleep 0.3
shot before-load.png
tap F1
logged "State 1 loaded"
sleep 0.3
shot loaded.png
[ "$(differing paused-1.png loaded.png)" = "0" ] || fail "the loaded state does not show the saved frame"
# F5 takes the load back, to the very frame of before it; F5 again loads it once more.
said_times() { for _ in $(seq 600); do [ "$(grep -c "$1" features.log)" -ge "$2" ] && return 0; sleep 0.1; done; fail "the player did not say '$1' $2 times: $(cat features.log)"; }
tap F5
said_times "Load undone" 1
wait_for before-load.png || fail "F5 did not bring back the game of before the load"
tap F5
said_times "Load put back" 1
wait_for paused-1.png || fail "F5 again did not bring the loaded state back"
# Shift+F5 takes the last save back: a new slot is empty again, a slot written over is as it was.
xdotool key --window "$wid" shift+F2
logged "State 2 saved"
xdotool key --window "$wid" shift+F5
logged "Save undone: State 2 is empty again"
tap F2
shows_notice "State 2 not loaded: nothing saved there" 1
tap p; sleep 0.5; tap p
xdotool key --window "$wid" shift+F1
said_times "State 1 saved" 2
xdotool key --window "$wid" shift+F5
logged "Save undone: State 1 is as it was before"
tap F1
said_times "State 1 loaded" 2
wait_for paused-1.png || fail "after Shift+F5, slot 1 does not hold its first frame"
xdotool key --window "$wid" shift+F5
logged "No save to undo"
# A loaded state begins a new stretch: rewinding soon runs out, and says so.
tap p
xdotool keydown --window "$wid" BackSpace; sleep 1; xdotool keyup --window "$wid" BackSpace
shows_notice "Rewound as far as it goes"
quit_with_escape features.log

# Under a file-size limit (ulimit -f) a save is a failed write, as on a full disk: the player says
# so in its notice and plays on, where SIGXFSZ would have ended it and lost the game.
( ulimit -f 10; exec "$PLAYER" --scale 1 --captures features > limited.log 2>&1 ) &
pid=$!
window_for "the player under a file-size limit"
tap Return
sleep 0.3
xdotool key --window "$wid" shift+F4
for _ in $(seq 600); do grep -q "State 4 not saved" limited.log && break; sleep 0.1; done
grep -q "State 4 not saved: .*File too large" limited.log ||
    fail "a save past the file-size limit said: $(cat limited.log)"
sleep 0.5
kill -0 "$pid" 2>> xdotool.log || fail "the player ended on a save past the file-size limit: $(cat limited.log)"
# A GIF that outgrows the limit as play goes on is over, and says none was saved.
tap F9
for _ in $(seq 600); do grep -q "No GIF saved" limited.log && break; sleep 0.1; done
grep -q "No GIF saved: .*File too large" limited.log ||
    fail "a GIF past the file-size limit said: $(cat limited.log)"
kill -0 "$pid" 2>> xdotool.log || fail "the player ended on a GIF past the file-size limit: $(cat limited.log)"
quit_with_escape limited.log

# A picture or an animation that cannot be written says why in the bar, the reason first, with
# the folder by its name; the log has the whole of it.
mkdir gone
start_player gone.log --scale 2 --captures gone
rmdir gone
echo "not a folder" > gone
tap F12
shows_notice "No picture saved: 'gone' is not a folder" 1
tap F9
shows_notice "No GIF saved: 'gone' is not a folder" 1
grep -q "No picture saved: 'gone' is not a folder" gone.log || fail "the log says: $(cat gone.log)"
quit_with_escape gone.log

# A scale too large for the screen is brought down to fit, and the player says so.
"$PLAYER" --scale 10 --quit-after 30 --captures features > big.log 2>&1
grep -q "does not fit the screen (800 x 600); using 3" big.log || fail "--scale 10 on 800 x 600: $(cat big.log)"

# Started full screen with no window manager to grant it: a window, with the picture laid out
# for the window's real size, as after F11.
start_player full.log --scale 2 --fullscreen --captures features
for _ in $(seq 600); do grep -q "Full screen needs a window manager" full.log && break; sleep 0.1; done
grep -q "Full screen needs a window manager" full.log || fail "--fullscreen said nothing: $(cat full.log)"
wait_for start-x2.png
# Made larger, the window lays the picture out again for its new size: at scale 3 in the middle,
# black about it, above a bar for text at scale 2 (48 rows). Moved to the corner first, so that all
# of it is on the screen to be looked at.
xdotool windowmove "$wid" 0 0 windowsize "$wid" 760 560
GEOMETRY=720x480+20+16 wait_for start-x3.png
import -window "$wid" larger.png
for margin in 20x16+0+0 20x496+740+0 760x16+0+496; do
    [ "$(convert larger.png -crop "$margin" +repage -format '%k %[fx:maxima]' info:)" = "1 0" ] ||
        fail "the window made larger is not black about the picture ($margin)"
done
# Paused there, the bar across the whole window's width is drawn again for its new size.
tap p
BAR=760x48 shows_notice "Paused" 0 760 2
quit_with_escape full.log
INNER

mkdir -p "$output"
OUTPUT="$output" PLAYER="$player" NOTICE="$notice" "$display" 800x600x24 bash in-window.sh

grep -q "saved to captures/bubblefish-1.png" player.log || { echo "desktop test: F12 saved nothing" >&2; cat player.log >&2; exit 1; }
frame=$(sed -n 's|^bubblefish: frame \([0-9]*\) saved to captures/bubblefish-1.png$|\1|p' player.log)
"$runner" --keys recorded.txt --frames "$frame" --png replay-shot.png > runner.log
[ "$(compare -metric AE replay-shot.png captures/bubblefish-1.png null: 2>&1 || true)" = "0" ] ||
    { echo "desktop test: the replayed frame $frame differs from the F12 screenshot" >&2; exit 1; }
"$runner" --keys recorded.txt --png replay-end.png > runner.log
[ "$(compare -metric AE replay-end.png lose.png null: 2>&1 || true)" = "0" ] ||
    { echo "desktop test: the replayed recording does not end on the lose screen" >&2; exit 1; }

# Each picture of the second session is the frame the recording gives, replayed by the runner:
# rewinding and fast-forwarding played the same game.
pictures=$(sed -n 's|^bubblefish: frame \([0-9]*\) saved to features/\(bubblefish-[0-9]*.png\)$|\1 \2|p' features.log)
[ "$(echo "$pictures" | wc -l)" -eq 3 ] || { echo "desktop test: expected three pictures: $pictures" >&2; exit 1; }
while read -r frame picture; do
    "$runner" --keys features.txt --frames "$frame" --png "replay-$picture" > runner.log
    [ "$(compare -metric AE "replay-$picture" "features/$picture" null: 2>&1 || true)" = "0" ] ||
        { echo "desktop test: $picture (frame $frame) is not the recording's frame $frame" >&2; exit 1; }
done <<< "$pictures"
first=$(echo "$pictures" | sed -n 1p | cut -d' ' -f1)
rewound=$(sed -n 's/^bubblefish: rewound to frame \([0-9]*\)$/\1/p' features.log | head -n 1)
second=$(echo "$pictures" | sed -n 2p | cut -d' ' -f1)
third=$(echo "$pictures" | sed -n 3p | cut -d' ' -f1)
[ "$rewound" -lt "$first" ] || { echo "desktop test: rewinding went from $first to $rewound" >&2; exit 1; }
[ $((third - second)) -ge 240 ] ||
    { echo "desktop test: a second of fast-forward ran $((third - second)) frames" >&2; exit 1; }
gif_pictures=$(identify features/bubblefish-1.gif | wc -l)
[ "$gif_pictures" -ge 15 ] || { echo "desktop test: the GIF holds $gif_pictures pictures" >&2; exit 1; }
echo "desktop test: rewound from frame $first to $rewound, fast-forward ran $((third - second)) frames in a second, the GIF holds $gif_pictures pictures"
echo "desktop test: start screen, game, screenshot, lose screen, quit, replay, pause, states, rewind, fast-forward and GIF all as expected"
