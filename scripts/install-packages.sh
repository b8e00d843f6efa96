#!/usr/bin/env bash
# Installs the Debian packages a part of the build needs, when any are missing:
#   scripts/install-packages.sh rom|play|host|test|bench|check|dist|install|emulator|web|board|retroarch
# (play is what the desktop player and the runner are built with; host adds the tests' tools)
# As root it runs apt-get itself, otherwise through sudo; where neither can, it prints the one
# apt-get line to run, with every package the command needs, and fails.
set -euo pipefail

rom=(cmake ninja-build g++ libcli11-dev gcc-arm-none-eabi binutils-arm-none-eabi libnewlib-arm-none-eabi
     libstdc++-arm-none-eabi-newlib)
play=(cmake ninja-build g++ pkg-config libcli11-dev libpng-dev zlib1g-dev libgif-dev libsdl2-dev libx11-dev
      libssl-dev)
core=(retroarch-dev)
# The board server, and the PostgreSQL its tests and benchmark start clusters of.
board=(libboost-dev nlohmann-json3-dev libicu-dev libssl-dev libsqlite3-dev libpq-dev)
database=(postgresql)
# The reverse proxy the board is tested behind.
proxy=(nginx)
# SQLite's shell, which loads a board kept by an earlier release for the tests.
shell=(sqlite3)
testing=(libgtest-dev libmgba-dev libelf-dev clang libclang-rt-14-dev "${core[@]}" "${board[@]}" "${database[@]}" "${proxy[@]}"
         "${shell[@]}")
checks=(clang-tidy cppcheck)
display=(xvfb xauth xdotool imagemagick)
frontend=(retroarch dbus-daemon)
web=(emscripten node-acorn esbuild)
browser=(chromium)
emulator=(mgba-sdl)
# The mGBA libretro core, that the libretro core's benchmark runs the cartridge in beside it.
peer_core=(libretro-mgba)
packing=(zip git)
installing=(help2man)
debian=(help2man dpkg-dev lintian desktop-file-utils man-db)

wanted=()
for group in "$@"; do
    case "$group" in
        rom) wanted+=("${rom[@]}") ;;
        play) wanted+=("${play[@]}") ;;
        host) wanted+=("${play[@]}" "${testing[@]}") ;;
        test) wanted+=("${rom[@]}" "${play[@]}" "${testing[@]}" "${display[@]}" "${checks[@]}" "${web[@]}"
                       "${browser[@]}" "${packing[@]}" "${debian[@]}" "${frontend[@]}") ;;
        web) wanted+=("${web[@]}") ;;
        bench) wanted+=("${rom[@]}" "${play[@]}" "${testing[@]}" "${display[@]}" "${web[@]}" "${browser[@]}"
                        "${peer_core[@]}") ;;
        check) wanted+=("${checks[@]}") ;;
        dist) wanted+=("${rom[@]}" "${play[@]}" "${web[@]}" "${packing[@]}" "${debian[@]}" "${core[@]}"
                       "${board[@]}") ;;
        install) wanted+=("${play[@]}" "${installing[@]}" "${core[@]}" "${board[@]}") ;;
        emulator) wanted+=("${emulator[@]}") ;;
        board) wanted+=("${play[@]}" "${board[@]}" "${web[@]}") ;;
        retroarch) wanted+=("${play[@]}" "${core[@]}" "${frontend[@]}") ;;
        *) echo "install-packages: unknown group '$group' (rom, play, host, test, bench, check, dist, install, emulator, web, board, retroarch)" >&2; exit 2 ;;
    esac
done

# Node.js may come from elsewhere than Debian; only when there is none is Debian's installed.
for group in "$@"; do
    case "$group" in
        host|test|bench|web|dist|board)
            command -v node >/dev/null 2>&1 || wanted+=(nodejs)
            command -v npm >/dev/null 2>&1 || wanted+=(npm) ;;
    esac
done

missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
# One copy of each name, in order.
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | awk '!seen[$0]++')

if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    echo "Installing: ${missing[*]}"
    sudo apt-get update -q
    sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
else
    echo "These packages are missing; install them (as root, or with sudo) and run make again:" >&2
    echo "    apt-get install ${missing[*]}" >&2
    exit 1
fi
