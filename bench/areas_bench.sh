#!/usr/bin/env bash
# vqreport over a board of many large areas: 100 message areas of 10,000
# messages each, JAM and Squish in turn, and 50 file areas of 5,000 files
# (makeboard --message-areas 100 --messages 10000 --file-areas 50 --files
# 5000). Each format and the two area bulletins take turns with cat reading
# every header, index and listing file (.JHR, .JDX, .SQD, .SQI, .FB, .FBE)
# from the page cache, so a busy moment of the machine costs both alike:
# the min and median of each against cat's, and the run's peak memory.
# Then the watch: a pass after one new post, one new upload and nothing
# new, in CPU time (areas_bench watch), and the live vqreport --follow's
# CPU time for each post appended to a base where it lies. Prints figures;
# asserts nothing. Runs are timed with bash's own clock.
#
#   bash bench/areas_bench.sh [build folder] [runs]   (default build/default, 21)
set -eu
export LC_ALL=C
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh"
build=$(cd "${1:-build/default}" && pwd)
runs=${2:-21}
vqreport=$build/report/vqreport

root=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2> /dev/null; rm -rf "$root"' EXIT
"$build/tools/makeboard" --message-areas 100 --messages 10000 --file-areas 50 --files 5000 \
    "$root/C" > /dev/null
board=$root/C/TG
cd "$board"
files=(MSGS/*.JHR MSGS/*.JDX MSGS/*.SQD MSGS/*.SQI FILES/*.FB FILES/*.FBE)
echo "areas' files: ${#files[@]}, $(cat "${files[@]}" | wc -c) bytes" \
    "(.SQD $(cat MSGS/*.SQD | wc -c), .JHR $(cat MSGS/*.JHR | wc -c), .FB $(cat FILES/*.FB | wc -c))"

cat_of() { cat "${files[@]}"; }
cat_of > /dev/null
printf '%-22s %9s %9s %9s %9s %8s %8s %9s\n' case ms_min ms_median cat_min cat_med \
    x_cat_min x_cat_med peak_kib
while read -r name args; do
    # shellcheck disable=SC2086
    turns_with_cat "$vqreport" $args
    awk -v n="$name" -v cm="$cat_min" -v cd="$cat_med" -v rm="$run_min" -v rd="$run_med" -v p="$peak" \
        'BEGIN { printf "%-22s %9.2f %9.2f %9.2f %9.2f %8.3f %8.3f %9d\n", n, rm / 1000, rd / 1000,
                 cm / 1000, cd / 1000, rm / cm, rd / cd, p }'
done << 'CASES'
text                 --format text
json                 --format json
html                 --format html
prometheus           --format prometheus
atom                 --format atom
ans-newposts         --format ans --bulletin newposts
msg-newfiles         --format msg --bulletin newfiles
CASES
echo "cat of the areas' files: $(peak_rss cat "${files[@]}") KiB peak"
echo "goals: at most 0.1 x cat and 16384 KiB peak"

# The watch's pass, in process (the files older than the file system's
# time can tell apart first, as on a board that has run a while).
sleep 2.5
"$build/bench/areas_bench" watch "$board" "$runs"
echo "goal: a pass after one new post at most 5 ms CPU"

# The live --follow: CPU time of the process over posts appended one at a
# time, a pass and a line each.
"$vqreport" --follow > "$root/lines" 2> "$root/err" &
pid=$!
wait_for_text watching "$root/err"
sleep 2.5
lines0=$(wc -l < "$root/lines")
before=$(ticks)
before_ns=$(runtime)
posts=20
for ((i = 0; i < posts; i++)); do
    "$build/bench/areas_bench" post "$board" $((i * 5 + 1))
    sleep 1.5
done
awk -v t=$(($(ticks) - before)) -v hz="$hz" -v ns=$(($(runtime) - before_ns)) -v c=$posts 'BEGIN {
    printf "follow_cpu_ms_per_post %.3f by ticks, %.3f by schedstat, over %d posts (goal at most 5)\n",
        t * 1000 / hz / c, ns / 1e6 / c, c }'
echo "post lines: $(($(wc -l < "$root/lines") - lines0)) for $posts posts;" \
    "peak $(peak_kib) KiB"
kill -TERM "$pid"
wait "$pid" || true
pid=""
