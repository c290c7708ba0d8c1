#!/usr/bin/env bash
# Makes the README's pictures from real runs: the viewer on a fresh sample
# board and the editor's menu, as the emulated terminal shows them.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vq_install_missing

cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target vqview vqconfig makeboard screenshot >/dev/null
top=$PWD
bin=$top/build/default
board=$(mktemp -d)
trap 'rm -rf "$board"' EXIT
"$bin/tools/makeboard" "$board" >/dev/null
mkdir -p docs
"$bin/tools/screenshot" docs/vqview.svg "$board/TG" "Log of callers" "" "$bin/view/vqview"
"$bin/tools/screenshot" docs/vqconfig.svg "$board/TG" "Command:" "" "$bin/config/vqconfig"
echo "Wrote docs/vqview.svg and docs/vqconfig.svg"
