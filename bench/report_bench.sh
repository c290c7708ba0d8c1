#!/bin/sh
# One vqreport run (each format) over a board whose LASTON.DAT holds a
# million calls (145 MB, today's at the end), against cat reading the same
# file from the page cache, and the report's peak memory; the report and
# cat are whole processes timed the same way. Beside them the viewer's
# refresh over the same board (callerlog_bench). Prints figures; asserts
# nothing.
#
#   bench/report_bench.sh [build folder] [records]   (default build/default, 1000000)
set -eu
build=${1:-build/default}
records=${2:-1000000}
maker=$build/bench/callerlog_bench
report=$build/report/vqreport
todays=50
repeats=9

root=$("$maker" make "$records" $todays)
trap 'rm -rf "$root"' EXIT
file=$root/DATA/LASTON.DAT
echo "LASTON.DAT: $(stat -c %s "$file") bytes, $records records, $todays of today"

# The fastest of the runs, in milliseconds, of the command given.
best_ms() {
    best=""
    i=0
    while [ $i -lt $repeats ]; do
        start=$(date +%s%N)
        "$@" > /dev/null
        end=$(date +%s%N)
        took=$(( (end - start) / 1000 ))
        if [ -z "$best" ] || [ $took -lt $best ]; then best=$took; fi
        i=$((i + 1))
    done
    awk "BEGIN { printf \"%.2f\", $best / 1000 }"
}

cat "$file" > /dev/null
cat_ms=$(best_ms cat "$file")
echo "cat_ms_min $cat_ms"
for format in text json csv; do
    ms=$(cd "$root" && best_ms "$OLDPWD/$report" --format $format)
    echo "report_${format}_ms_min $ms  report_to_cat $(awk "BEGIN { printf \"%.2f\", $ms / $cat_ms }") (target at most 1.25)"
done
# The viewer's refresh over the same board, timed inside its process.
refresh_ms=$("$maker" refresh "$root" $repeats | awk '/^refresh_ms_min/ { print $2 }')
echo "viewer_refresh_ms_min $refresh_ms  refresh_to_cat $(awk "BEGIN { printf \"%.2f\", $refresh_ms / $cat_ms }") (target at most 1.25)"

calls=$(cd "$root" && "$OLDPWD/$report" --format json | grep -c '"caller":' || true)
echo "callers_listed $calls"

rss=$(cd "$root" && /usr/bin/time -f %M "$OLDPWD/$report" --format json 2>&1 >/dev/null | tail -1)
cat_rss=$(/usr/bin/time -f %M cat "$file" 2>&1 >/dev/null | tail -1)
echo "peak_rss_report_kib $rss (target at most 16384), cat $cat_rss"
