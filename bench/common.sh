# shellcheck shell=sh
# What the bench scripts share, sourced by each: a run timed by the shell's
# own clock, the min and median of a column of figures, peak memory, and the
# CPU time of the process whose id is in $pid (user plus system ticks and
# the scheduler's count). Plain sh, but for took, which needs bash.

# took COMMAND...: one run of the command, in microseconds, by bash's own
# clock: a clock program's start-up would weigh as much as the run itself.
took() {
    # shellcheck disable=SC3043
    local start end
    # shellcheck disable=SC3028,SC3060
    start=${EPOCHREALTIME/[.,]/}
    "$@" > /dev/null
    # shellcheck disable=SC3028,SC3060
    end=${EPOCHREALTIME/[.,]/}
    echo $((end - start))
}

# The min and the median of the numbers on standard input.
min_median() { sort -n | awk '{ v[NR] = $1 } END { print v[1], v[int((NR + 1) / 2)] }'; }

# peak_rss COMMAND...: the peak resident memory of one run, in KiB.
peak_rss() { /usr/bin/time -f %M "$@" 2>&1 > /dev/null | tail -1; }

# turns_with_cat COMMAND...: after one run to warm up, $runs runs of the
# command, each in turn with one of the script's cat_of (cat of the same
# files), so a busy moment of the machine costs both alike; sets run_min,
# run_med, cat_min and cat_med (microseconds) and peak (KiB, one more run).
# Uses $root for its figures.
# shellcheck disable=SC2034,SC2154 # the script's own, and read by it
turns_with_cat() {
    "$@" > /dev/null
    : > "$root/cat" && : > "$root/run"
    i=0
    while [ $i -lt "$runs" ]; do
        took cat_of >> "$root/cat"
        took "$@" >> "$root/run"
        i=$((i + 1))
    done
    read -r cat_min cat_med << FIGURES
$(min_median < "$root/cat")
FIGURES
    read -r run_min run_med << FIGURES
$(min_median < "$root/run")
FIGURES
    peak=$(peak_rss "$@")
}

# shellcheck disable=SC2034 # read by the scripts
hz=$(getconf CLK_TCK)
# $pid is the script's own.
# shellcheck disable=SC2154
# User plus system time of $pid, in clock ticks ($hz a second).
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
# The scheduler's own count for $pid, in nanoseconds, where the kernel keeps it.
runtime() { if [ -r "/proc/$pid/schedstat" ]; then awk '{ print $1 }' "/proc/$pid/schedstat"; else echo 0; fi; }
# The peak resident memory of $pid so far (VmHWM), in KiB.
peak_kib() { awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status"; }

# wait_for_text TEXT FILE: until FILE holds TEXT, at most a minute.
wait_for_text() {
    waited=0
    while ! grep -q "$1" "$2" 2> /dev/null && [ $waited -lt 600 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
}
