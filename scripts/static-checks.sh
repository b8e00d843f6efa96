#!/usr/bin/env bash
# clang-tidy (.clang-tidy) and cppcheck over our own code, through the host build's compile
# commands; either finding anything fails. Run by make check, which .ci/run calls after make test.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${HOST_BUILD:?the folder of the host build (make check gives it)}
[ -f "$build/compile_commands.json" ] || { echo "static checks: build the host build first (make host)" >&2; exit 1; }
jobs=$(nproc)
# Our own files and headers, named from the project's root whatever the checkout is called.
root=$(pwd | sed 's/[]\\^$.*+?(){}|[]/\\&/g')
# Every folder that holds a C++ file of the project's, as git knows them.
folders=$(git ls-files '*.cpp' '*.h' | sed -n 's|/.*||p' | sort -u | paste -sd '|')
ours="^$root/(main\.cpp|($folders)/)"
headers="^$root/(main\.h|($folders)/)"

echo "clang-tidy: $(grep -c '"file"' "$build/compile_commands.json") files"
if ! run-clang-tidy-14 -p "$build" -j "$jobs" -quiet -header-filter="$headers" "$ours" > "$build/clang-tidy.log" 2>&1; then
    grep -E "(warning|error):" "$build/clang-tidy.log" | sort -u | head -n 50
    echo "clang-tidy found problems ($build/clang-tidy.log)" >&2
    exit 1
fi

echo "cppcheck"
cppcheck --project="$build/compile_commands.json" --library=googletest \
    --enable=warning,performance,portability --inline-suppr --error-exitcode=1 -q -j "$jobs" \
    --suppress=missingIncludeSystem -i build
echo "static checks: clean"
