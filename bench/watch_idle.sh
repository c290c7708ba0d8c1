#!/bin/sh
# The CPU time vqreport --watch takes while the board is idle: user plus
# system time from /proc/PID/stat over ten seconds after its first write,
# on the sample board, with inotify alone and with the board's folders
# polled every 2 s (as on a network file system) and every second.
# Prints the figures; asserts nothing.
#
#   bench/watch_idle.sh [build folder]   (default build/default)
set -eu
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh"
build=$(cd "${1:-build/default}" && pwd)
vqreport=$build/report/vqreport
makeboard=$build/tools/makeboard
seconds=10

root=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$root"' EXIT
"$makeboard" "$root/C" > /dev/null
mkdir "$root/out"
cd "$root/C/TG"

# measure NAME [vqreport option]...
measure() {
    name=$1
    shift
    rm -f "$root/out/telegard.prom"
    "$vqreport" --format prometheus --output "$root/out/telegard.prom" --watch "$@" 2> /dev/null &
    pid=$!
    # Settled once the first write is there.
    i=0
    while [ ! -s "$root/out/telegard.prom" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
    sleep 1
    before=$(ticks)
    before_ns=$(runtime)
    sleep $seconds
    after=$(ticks)
    after_ns=$(runtime)
    kill -TERM "$pid"
    wait "$pid" || true
    pid=""
    awk -v n="$name" -v t=$((after - before)) -v hz="$hz" -v s=$seconds 'BEGIN {
        printf "watch_idle_cpu_seconds{%s} %.3f per %d s (clock tick %.3f s; target at most 0.05)\n", n, t / hz, s, 1 / hz }'
    awk -v n="$name" -v ns=$((after_ns - before_ns)) -v s=$seconds 'BEGIN {
        printf "watch_idle_run_seconds{%s} %.6f per %d s (schedstat)\n", n, ns / 1e9, s }'
}

measure inotify
measure poll_2s --poll 2
measure poll_1s --poll 1
