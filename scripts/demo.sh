#!/usr/bin/env bash
# Builds the viewer, writes a fresh sample board and runs vqview on it, as a
# sysop would: from the board's folder inside an emulated drive C:, so its
# DOS paths ("C:\TG\", "C:\TG\DATA\") are found with no setting. Any key
# other than + - C U ends it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vq_install_missing

cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target vqview makeboard >/dev/null
top=$PWD
board=$top/build/demo-drive-c
rm -rf "$board"
"$top/build/default/tools/makeboard" "$board" >/dev/null
cd "$board/TG"
exec "$top/build/default/view/vqview" "$@"
