#!/usr/bin/env bash
# Builds the viewer, writes a fresh sample board and runs vqview on it, as a
# sysop would: from the board's folder inside an emulated drive C:, so its
# DOS paths ("C:\TG\", "C:\TG\DATA\") are found with no setting. It installs
# only what the build needs, and builds without the tests in build/demo.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vq_install_packages "${vq_build_packages[@]}"

top=$PWD
bin=$top/build/demo
echo "Building vqview and the sample board's maker in $bin ..."
cmake --preset default -B "$bin" -DVQ_BUILD_TESTS=OFF >/dev/null
cmake --build "$bin" -j"$(nproc)" --target vqview makeboard >/dev/null
board=$top/build/demo-drive-c
rm -rf "$board"
"$bin/tools/makeboard" "$board" >/dev/null
echo "Sample board: $board/TG"
echo "Keys: + and - next and previous node, C reload the settings, U update now,"
echo "      any other key ends the viewer."
cd "$board/TG"
exec "$bin/view/vqview" "$@"
