#!/usr/bin/env bash
# The viewer's refresh over a LASTON.DAT of ten million calls (1.45 GB, 50
# of today at the end, made by makeboard --calls) that only grows: rounds
# of cat reading the file from the page cache, one call appended, one
# refresh, all in one process (callerlog_bench grown), so cat and the
# refresh are timed in the same run. Prints figures; asserts nothing.
#
#   bash bench/callerlog_grown_bench.sh [build folder] [records] [rounds]
#                                      (default build/default, 10000000, 21)
set -eu
export LC_ALL=C
build=$(cd "${1:-build/default}" && pwd)
records=${2:-10000000}
rounds=${3:-21}
todays=50

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
# The board takes 145 bytes a call; leave as much again free.
need_kib=$((records * 145 * 2 / 1024))
free_kib=$(df -Pk "$root" | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt "$need_kib" ]; then
    echo "callerlog_grown_bench: $free_kib KiB free in $root, $need_kib KiB wanted" >&2
    exit 1
fi
"$build/tools/makeboard" --calls "$records" --today $todays "$root/C" > /dev/null
board=$root/C/TG
file=$board/DATA/LASTON.DAT
echo "LASTON.DAT: $(stat -c %s "$file") bytes, $records records, $todays of today"

# Both read from the page cache: warm it first.
cat "$file" > /dev/null
"$build/bench/callerlog_bench" grown "$board" "$rounds"
echo "target: grown_refresh_to_cat at most 0.05"
