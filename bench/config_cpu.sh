#!/bin/sh
# What one vqreport --config costs, on sample boards that makeboard made:
#  - two boards with eight outputs each (html, prometheus, json, csv, the
#    four bulletins): the CPU time per call appended to one board, beside
#    one --watch writing one output (json) over the same board; its CPU
#    time over ten idle seconds; its peak memory (VmHWM);
#  - fifty boards with four outputs each (html, prometheus, json, csv):
#    the CPU time per call appended to one board, beside the same process
#    with that board alone; idle CPU; peak memory; and how often the
#    start-up opens each board's LASTON.DAT (strace).
# User plus system time from /proc/PID/stat and the scheduler's count.
# Prints figures; asserts nothing.
#
#   bench/config_cpu.sh [build folder] [calls]   (default build/default, 20)
set -eu
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh"
build=$(cd "${1:-build/default}" && pwd)
calls=${2:-20}
vqreport=$build/report/vqreport
makeboard=$build/tools/makeboard
idle=10

root=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$root"' EXIT

# board NAME: a sample board in $root/NAME (CONFIG.TG in $root/NAME/TG).
board() { "$makeboard" "$root/$1" > /dev/null; mkdir -p "$root/out/$1"; }

# outputs NAME eight|four: the board's [[board]] table and its outputs.
outputs() {
    printf '[[board]]\nid = "%s"\npath = "%s/%s/TG"\n' "$1" "$root" "$1"
    for format in html prometheus json csv; do
        printf '[[board.output]]\nformat = "%s"\nfile = "%s/out/%s/report.%s"\n' \
            "$format" "$root" "$1" "$format"
    done
    [ "$2" = eight ] || return 0
    for bulletin in today callers top usage; do
        printf '[[board.output]]\nformat = "ans"\nbulletin = "%s"\nfile = "%s/out/%s/%s.ANS"\n' \
            "$bulletin" "$root" "$1" "$bulletin"
    done
}

# start FILE COMMAND...: runs the command, settled once FILE is written
# and a second has passed.
start() {
    wanted=$1
    shift
    rm -f "$wanted"
    "$@" 2> "$root/err" &
    pid=$!
    i=0
    while [ ! -s "$wanted" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
    sleep 1.5
}
stop() {
    kill -TERM "$pid"
    wait "$pid" || true
    pid=""
}

# call NAME: one call appended to the board's LASTON.DAT, the newest
# record's bytes with the next caller number.
call() {
    file=$root/$1/TG/DATA/LASTON.DAT
    size=$(stat -c %s "$file")
    number=$(od -An -tu4 -j $((size - 145)) -N4 "$file" | tr -d ' ')
    number=$((number + 1))
    tail -c 141 "$file" > "$root/rest"
    {
        printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $((number & 255)) $((number >> 8 & 255)) \
            $((number >> 16 & 255)) $((number >> 24 & 255)))"
        cat "$root/rest"
    } >> "$file"
}

# per_call NAME BOARD: calls appended to BOARD one a pass; prints the CPU
# per call.
per_call() {
    before=$(ticks)
    before_ns=$(runtime)
    i=0
    while [ $i -lt "$calls" ]; do
        call "$2"
        sleep 1.3
        i=$((i + 1))
    done
    awk -v n="$1" -v c="$calls" -v t=$(($(ticks) - before)) -v hz="$hz" \
        -v ns=$(($(runtime) - before_ns)) 'BEGIN {
        printf "config_cpu_ms_per_call{%s} %.3f by ticks, %.3f by schedstat, over %d calls\n",
            n, t * 1000 / hz / c, ns / 1e6 / c, c }'
    echo "$1 $(($(runtime) - before_ns))" >> "$root/figures"
}

idle_cpu() {
    before=$(ticks)
    before_ns=$(runtime)
    sleep $idle
    awk -v n="$1" -v t=$(($(ticks) - before)) -v hz="$hz" -v s=$idle \
        -v ns=$(($(runtime) - before_ns)) 'BEGIN {
        printf "config_idle_cpu_seconds{%s} %.3f by ticks, %.6f by schedstat, per %d s (goal 0.000)\n",
            n, t / hz, ns / 1e9, s }'
}

peak() {
    echo "config_peak_mib{$1} $(awk -v k="$(peak_kib)" 'BEGIN { printf "%.1f", k / 1024 }') (goal at most $2)"
}

ratio() {
    awk -v a="$1" -v b="$2" -v g="$3" '
        $1 == a { x = $2 } $1 == b { y = $2 }
        END { printf "config_cpu_ratio{%s/%s} %.2f (goal at most %s)\n", a, b, x / y, g }' "$root/figures"
}

board alpha
board beta
{
    outputs alpha eight
    outputs beta eight
} > "$root/two.toml"

start "$root/out/alpha/report.json" "$vqreport" --board "$root/alpha/TG" --format json \
    --output "$root/out/alpha/report.json" --watch
per_call one_watch_one_output alpha
stop

start "$root/out/beta/usage.ANS" "$vqreport" --config "$root/two.toml"
per_call two_boards_eight_outputs alpha
idle_cpu two_boards_eight_outputs
peak two_boards_eight_outputs 16
stop
ratio two_boards_eight_outputs one_watch_one_output 1.5

n=1
: > "$root/fifty.toml"
while [ $n -le 50 ]; do
    board "b$n"
    outputs "b$n" four >> "$root/fifty.toml"
    n=$((n + 1))
done
outputs b1 four > "$root/alone.toml"

start "$root/out/b1/report.csv" "$vqreport" --config "$root/alone.toml"
per_call board_alone b1
stop

start "$root/out/b50/report.csv" "$vqreport" --config "$root/fifty.toml"
per_call fifty_boards b1
idle_cpu fifty_boards
peak fifty_boards 64
stop
ratio fifty_boards board_alone 1.5

if command -v strace > /dev/null; then
    rm -f "$root"/out/b*/report.*
    strace -f -qq -e trace=openat -o "$root/opens" "$vqreport" --config "$root/fifty.toml" \
        2> /dev/null &
    pid=$!
    i=0
    while [ ! -s "$root/out/b50/report.csv" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
    sleep 1
    kill -TERM "$(pgrep -P "$pid")"
    wait "$pid" 2> /dev/null || true
    pid=""
    awk '/LASTON\.DAT/ && !/ENOENT/ { n++ } END {
        printf "config_startup_laston_opens_per_board %.1f over 50 boards (goal 1)\n", n / 50 }' \
        "$root/opens"
fi
