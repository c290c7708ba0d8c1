#!/usr/bin/env bash
# CI's reliability checks, run after the README's test command: the whole
# test suite once more under the sanitizers (address and undefined, no
# recovery), every fuzzer for a short bounded time on a copy of its seed
# corpus, and the one-minute soak of the viewer over a board being written.
# Usage: scripts/reliability.sh [SECONDS_PER_FUZZER] [SOAK_SECONDS]  (25 and 60)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vq_install_missing clang libclang-rt-14-dev

fuzzSeconds=${1:-25}
soakSeconds=${2:-60}
jobs=$(nproc)
failed=0

started=$SECONDS
cmake --preset sanitize
cmake --build --preset sanitize -j"$jobs"
ctest --preset sanitize -j"$jobs"
echo "reliability: sanitizer build and tests took $((SECONDS - started)) s"

started=$SECONDS
cmake --preset fuzz
cmake --build --preset fuzz -j"$jobs"
# libFuzzer adds what it finds to the first folder: a copy, so the
# repository's seeds stay as they are. Findings land in build/fuzz/.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Each target and the longest input worth trying, from the one list the
# build reads too. Read on descriptor 3: a fuzzer may read standard input.
while read -r target maxLength _ <&3; do
    [[ -z "$target" || "$target" == \#* ]] && continue
    mkdir -p "$work/$target"
    cp fuzz/corpus/"$target"/* "$work/$target/"
    log="$work/$target.log"
    if build/fuzz/fuzz/fuzz_"$target" "$work/$target" -max_len="$maxLength" \
            -max_total_time="$fuzzSeconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
            -artifact_prefix="$PWD/build/fuzz/finding-$target-" > "$log" 2>&1; then
        echo "reliability: fuzz_$target $(grep -m1 'stat::number_of_executed_units' "$log" |
            awk '{print $2}') executions in ${fuzzSeconds} s, no finding"
    else
        echo "reliability: fuzz_$target FOUND A FAULT; the input is in build/fuzz/finding-$target-*"
        tail -n 40 "$log"
        failed=1
    fi
done 3< fuzz/targets.txt
echo "reliability: fuzzing took $((SECONDS - started)) s"

tools/soak.sh "$soakSeconds" || failed=1
exit "$failed"
