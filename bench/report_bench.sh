#!/usr/bin/env bash
# vqreport over a board whose LASTON.DAT holds ten million calls (1.45 GB,
# 50 of today at the end, made by makeboard --calls), set in one run beside
# cat reading the same file from the page cache:
#   (a) one report of each format, whole processes timed alike;
#   (b) the CPU time (user and system, from /proc/PID/schedstat) and the
#       bytes read (/proc/PID/io rchar) of one --watch rewrite after one
#       call is appended;
#   (c) the peak memory of the reports and of the watch.
# Beside them the viewer's refresh over the same board (callerlog_bench).
# Prints figures; asserts nothing. Processes are timed with bash's own
# clock, so no clock program's start-up is counted with them.
#
#   bash bench/report_bench.sh [build folder] [records]   (default build/default, 10000000)
set -eu
export LC_ALL=C
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh"
build=$(cd "${1:-build/default}" && pwd)
records=${2:-10000000}
vqreport=$build/report/vqreport
todays=50
repeats=9
appends=5

root=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$root"' EXIT
"$build/tools/makeboard" --calls "$records" --today $todays "$root/C" > /dev/null
board=$root/C/TG
file=$board/DATA/LASTON.DAT
echo "LASTON.DAT: $(stat -c %s "$file") bytes, $records records, $todays of today"

# The fastest of the runs, in milliseconds, of the command given.
best_ms() {
    best=""
    for ((i = 0; i < repeats; i++)); do
        t=$(took "$@")
        if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
    done
    awk "BEGIN { printf \"%.2f\", $best / 1000 }"
}
ratio() { awk "BEGIN { printf \"%.3f\", $1 / $2 }"; }

cd "$board"
cat "$file" > /dev/null
cat_ms=$(best_ms cat "$file")
echo "cat_ms_min $cat_ms"

# (a) and the reports' part of (c).
peak_rss=0
for format in text json csv html prometheus; do
    ms=$(best_ms "$vqreport" --format $format)
    echo "report_${format}_ms_min $ms  report_to_cat $(ratio "$ms" "$cat_ms") (target at most 0.05)"
    rss=$(peak_rss "$vqreport" --format $format)
    if [ "$rss" -gt "$peak_rss" ]; then peak_rss=$rss; fi
done
calls=$("$vqreport" --format json | grep -c '"caller":' || true)
echo "callers_listed $calls"
cat_rss=$(peak_rss cat "$file")
echo "peak_rss_report_kib $peak_rss (largest of the formats; target at most 16384), cat $cat_rss"

# The viewer's refresh over the same board, timed inside its process.
refresh_ms=$("$build/bench/callerlog_bench" refresh "$board" $repeats | awk '/^refresh_ms_min/ { print $2 }')
echo "viewer_refresh_ms_min $refresh_ms  refresh_to_cat $(ratio "$refresh_ms" "$cat_ms") (target at most 1.25)"

# (b): the watch settled on its first write, then one call appended at a
# time (a copy of the newest record, so it lies in today's window), each
# measured from before the append to after the rewrite it brings.
mkdir "$root/out"
output=$root/out/report.json
"$vqreport" --format json --output "$output" --watch 2> "$root/watch.err" &
pid=$!
i=0
while [ ! -s "$output" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
sleep 1
tail -c 145 "$file" > "$root/call"
read_bytes() { awk '/^rchar:/ { print $2 }' "/proc/$pid/io"; }
n=0
: > "$root/rewrites"
while [ $n -lt $appends ]; do
    inode=$(stat -c %i "$output")
    cpu_before=$(runtime)
    read_before=$(read_bytes)
    cat "$root/call" >> "$file"
    i=0
    while [ "$(stat -c %i "$output")" = "$inode" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
    # The rename is the rewrite's last step but one (the folder's flush).
    sleep 0.3
    cpu_after=$(runtime)
    read_after=$(read_bytes)
    echo "$(( cpu_after - cpu_before )) $(( read_after - read_before ))" >> "$root/rewrites"
    n=$((n + 1))
done
watch_rss=$(peak_kib)
listed=$(grep -c '"caller":' "$output" || true)
kill -TERM "$pid"
wait "$pid" || true
pid=""
sort -n "$root/rewrites" | awk -v n=$appends '
    { cpu[NR] = $1; bytes[NR] = $2 }
    END {
        printf "watch_rewrite_cpu_ms_min %.3f  median %.3f  max %.3f (over %d appends; target at most 5)\n",
            cpu[1] / 1e6, cpu[int((n + 1) / 2)] / 1e6, cpu[n] / 1e6, n
        printf "watch_rewrite_read_bytes %d (last of the appends)\n", bytes[n]
    }'
echo "peak_rss_watch_kib $watch_rss (target at most 16384); callers in its last report $listed"
