#!/usr/bin/env bash
# Makes the README's pictures of the web page: vqreport --format html on a
# fresh sample board, as headless Chromium draws it at a phone-to-laptop
# width; the second of its users, events and heat map, from a copy of the
# page whose first sections a style of the picture's own leaves out.
#
#   scripts/pagepicture.sh [build folder]   (default: the default preset's)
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
(cd "$scratch/C/TG" && "$bin/report/vqreport" --format html --output "$scratch/index.html")
sandbox=()
[ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)
mkdir -p docs
sed 's|</head>|<style>#day,#online,#history,#callers{display:none}</style></head>|' \
    "$scratch/index.html" > "$scratch/users.html"
picture() {
    chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
        --disable-component-update --disable-sync --user-data-dir="$scratch/profile" "${sandbox[@]}" \
        --hide-scrollbars --window-size="$2" --screenshot="$top/docs/$1" "file://$scratch/$3" \
        2>/dev/null
}
picture vqreport-html.png 820,1500 index.html
picture vqreport-html-users.png 820,1700 users.html
echo "Wrote docs/vqreport-html.png and docs/vqreport-html-users.png"
