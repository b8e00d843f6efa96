#!/usr/bin/env bash
# What a new user's first command needs: the host build for playing configures with nothing but
# a C++ compiler, CMake, Ninja and pkg-config on the PATH (no Node.js, clang or test tool), make
# play builds only the desktop player, and a user who can neither be root nor use sudo is given
# one apt-get line with every package the command needs, without a word of installing first.
#   setup_test.sh PROJECT_FOLDER WORK_FOLDER
set -euo pipefail
project=$(realpath "$1")
work=$(realpath -m "$2")
rm -rf "$work"
mkdir -p "$work"
fail() { echo "setup test: $*" >&2; exit 1; }

# A PATH of the build tools alone.
tools=$work/tools
mkdir -p "$tools"
for tool in sh bash cmake ninja c++ g++ gcc cc as ld ld.bfd pkg-config pkgconf git sed cat \
            x86_64-linux-gnu-as x86_64-linux-gnu-ld x86_64-linux-gnu-g++-12 x86_64-linux-gnu-gcc-12; do
    found=$(command -v "$tool" || true)
    [ -n "$found" ] && ln -s "$(realpath "$found")" "$tools/$tool"
done
for absent in node clang++ clang; do
    [ ! -e "$tools/$absent" ] || fail "$absent is on the tools' PATH"
done
PATH=$tools cmake -S "$project" -B "$work/build" -G Ninja > "$work/configure.log" 2>&1 ||
    fail "the host build does not configure with the build tools alone: $(tail -n 5 "$work/configure.log")"
grep -q "add_test\|Web.PageInChromium" "$work/build/CTestTestfile.cmake" 2>/dev/null &&
    fail "the host build for playing has tests"

# make play installs the player's packages and builds the player alone.
plan=$(make -s -n -C "$project" play DISPLAY=)
grep -qx 'scripts/install-packages.sh play' <<<"$plan" || fail "make play installs another group: $plan"
grep -q 'install-packages.sh rom\|--preset gba\|--preset test' <<<"$plan" &&
    fail "make play builds more than the player: $plan"
grep -qF -- '--target bubblefish' <<<"$plan" || fail "make play builds more than the player: $plan"

# A user who is not root, with no sudo: every package is missing (dpkg-query finds none).
open=$(mktemp -d)
trap 'rm -rf "$open"' EXIT
chmod 755 "$open"
cp "$project/scripts/install-packages.sh" "$open/"
mkdir "$open/bin"
printf '#!/bin/sh\nexit 1\n' > "$open/bin/dpkg-query"
chmod 755 "$open/bin/dpkg-query" "$open/install-packages.sh"
for tool in bash env id awk grep printf sort; do
    found=$(command -v "$tool" || true)
    [ -n "$found" ] && ln -s "$(realpath "$found")" "$open/bin/$tool"
done
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
status=0
said=$(cd "$open" && "${as_user[@]}" env -i PATH="$open/bin" bash ./install-packages.sh play 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "install-packages.sh play without root or sudo exited $status: $said"
grep -q 'Installing' <<<"$said" && fail "it says it is installing before it refuses: $said"
[ "$(grep -c 'apt-get install' <<<"$said")" -eq 1 ] || fail "not one apt-get line: $said"
for package in g++ libsdl2-dev libpng-dev libgif-dev; do
    grep 'apt-get install' <<<"$said" | grep -qw -- "$package" || fail "the line lacks $package: $said"
done
echo "setup test: passed"
