#!/bin/sh
# The CPU time vqreport --follow takes per appended call over a LASTON.DAT
# of ten million calls (1.45 GB, made by makeboard --calls), against the
# 1 ms goal, and beside cat reading the same file once: calls appended one
# at a time (one pass and one call line each) and a burst in one write.
# User plus system time from /proc/PID/stat and the scheduler's count.
# Prints figures; asserts nothing.
#
#   bench/follow_cpu.sh [build folder] [calls]   (default build/default, 10000000)
set -eu
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh"
build=$(cd "${1:-build/default}" && pwd)
records=${2:-10000000}
spaced=20
burst=1000

root=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$root"' EXIT
"$build/tools/makeboard" --calls "$records" "$root/C" > /dev/null
cd "$root/C/TG"
file=DATA/LASTON.DAT
size=$(stat -c %s "$file")
echo "LASTON.DAT: $size bytes, $records records"

start=$(date +%s%N)
cat "$file" > /dev/null
end=$(date +%s%N)
echo "cat_seconds $(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }') (one read of the whole file)"

# A record to append: the newest one's bytes after its caller number.
tail -c 141 "$file" > "$root/rest"
number=$(od -An -tu4 -j $((size - 145)) -N4 "$file" | tr -d ' ')
le32() {
    printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)) \
        $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"
}
# call: the next call, its number and then the rest, appended.
call() {
    number=$((number + 1))
    le32 $number
    cat "$root/rest"
}

"$build/report/vqreport" --follow > "$root/lines" 2> "$root/err" &
pid=$!
wait_for_text watching "$root/err"
sleep 1

# report NAME CALLS TICKS NANOSECONDS
report() {
    awk -v n="$1" -v c="$2" -v t="$3" -v hz="$hz" -v ns="$4" 'BEGIN {
        printf "follow_cpu_ms_per_call{%s} %.3f by ticks, %.3f by schedstat, over %d calls (goal at most 1)\n",
            n, t * 1000 / hz / c, ns / 1e6 / c, c }'
}

lines0=$(wc -l < "$root/lines")
before=$(ticks)
before_ns=$(runtime)
i=0
while [ $i -lt $spaced ]; do
    call >> "$file"
    sleep 1.3
    i=$((i + 1))
done
report one_a_pass $spaced $(($(ticks) - before)) $(($(runtime) - before_ns))

before=$(ticks)
before_ns=$(runtime)
i=0
{ while [ $i -lt $burst ]; do call; i=$((i + 1)); done; } > "$root/burst"
cat "$root/burst" >> "$file"
sleep 2
report burst $burst $(($(ticks) - before)) $(($(runtime) - before_ns))
echo "lines: $(($(wc -l < "$root/lines") - lines0)) for $((spaced + burst)) calls"
kill -TERM "$pid"
wait "$pid" || true
pid=""
