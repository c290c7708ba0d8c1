#!/usr/bin/env bash
# One refresh of the viewer over a LASTON.DAT of a million calls (145 MB,
# today's callers at the end, made by makeboard --calls) against cat reading
# the same file from the page cache, and the refresh's peak memory. Prints
# figures; asserts nothing.
#
#   bench/callerlog_bench.sh [build folder]   (default build/default)
set -eu
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh"
build=${1:-build/default}
bench=$build/bench/callerlog_bench
records=1000000
todays=50
repeats=7

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
"$build/tools/makeboard" --calls $records --today $todays "$root/C" > /dev/null
board=$root/C/TG
file=$board/DATA/LASTON.DAT
echo "LASTON.DAT: $(stat -c %s "$file") bytes, $records records, $todays of today"

# Both read from the page cache: warm it first.
cat "$file" > /dev/null
best=""
i=0
while [ $i -lt $repeats ]; do
    t=$(took cat "$file")
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
    i=$((i + 1))
done
cat_ms=$(awk "BEGIN { printf \"%.2f\", $best / 1000 }")
echo "cat_ms_min $cat_ms"

"$bench" refresh "$board" $repeats | tee "$root/refresh.txt"
refresh_ms=$(awk '/^refresh_ms_min/ { print $2 }' "$root/refresh.txt")
echo "refresh_to_cat $(awk "BEGIN { printf \"%.2f\", $refresh_ms / $cat_ms }") (target at most 1.25)"

# Peak resident memory of a process that does one refresh and nothing else.
rss=$(peak_rss "$bench" refresh "$board" 1)
echo "peak_rss_one_refresh_kib $rss (target under 16384)"
