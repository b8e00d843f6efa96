#!/usr/bin/env bash
# make install and the Debian package, from the host build: installed into a scratch DESTDIR,
# every file is where it belongs and sound (the desktop entry valid, the icons the sizes their
# folders say, the manual pages readable), and make uninstall takes every one away; the package,
# unpacked in a scratch folder, holds the same files under /usr, declares the libraries the
# programs need, and lintian finds no error in it.
#   packaging_test.sh PROJECT_FOLDER WORK_FOLDER
set -euo pipefail
project=$(realpath "$1")
work=$(realpath -m "$2")
rm -rf "$work"
mkdir -p "$work"
fail() { echo "packaging test: $*" >&2; exit 1; }
cd "$project"

# make passes DESTDIR and PREFIX on to the install script.
# (The plan is read whole before it is searched: grep -q stops at the first match, and make,
# still writing, would end on the broken pipe and fail the pipeline.)
plan=$(make -n install DESTDIR=/some/stage PREFIX=/opt/fish)
grep -qF 'scripts/install.sh "/some/stage" "/opt/fish"' <<<"$plan" ||
    fail "make install does not hand on DESTDIR and PREFIX"

stage=$work/stage
scripts/install.sh "$stage" /usr/local > "$work/install.log"
expected="bin/bubblefish
bin/bubblefish-board
bin/bubblefish-run
etc/default/bubblefish-board
lib/systemd/system/bubblefish-board.service
lib/x86_64-linux-gnu/libretro/bubblefish_libretro.so
share/applications/bubblefish.desktop
share/doc/bubblefish/README.md
share/doc/bubblefish/changelog.gz
share/doc/bubblefish/copyright
share/icons/hicolor/128x128/apps/bubblefish.png
share/icons/hicolor/256x256/apps/bubblefish.png
share/icons/hicolor/32x32/apps/bubblefish.png
share/icons/hicolor/64x64/apps/bubblefish.png
share/libretro/info/bubblefish_libretro.info
share/man/man6/bubblefish-run.6.gz
share/man/man6/bubblefish.6.gz
share/man/man8/bubblefish-board.8.gz"
[ "$(cd "$stage/usr/local" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)" = "$expected" ] ||
    fail "installed files: $(cd "$stage/usr/local" && find . -type f)"
"$stage/usr/local/bin/bubblefish-run" --version | grep -qx "bubblefish-run $(head -n 1 VERSION)" ||
    fail "the installed runner does not run"
[ "$(stat -c %a "$stage/usr/local/bin/bubblefish")" = 755 ] || fail "the player is not 0755"
desktop-file-validate "$stage/usr/local/share/applications/bubblefish.desktop" ||
    fail "the desktop entry is not valid"
for size in 32 64 128 256; do
    [ "$(identify -format '%wx%h' "$stage/usr/local/share/icons/hicolor/${size}x${size}/apps/bubblefish.png")" = "${size}x${size}" ] ||
        fail "the ${size}x${size} icon is another size"
done
for page in man6/bubblefish man6/bubblefish-run man8/bubblefish-board; do
    name=${page#*/} section=${page%%/*}
    section=${section#man}
    zcat "$stage/usr/local/share/man/$page.$section.gz" | grep -q "^\.TH ${name^^} \"$section\"" ||
        fail "$name.$section is no manual page of section $section"
    MANWIDTH=80 man -l "$stage/usr/local/share/man/$page.$section.gz" 2> "$work/man.err" | grep -q -- '--version' ||
        fail "$name.$section does not read: $(cat "$work/man.err")"
done
# The unit starts the board installed beside it, with the flags of the file installed beside it.
grep -qx 'ExecStart=/usr/local/bin/bubblefish-board $BUBBLEFISH_BOARD_FLAGS' "$stage/usr/local/lib/systemd/system/bubblefish-board.service" ||
    fail "the unit does not start the installed board"
grep -qx 'EnvironmentFile=-/usr/local/etc/default/bubblefish-board' "$stage/usr/local/lib/systemd/system/bubblefish-board.service" ||
    fail "the unit does not read the installed flags"
# The player's page keeps each list one paragraph (one line, read wide enough), and says where
# its files are.
MANWIDTH=250 man -l "$stage/usr/local/share/man/man6/bubblefish.6.gz" > "$work/man.txt" 2> "$work/man.err"
for line in 'Console keys (for --key- and the config file): up, down, left, right, a, b, start, select.' \
    'Controller buttons: a, b, x, y, back, guide, start, leftstick, rightstick, leftshoulder, rightshoulder, dpup, dpdown, dpleft, dpright.' \
    'FILES' '$XDG_DATA_HOME/bubblefish/slot-N.state' '--config FILE' '$XDG_PICTURES_DIR/bubblefish'; do
    grep -qxF -- "$line" <(sed 's/^ *//' "$work/man.txt") || fail "bubblefish.6 lacks the line '$line'"
done
make --no-print-directory uninstall DESTDIR="$stage" PREFIX=/usr/local > "$work/uninstall.log"
# Every file and every folder the install made is gone, the staging folder itself too.
[ ! -e "$stage" ] || fail "make uninstall left: $(find "$stage")"

# Folders that were there before stay, and so does one that holds a file of someone else's; a
# second uninstall, with no record left, takes nothing.
kept=$work/kept
mkdir -p "$kept/usr/local/share/applications" "$kept/usr/local/share/man"
scripts/install.sh "$kept" /usr/local > "$work/install.log"
echo "mine" > "$kept/usr/local/share/doc/bubblefish/notes.txt"
make --no-print-directory uninstall DESTDIR="$kept" PREFIX=/usr/local > "$work/uninstall.log"
[ "$(cd "$kept" && find . | LC_ALL=C sort | tr '\n' ' ')" = ". ./usr ./usr/local ./usr/local/share ./usr/local/share/applications ./usr/local/share/doc ./usr/local/share/doc/bubblefish ./usr/local/share/doc/bubblefish/notes.txt ./usr/local/share/man " ] ||
    fail "make uninstall over folders that were there: $(cd "$kept" && find .)"
make --no-print-directory uninstall DESTDIR="$kept" PREFIX=/usr/local > "$work/uninstall.log"
grep -q "Nothing to take away" "$work/uninstall.log" || fail "a second uninstall said: $(cat "$work/uninstall.log")"

deb=$work/bubblefish.deb
board_deb=$work/bubblefish-board.deb
scripts/deb.sh "$deb" "$board_deb" > "$work/deb.log"
dpkg-deb -x "$deb" "$work/unpacked"
dpkg-deb -f "$deb" Package Version Architecture Section > "$work/fields"
printf 'Package: bubblefish\nVersion: %s\nArchitecture: amd64\nSection: games\n' "$(head -n 1 VERSION)" |
    diff - "$work/fields" || fail "the package's control fields are wrong"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libsdl2-2.0-0 libpng16-16 libgif7 libc6; do
    echo "$depends" | grep -q "$library" || fail "the package does not depend on $library: $depends"
done
for file in usr/games/bubblefish usr/games/bubblefish-run usr/share/applications/bubblefish.desktop \
            usr/share/icons/hicolor/256x256/apps/bubblefish.png usr/share/man/man6/bubblefish.6.gz \
            usr/share/doc/bubblefish/copyright usr/share/doc/bubblefish/changelog.gz \
            usr/lib/x86_64-linux-gnu/libretro/bubblefish_libretro.so \
            usr/share/libretro/info/bubblefish_libretro.info; do
    [ -f "$work/unpacked/$file" ] || fail "the package has no /$file"
done
"$work/unpacked/usr/games/bubblefish-run" --frames 3 --png "$work/frame.png" > "$work/run.log" 2>&1 ||
    fail "the packaged runner does not run"
# make uninstall takes away only what make install put there: over the unpacked package, which no
# install made, it takes nothing.
packaged=$(cd "$work/unpacked" && find . | LC_ALL=C sort)
make --no-print-directory uninstall DESTDIR="$work/unpacked" PREFIX=/usr > "$work/uninstall.log"
[ "$(cd "$work/unpacked" && find . | LC_ALL=C sort)" = "$packaged" ] ||
    fail "make uninstall over the unpacked package took files away"
grep -q "Nothing to take away" "$work/uninstall.log" || fail "make uninstall over the package said: $(cat "$work/uninstall.log")"
# The copyright in Debian's machine-readable form, naming the MIT licence by Debian's name.
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/bubblefish/copyright > "$work/copyright"
head -n 1 "$work/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright is not in Debian's machine-readable form"
grep -qx 'License: Expat' "$work/copyright" || fail "the copyright names no licence"

# The board's package: the server, its unit and its flags (a conffile), needing the game's package
# of the same release for the runner. Unpacked beside that one, systemd finds its unit sound, and
# the unit's command line, with the flags of its file, runs a board that answers, with the runner of the game's package.
dpkg-deb -f "$board_deb" Package Section > "$work/board-fields"
printf 'Package: bubblefish-board\nSection: net\n' | diff - "$work/board-fields" ||
    fail "the board package's control fields are wrong"
dpkg-deb -f "$board_deb" Depends | grep -q "^bubblefish (= $(head -n 1 VERSION)), .*libpq5" ||
    fail "the board package's dependencies: $(dpkg-deb -f "$board_deb" Depends)"
dpkg-deb -I "$board_deb" conffiles | grep -qx /etc/default/bubblefish-board || fail "the board's flags are no conffile"
dpkg-deb -x "$board_deb" "$work/unpacked"
unit=$work/unpacked/lib/systemd/system/bubblefish-board.service
for line in 'ExecStart=/usr/bin/bubblefish-board $BUBBLEFISH_BOARD_FLAGS' 'EnvironmentFile=-/etc/default/bubblefish-board' \
            DynamicUser=yes StateDirectory=bubblefish-board ProtectSystem=strict NoNewPrivileges=yes PrivateTmp=yes; do
    grep -qxF -- "$line" "$unit" || fail "the unit lacks $line"
done
mkdir -p "$work/units"
sed "s|=/usr/bin/|=$work/unpacked/usr/bin/|; s|=-/etc/|=-$work/unpacked/etc/|" "$unit" > "$work/units/bubblefish-board.service"
systemd-analyze verify --man=no "$work/units/bubblefish-board.service" > "$work/verify.log" 2>&1 ||
    fail "systemd-analyze verify: $(cat "$work/verify.log")"
# The flags as systemd would split them, the data folder and the port moved into the test's own.
flags=$(bash -c ". '$work/unpacked/etc/default/bubblefish-board' && printf '%s' \"\$BUBBLEFISH_BOARD_FLAGS\"")
read -r -a args <<<"${flags//\/var\/lib\/bubblefish-board/$work/state}"
args=("${args[@]/--listen=127.0.0.1:8080/--listen=127.0.0.1:0}")
"$work/unpacked/usr/bin/bubblefish-board" "${args[@]}" > "$work/board.log" 2>&1 &
board_pid=$!
trap 'kill "$board_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    grep -q 'http://127.0.0.1:[0-9]*/' "$work/board.log" && break
    kill -0 "$board_pid" 2>/dev/null || fail "the packaged board stopped: $(cat "$work/board.log")"
    sleep 0.1
done
url=$(grep -o 'http://127.0.0.1:[0-9]*/' "$work/board.log") || fail "the packaged board did not start: $(cat "$work/board.log")"
answer=$(node -e 'fetch(process.argv[1] + "api/v1/categories").then((r) => r.text()).then(console.log)' "$url")
grep -q '"fastest-win"' <<<"$answer" || fail "the packaged board answered: $answer"
kill "$board_pid"
wait "$board_pid" || true
[ -f "$work/state/board.sqlite3" ] || fail "the packaged board kept nothing in its data folder"

lintian --fail-on error "$deb" "$board_deb" > "$work/lintian.log" 2>&1 || fail "lintian: $(cat "$work/lintian.log")"
grep -q '^E:' "$work/lintian.log" && fail "lintian: $(cat "$work/lintian.log")"
echo "packaging test: installed, checked and uninstalled; the packages are $(stat -c %s "$deb") and $(stat -c %s "$board_deb") bytes and lintian says: $(grep -v 'root privileges' "$work/lintian.log" || echo nothing)"
