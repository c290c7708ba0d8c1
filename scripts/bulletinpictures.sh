#!/usr/bin/env bash
# Makes the README's pictures of four bulletins: vqreport --format ans on a
# fresh sample board, rendered by ansilove as a caller's ANSI terminal would
# show them (80 columns, as many rows as the bulletin).
#
#   scripts/bulletinpictures.sh [build folder]   (default: the default preset's)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vq_install_missing

top=$PWD
if [ $# -ge 1 ]; then
    bin=$(cd "$1" && pwd)
    cmake --build "$bin" -j"$(nproc)" --target vqreport makeboard >/dev/null
else
    cmake --preset default >/dev/null
    cmake --build --preset default -j"$(nproc)" --target vqreport makeboard >/dev/null
    bin=$top/build/default
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$bin/tools/makeboard" "$scratch/C" >/dev/null
mkdir -p docs
for bulletin in today usage newposts newfiles; do
    (cd "$scratch/C/TG" && "$bin/report/vqreport" --format ans --bulletin "$bulletin" \
        --output "$scratch/$bulletin.ans")
    ansilove -q -o "$top/docs/bulletin-$bulletin.png" "$scratch/$bulletin.ans" >/dev/null
done
echo "Wrote docs/bulletin-{today,usage,newposts,newfiles}.png"
