#!/usr/bin/env bash
# Cuts a release into build/dist from what make rom, make web and the host build made:
#   bubblefish-VERSION.gba                    the cartridge image
#   bubblefish-VERSION_mb.gba                 the multiboot image, sent over the link cable
#   bubblefish-VERSION-web.zip                the page and its files, index.html at the top
#   bubblefish-VERSION.html                   the page in one file, which plays opened from disk
#   bubblefish-VERSION-linux-x86_64.tar.gz    the desktop player, the runner, the board, a README
#   bubblefish_VERSION_amd64.deb              the player and the runner as a Debian package
#   bubblefish-board_VERSION_amd64.deb        the board as a Debian package, with its service
#   SHA256SUMS
# The same sources give the same bytes: every file in the archives has the last commit's time,
# fixed permissions and owner, and a fixed order, and nothing we build holds a build path.
# The builds' folders come from the Makefile: GBA_BUILD, WEB_BUILD and HOST_BUILD.
set -euo pipefail
cd "$(dirname "$0")/.."
: "${GBA_BUILD:?the folder of the console build (make dist gives it)}"
: "${WEB_BUILD:?the folder of the web build (make dist gives it)}"
: "${HOST_BUILD:?the folder of the host build (make dist gives it)}"
version=$(head -n 1 VERSION)
out=$(pwd)/build/dist
stage=$(pwd)/build/dist-stage
rm -rf "$out" "$stage"
mkdir -p "$out" "$stage"
epoch=$(git log -1 --format=%ct 2>/dev/null || echo 946684800)
export TZ=UTC

install -m 644 "$GBA_BUILD/bubblefish.gba" "$out/bubblefish-$version.gba"
install -m 644 "$GBA_BUILD/bubblefish_mb.gba" "$out/bubblefish-${version}_mb.gba"

# The page's files, as the web build lists them.
mapfile -t web_files < "$WEB_BUILD/page-files.txt"
mkdir -p "$stage/web/icons"
for file in "${web_files[@]}"; do
    install -m 644 "$WEB_BUILD/$file" "$stage/web/$file"
done
# The README names the page in one file of this very release.
sed "s/bubblefish-VERSION\.html/bubblefish-$version.html/g" desktop/share/README-web.md > "$stage/web/README.md"
chmod 644 "$stage/web/README.md"
web_files+=(README.md)
touch -d "@$epoch" "$stage/web/"* "$stage/web/icons/"*
(cd "$stage/web" && zip -q -X -9 "$out/bubblefish-$version-web.zip" "${web_files[@]}")
install -m 644 "$WEB_BUILD/bubblefish-$version.html" "$out/bubblefish-$version.html"

name=bubblefish-$version-linux-x86_64
mkdir -p "$stage/$name"
strip -o "$stage/$name/bubblefish" "$HOST_BUILD/desktop/bubblefish"
strip -o "$stage/$name/bubblefish-run" "$HOST_BUILD/headless/bubblefish-run"
strip -o "$stage/$name/bubblefish-board" "$HOST_BUILD/board/bubblefish-board"
chmod 755 "$stage/$name/bubblefish" "$stage/$name/bubblefish-run" "$stage/$name/bubblefish-board"
install -m 644 desktop/share/README-linux.md "$stage/$name/README.md"
install -m 644 CHANGELOG.md LICENSE "$stage/$name/"
chmod 755 "$stage/$name"
find "$stage/$name" -exec touch -h -d "@$epoch" {} +
tar --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner --format=gnu \
    -C "$stage" -cf - "$name" | gzip -9 -n > "$out/$name.tar.gz"

SOURCE_DATE_EPOCH=$epoch scripts/deb.sh "$out/bubblefish_${version}_amd64.deb" \
    "$out/bubblefish-board_${version}_amd64.deb" > /dev/null

# Every archive and page carries the licence: the zip and the tarball its text, the page in one
# file its text inside, the Debian package its machine-readable copyright. (The cartridge image
# is the console's bytes alone.)
# (Each is read whole before it is searched: grep -q stops at its first match, and a writer still
# writing would end on the broken pipe and fail the pipeline.)
licence_line="Permission is hereby granted, free of charge"
grep -qF "$licence_line" <<<"$(unzip -p "$out/bubblefish-$version-web.zip" LICENSE.txt)" ||
    { echo "dist: the web zip has no LICENSE.txt" >&2; exit 1; }
grep -qF 'href="LICENSE.txt"' <<<"$(unzip -p "$out/bubblefish-$version-web.zip" index.html)" ||
    { echo "dist: the page does not name its licence" >&2; exit 1; }
grep -qF "$licence_line" <<<"$(tar -xzOf "$out/$name.tar.gz" "$name/LICENSE")" ||
    { echo "dist: the tarball has no LICENSE" >&2; exit 1; }
grep -qF "$licence_line" "$out/bubblefish-$version.html" ||
    { echo "dist: the page in one file does not hold its licence" >&2; exit 1; }
copyright=$(dpkg-deb --fsys-tarfile "$out/bubblefish_${version}_amd64.deb" |
            tar -xOf - ./usr/share/doc/bubblefish/copyright)
grep -qx "License: Expat" <<<"$copyright" ||
    { echo "dist: the Debian package's copyright names no licence" >&2; exit 1; }

(cd "$out" && sha256sum "bubblefish-$version.gba" "bubblefish-${version}_mb.gba" "bubblefish-$version-web.zip" \
    "bubblefish-$version.html" "$name.tar.gz" \
    "bubblefish_${version}_amd64.deb" "bubblefish-board_${version}_amd64.deb" > SHA256SUMS)
rm -rf "$stage"
echo "Release $version in build/dist:"
(cd "$out" && ls -l --time-style=+ | tail -n +2 | awk '{print "  " $NF " (" $5 " bytes)"}')
