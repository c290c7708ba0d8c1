#!/usr/bin/env bash
# The checked-in style holds: every tracked C++ source is as clang-format
# (with the repository's .clang-format) would write it.
set -euo pipefail
cd "$1"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t sources < <(git ls-files '*.cpp' '*.h')
else
    mapfile -t sources < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
((${#sources[@]})) || { echo "no sources found"; exit 1; }
clang-format --dry-run -Werror "${sources[@]}"
echo "${#sources[@]} sources formatted"
