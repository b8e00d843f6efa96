#!/usr/bin/env bash
# make install and make uninstall: CMake's install() lays the programs out (cmake/install.cmake);
# this keeps a record of what it put where, so that an uninstall takes away only that.
#   scripts/install.sh DESTDIR PREFIX               install from the host build
#   scripts/install.sh --uninstall DESTDIR PREFIX   take away what the record says was installed
# The record, in the host build, holds the folder installed into, every file put there and every
# folder that was made for them; an uninstall removes those files and then each of those folders
# that is empty afterwards, deepest first.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=install
if [ "${1:-}" = --uninstall ]; then
    mode=uninstall
    shift
fi
[ $# -eq 2 ] || { echo "usage: scripts/install.sh [--uninstall] DESTDIR PREFIX" >&2; exit 2; }
destdir=$1 prefix=$2
case "$prefix" in
    /*) ;;
    *) echo "install: PREFIX must be an absolute path, not '$prefix'" >&2; exit 2 ;;
esac
root="$destdir$prefix"
build=${HOST_BUILD:?the folder of the host build (make install gives it)}
# One record for each folder installed into, so that installing somewhere else (a package's
# staging folder, say) leaves the record of an install here as it is.
record=$build/install-records/$(printf '%s' "$root" | sha256sum | cut -c1-16).txt

if [ "$mode" = uninstall ]; then
    if [ ! -f "$record" ] || [ "$(head -n 1 "$record")" != "root $root" ]; then
        echo "Nothing to take away: make install from $build has put nothing in $root"
        exit 0
    fi
    # Only what lies in the folder installed into: a record that names anything else is not
    # followed.
    while IFS= read -r line; do
        case "$line" in
            "file $root/"*) rm -f -- "${line#file }" ;;
        esac
    done < "$record"
    # Folders made for the files, deepest first, where nothing else has come into them.
    sed -n 's/^folder //p' "$record" | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2- |
        while IFS= read -r folder; do
            case "$folder" in
                "$destdir" | "$destdir"/*) rmdir -- "$folder" 2>/dev/null || true ;;
            esac
        done
    rm -f "$record"
    echo "Bubble Fish taken away from $root"
    exit 0
fi

# The folders there before, to tell the ones the install makes: every one under the prefix, and
# the prefix and those above it that are there.
before=$(mktemp)
trap 'rm -f "$before"' EXIT
if [ -d "$root" ]; then
    find "$root" -type d > "$before"
fi
folder=$root
while [ "$folder" != / ]; do
    folder=$(dirname "$folder")
    if [ -d "$folder" ]; then
        echo "$folder" >> "$before"
    fi
done
DESTDIR="$destdir" cmake --install "$build" --prefix "$prefix" > "$build/install.log"
mkdir -p "$(dirname "$record")"
{
    echo "root $root"
    # The manifest names each file as it lies under the prefix, without DESTDIR.
    while IFS= read -r file || [ -n "$file" ]; do
        echo "file $destdir$file"
    done < "$build/install_manifest.txt"
    # Each file's folder and those above it, up to the first that was there before.
    while IFS= read -r file || [ -n "$file" ]; do
        folder=$(dirname "$destdir$file")
        while [ "$folder" != / ] && ! grep -qxF -- "$folder" "$before"; do
            echo "folder $folder"
            folder=$(dirname "$folder")
        done
    done < "$build/install_manifest.txt" | sort -u
} > "$record"
echo "Bubble Fish installed in $root"
