#!/usr/bin/env bash
# The same sources give the same release: make dist in two fresh clones of the project's last
# commit, in folders of different names, and every file of build/dist compared byte for byte.
#   dist_test.sh PROJECT_FOLDER
set -euo pipefail
project=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The make that runs the tests must not hand its job slots to these builds.
unset MAKEFLAGS MFLAGS MAKELEVEL
for clone in a "second-clone-with-a-longer-name"; do
    git clone -q --no-local "$project" "$work/$clone"
    if ! make -C "$work/$clone" --no-print-directory dist > "$work/$clone.log" 2>&1; then
        tail -n 30 "$work/$clone.log" >&2
        echo "dist test: make dist failed in a fresh clone" >&2
        exit 1
    fi
done
first="$work/a/build/dist"
second="$work/second-clone-with-a-longer-name/build/dist"
diff <(cd "$first" && ls) <(cd "$second" && ls) ||
    { echo "dist test: the two releases hold different files" >&2; exit 1; }
for file in "$first"/*; do
    cmp "$file" "$second/$(basename "$file")" ||
        { echo "dist test: $(basename "$file") differs between two builds" >&2; exit 1; }
done
(cd "$first" && sha256sum -c --quiet SHA256SUMS) || { echo "dist test: SHA256SUMS does not match" >&2; exit 1; }
version=$(head -n 1 "$project/VERSION")
for file in "bubblefish-$version.gba" "bubblefish-${version}_mb.gba" "bubblefish-$version-web.zip" "bubblefish-$version.html" \
            "bubblefish-$version-linux-x86_64.tar.gz" "bubblefish_${version}_amd64.deb" \
            "bubblefish-board_${version}_amd64.deb"; do
    [ -f "$first/$file" ] || { echo "dist test: no $file" >&2; exit 1; }
done
# Each listing and file is read whole before it is searched: grep -q stops at its first match,
# and unzip, still writing, would end on the broken pipe and fail the pipeline.
zip_listing=$(unzip -Z1 "$first/bubblefish-$version-web.zip")
zip_readme=$(unzip -p "$first/bubblefish-$version-web.zip" README.md)
grep -qx index.html <<<"$zip_listing" ||
    { echo "dist test: the web zip has no index.html at its top" >&2; exit 1; }
for file in sw.js manifest.webmanifest icons/bubblefish-192.png icons/bubblefish-512.png LICENSE.txt; do
    grep -qx "$file" <<<"$zip_listing" ||
        { echo "dist test: the web zip has no $file, which offline play needs" >&2; exit 1; }
done
grep -q "web server" <<<"$zip_readme" ||
    { echo "dist test: the web zip has no README for a player" >&2; exit 1; }
# It names the page in one file of this release by its very name.
tr '\n' ' ' <<<"$zip_readme" | grep -qF "bubblefish-$version.html" ||
    { echo "dist test: the web zip's README does not name bubblefish-$version.html" >&2; exit 1; }
if grep -q "VERSION" <<<"$zip_readme"; then
    echo "dist test: the web zip's README still says VERSION" >&2
    exit 1
fi
tar -tzf "$first/bubblefish-$version-linux-x86_64.tar.gz" > "$work/listing"
for entry in bubblefish bubblefish-run bubblefish-board README.md CHANGELOG.md LICENSE; do
    grep -qx "bubblefish-$version-linux-x86_64/$entry" "$work/listing" ||
        { echo "dist test: the tarball has no $entry" >&2; exit 1; }
done
# The player's README, not the developers': it says how to start the game from the folder.
tar -xzOf "$first/bubblefish-$version-linux-x86_64.tar.gz" "bubblefish-$version-linux-x86_64/README.md" |
    grep -q '^./bubblefish ' || { echo "dist test: the tarball's README does not say ./bubblefish" >&2; exit 1; }
echo "dist test: two builds gave the same release:"
(cd "$first" && for file in *; do echo "  $file $(stat -c %s "$file") bytes"; done; cat SHA256SUMS)
