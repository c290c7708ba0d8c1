#!/bin/sh
# The CPU time vqreport --watch takes while the board is idle: user plus
# system time from /proc/PID/stat over ten seconds after its first write,
# on the sample board. Prints the figure; asserts nothing.
#
#   bench/watch_idle.sh [build folder]   (default build/default)
set -eu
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
"$vqreport" --format prometheus --output "$root/out/telegard.prom" --watch &
pid=$!
# Settled once the first write is there.
i=0
while [ ! -s "$root/out/telegard.prom" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
sleep 1

ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
# The scheduler's own count, in nanoseconds, where the kernel keeps it.
runtime() { if [ -r "/proc/$pid/schedstat" ]; then awk '{ print $1 }' "/proc/$pid/schedstat"; else echo 0; fi; }
hz=$(getconf CLK_TCK)
before=$(ticks)
before_ns=$(runtime)
sleep $seconds
after=$(ticks)
after_ns=$(runtime)
kill -TERM "$pid"
wait "$pid" || true
pid=""
awk -v t=$((after - before)) -v hz="$hz" -v s=$seconds 'BEGIN {
    printf "watch_idle_cpu_seconds %.3f per %d s (clock tick %.3f s; target at most 0.05)\n", t / hz, s, 1 / hz }'
awk -v ns=$((after_ns - before_ns)) -v s=$seconds 'BEGIN {
    printf "watch_idle_run_seconds %.6f per %d s (schedstat)\n", ns / 1e9, s }'
