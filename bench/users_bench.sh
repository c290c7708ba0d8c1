#!/usr/bin/env bash
# The users' figures (count, new users, four top-ten lists) over a USERS.DAT
# of 65,535 users (45 MB), whole runs against cat reading the same file from
# the page cache, both timed alike from start to exit; and the run's peak
# memory. Prints figures; asserts nothing.
#
#   bench/users_bench.sh [build folder]   (default build/default)
set -eu
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh"
build=${1:-build/default}
bench=$build/bench/users_bench
users=65535
repeats=31

root=$("$bench" make $users)
trap 'rm -rf "$root"' EXIT
file=$root/DATA/USERS.DAT
echo "USERS.DAT: $(stat -c %s "$file") bytes, $users users"

# Both read from the page cache: warm it first. The two take turns, so a
# busy moment of the machine costs both alike; the fastest of each counts.
cat "$file" > /dev/null
"$bench" scan "$root"
cat_us=""
scan_us=""
i=0
while [ $i -lt $repeats ]; do
    t=$(took cat "$file")
    if [ -z "$cat_us" ] || [ $t -lt $cat_us ]; then cat_us=$t; fi
    t=$(took "$bench" scan "$root")
    if [ -z "$scan_us" ] || [ $t -lt $scan_us ]; then scan_us=$t; fi
    i=$((i + 1))
done
echo "cat_ms_min $(awk "BEGIN { printf \"%.2f\", $cat_us / 1000 }")"
echo "scan_ms_min $(awk "BEGIN { printf \"%.2f\", $scan_us / 1000 }")"
echo "scan_to_cat $(awk "BEGIN { printf \"%.2f\", $scan_us / $cat_us }") (target at most 1.25)"

rss=$(peak_rss "$bench" scan "$root")
echo "peak_rss_kib $rss (target at most 16384)"
