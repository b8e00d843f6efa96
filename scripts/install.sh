#!/usr/bin/env bash
# Installs the desktop player and the runner from the host build, as a Debian program is laid
# out, or takes them away again:
#   scripts/install.sh [--strip] [--games] DESTDIR PREFIX   install
#   scripts/install.sh --uninstall DESTDIR PREFIX           uninstall
# Into DESTDIR/PREFIX: bin/bubblefish and bin/bubblefish-run (games/, as Debian's own games have
# it, with --games), the desktop entry
# (share/applications), the icon drawn from the game's fish (share/icons/hicolor), a manual page
# for each program made from its --help (share/man/man6), and the player's README
# (share/doc/bubblefish). Man pages carry the last commit's date, so the same commit gives the
# same files.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=install
strip=no
bin=bin
while [ $# -gt 2 ]; do
    case "$1" in
        --uninstall) mode=uninstall ;;
        --strip) strip=yes ;;
        --games) bin=games ;;
        *) echo "install: unknown option '$1'" >&2; exit 2 ;;
    esac
    shift
done
[ $# -eq 2 ] || { echo "usage: scripts/install.sh [--strip] [--games] [--uninstall] DESTDIR PREFIX" >&2; exit 2; }
destdir=$1 prefix=$2
case "$prefix" in
    /*) ;;
    *) echo "install: PREFIX must be an absolute path, not '$prefix'" >&2; exit 2 ;;
esac
root="$destdir$prefix"
sizes=(32 64 128 256)

# Every file this installs, beside the share folder's own paths.
files=("$bin/bubblefish" "$bin/bubblefish-run" share/applications/bubblefish.desktop
       share/man/man6/bubblefish.6.gz share/man/man6/bubblefish-run.6.gz
       share/doc/bubblefish/README.md)
for size in "${sizes[@]}"; do
    files+=("share/icons/hicolor/${size}x${size}/apps/bubblefish.png")
done

if [ "$mode" = uninstall ]; then
    for file in "${files[@]}"; do
        rm -f "$root/$file"
    done
    rmdir "$root/share/doc/bubblefish" 2>/dev/null || true
    echo "Bubble Fish taken away from $root"
    exit 0
fi

build=${HOST_BUILD:?the folder of the host build (make install gives it)}
for built in "$build/desktop/bubblefish" "$build/headless/bubblefish-run" \
             "$build/desktop/icons/bubblefish-256.png"; do
    [ -f "$built" ] || { echo "install: $built is missing: make host builds it" >&2; exit 1; }
done
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 946684800)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The manual pages, from each program's --help and --version.
help2man --no-info --section=6 --source="Bubble Fish" --manual="Games" \
    --include=desktop/share/bubblefish.h2m \
    --name="play Bubble Fish in a window" --output="$work/bubblefish.6" "$build/desktop/bubblefish"
help2man --no-info --section=6 --source="Bubble Fish" --manual="Games" \
    --name="play Bubble Fish with no display and write pictures of it" \
    --output="$work/bubblefish-run.6" "$build/headless/bubblefish-run"
gzip -9 -n "$work/bubblefish.6" "$work/bubblefish-run.6"

program() {
    if [ "$strip" = yes ]; then
        install -d -m 755 "$(dirname "$2")"
        strip --strip-unneeded -o "$2" "$1"
        chmod 755 "$2"
    else
        install -D -m 755 "$1" "$2"
    fi
}
program "$build/desktop/bubblefish" "$root/$bin/bubblefish"
program "$build/headless/bubblefish-run" "$root/$bin/bubblefish-run"
install -D -m 644 desktop/share/bubblefish.desktop "$root/share/applications/bubblefish.desktop"
install -D -m 644 "$work/bubblefish.6.gz" "$root/share/man/man6/bubblefish.6.gz"
install -D -m 644 "$work/bubblefish-run.6.gz" "$root/share/man/man6/bubblefish-run.6.gz"
install -D -m 644 desktop/share/README-linux.md "$root/share/doc/bubblefish/README.md"
for size in "${sizes[@]}"; do
    install -D -m 644 "$build/desktop/icons/bubblefish-$size.png" \
        "$root/share/icons/hicolor/${size}x${size}/apps/bubblefish.png"
done
echo "Bubble Fish installed in $root"
