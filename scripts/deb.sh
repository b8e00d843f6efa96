#!/usr/bin/env bash
# The Debian package of the desktop player and the runner, from the host build, and beside it the
# board's own package (a server, with its own libraries, that a player does without):
#   scripts/deb.sh OUT.deb [BOARD_OUT.deb]
# Laid out by CMake's install() under /usr, with its copyright and changelog, the libraries the
# programs need worked out by dpkg-shlibdeps, every file given the last commit's time, so that the
# same commit gives the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "$1")
board_out=${2:+$(realpath -m "$2")}
version=$(head -n 1 VERSION)
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 946684800)}
export TZ=UTC
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root=$stage/root
umask 022

# CMake's install() lays the package out, stripped, as make install does under /usr, but for the
# programs: its `games` component puts them where Debian keeps its games, /usr/games. (CPack's DEB
# generator is not used: the control file, the md5sums and the file times below are what keep the
# package lintian-clean and the same bytes each time.)
build=${HOST_BUILD:?the folder of the host build (make dist gives it)}
for component in games data; do
    DESTDIR="$root" cmake --install "$build" --prefix /usr --strip --component "$component" > /dev/null
done

# The libraries, as Debian's own packages declare them.
mkdir -p "$stage/shlibs/debian"
printf 'Source: bubblefish\n\nPackage: bubblefish\nArchitecture: amd64\n' > "$stage/shlibs/debian/control"
depends=$(cd "$stage/shlibs" && dpkg-shlibdeps -O "$root/usr/games/bubblefish" "$root/usr/games/bubblefish-run" \
              "$root"/usr/lib/*/libretro/bubblefish_libretro.so 2>/dev/null |
          sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "deb: dpkg-shlibdeps found no libraries" >&2; exit 1; }

mkdir -p "$root/DEBIAN"
size=$(du -k -s --apparent-size "$root/usr" | cut -f1)
cat > "$root/DEBIAN/control" <<CONTROL
Package: bubblefish
Version: $version
Architecture: amd64
Maintainer: Bubble Fish developers <bubblefish@bubblefish.invalid>
Installed-Size: $size
Depends: $depends
Section: games
Priority: optional
Description: small underwater action game from the Game Boy Advance
 You are the orange fish near the left edge of the sea and only swim up and
 down. Big blue fish cost you a life when they touch you; small magenta fish
 give you one when you eat them. Reach five lives to win.
 .
 The package holds the desktop player, with save states, rewind,
 fast-forward, screenshots and GIF capture, the headless runner, which
 plays key scripts with no display and writes pictures of them, and the
 game as a libretro core for RetroArch.
CONTROL
(cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum > DEBIAN/md5sums)
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
dpkg-deb --root-owner-group -Zgzip -z9 --build "$root" "$out" > /dev/null
echo "Debian package: $out"
[ -n "$board_out" ] || exit 0

# The board: the server in /usr/bin (it starts the runner the game's package puts in /usr/games),
# its manual page, its systemd unit and the file of its flags, a conffile.
board=$stage/board
DESTDIR="$board" cmake --install "$build" --prefix /usr --strip --component board > /dev/null
[ -x "$board/usr/bin/bubblefish-board" ] || { echo "deb: the host build has no board" >&2; exit 1; }
install -d "$board/usr/share/doc/bubblefish-board"
install -m 644 "$root/usr/share/doc/bubblefish/copyright" "$root/usr/share/doc/bubblefish/changelog.gz" \
    "$board/usr/share/doc/bubblefish-board/"
printf 'Source: bubblefish\n\nPackage: bubblefish-board\nArchitecture: amd64\n' > "$stage/shlibs/debian/control"
depends=$(cd "$stage/shlibs" && dpkg-shlibdeps -O "$board/usr/bin/bubblefish-board" 2>/dev/null |
          sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "deb: dpkg-shlibdeps found no libraries for the board" >&2; exit 1; }
mkdir -p "$board/DEBIAN"
size=$(du -k -s --apparent-size --exclude=DEBIAN "$board" | cut -f1)
cat > "$board/DEBIAN/control" <<CONTROL
Package: bubblefish-board
Source: bubblefish
Version: $version
Architecture: amd64
Maintainer: Bubble Fish developers <bubblefish@bubblefish.invalid>
Installed-Size: $size
Depends: bubblefish (= $version), $depends
Section: net
Priority: optional
Description: board of the fastest Bubble Fish wins, each proven by replaying it
 A server of the fastest wins of Bubble Fish, the underwater action game
 from the Game Boy Advance: a player's page submits the keys of a win,
 and the board replays them from power-on with the game's own runner
 before it ranks them. It keeps its board in SQLite, or in PostgreSQL at
 scale, and runs as a systemd service behind a reverse proxy.
CONTROL
echo /etc/default/bubblefish-board > "$board/DEBIAN/conffiles"
# systemd learns of the unit, and forgets it once the package is gone; the board is started by
# its administrator (systemctl enable --now bubblefish-board), never by the install.
for script in postinst postrm; do
    cat > "$board/DEBIAN/$script" <<'SCRIPT'
#!/bin/sh
set -e
if [ -d /run/systemd/system ]; then
    systemctl --system daemon-reload >/dev/null || true
fi
SCRIPT
    chmod 755 "$board/DEBIAN/$script"
done
(cd "$board" && find etc lib usr -type f | LC_ALL=C sort | xargs md5sum > DEBIAN/md5sums)
chmod 644 "$board/DEBIAN/control" "$board/DEBIAN/md5sums" "$board/DEBIAN/conffiles"
find "$board" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
dpkg-deb --root-owner-group -Zgzip -z9 --build "$board" "$board_out" > /dev/null
echo "Debian package: $board_out"
