#!/usr/bin/env bash
# vqreport over the worst day: a caller log of 65,535 calls, all of today
# (makeboard --calls 65535 --today 65535), in every format and every
# bulletin, each run taking turns with cat reading the same LASTON.DAT from
# the page cache, so a busy moment of the machine costs both alike. Prints
# the min and median of each against cat's, and the run's peak memory;
# asserts nothing. Runs are timed with bash's own clock, so no clock
# program's start-up is counted with them.
#
#   bash bench/worstday_bench.sh [build folder] [runs]   (default build/default, 21)
set -eu
export LC_ALL=C
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh"
build=$(cd "${1:-build/default}" && pwd)
runs=${2:-21}
vqreport=$build/report/vqreport
calls=65535

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
"$build/tools/makeboard" --calls $calls --today $calls "$root/C" > /dev/null
board=$root/C/TG
file=$board/DATA/LASTON.DAT
echo "LASTON.DAT: $(stat -c %s "$file") bytes, $calls calls, all of today"

cd "$board"
cat_of() { cat "$file"; }
cat_of > /dev/null
printf '%-28s %9s %9s %8s %8s %9s\n' case ms_min ms_median x_cat_min x_cat_med peak_kib
while read -r name args; do
    # shellcheck disable=SC2086
    turns_with_cat "$vqreport" $args
    awk -v n="$name" -v cm="$cat_min" -v cd="$cat_med" -v rm="$run_min" -v rd="$run_med" -v p="$peak" \
        'BEGIN { printf "%-28s %9.2f %9.2f %8.2f %8.2f %9d\n", n, rm / 1000, rd / 1000, rm / cm, rd / cd, p }'
done <<'CASES'
text                 --format text
json                 --format json
csv                  --format csv
html                 --format html
prometheus           --format prometheus
atom                 --format atom
ans-today            --format ans --bulletin today
ans-callers          --format ans --bulletin callers
ans-top              --format ans --bulletin top
ans-usage            --format ans --bulletin usage
ans-newposts         --format ans --bulletin newposts
ans-newfiles         --format ans --bulletin newfiles
msg-today            --format msg --bulletin today
msg-callers          --format msg --bulletin callers
msg-top              --format msg --bulletin top
msg-usage            --format msg --bulletin usage
msg-newposts         --format msg --bulletin newposts
msg-newfiles         --format msg --bulletin newfiles
CASES
echo "cat of LASTON.DAT: $(peak_rss cat "$file") KiB peak"
echo "goals: at most 2 x cat median and 16384 KiB peak (aim 1.5 x and 8192 KiB)"
