#!/usr/bin/env bash
# The viewer's soak: builds the soak program (tools/soak.cpp) if needed and
# runs it for SECONDS, 600 when not given; a sysop may give hours. It prints
# what it saw and exits 1 when the viewer exited or its memory or open
# descriptors grew. Not a test.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
[ -f build/default/build.ninja ] || cmake --preset default
cmake --build --preset default --target soak -j"$(nproc)" > /dev/null
exec build/default/tools/soak "$seconds"
