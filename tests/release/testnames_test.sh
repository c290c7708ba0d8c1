#!/usr/bin/env bash
# Every test as CTest lists it has a name a reader can use: a case's printed
# value never shows as the raw bytes of a record ("32-byte object <...>").
set -euo pipefail
build=$1
ctest=$2
names=$("$ctest" --test-dir "$build" -N)
if grep -- "-byte object <" <<<"$names"; then
    echo "test names above show raw bytes: give the case a name or a PrintTo"
    exit 1
fi
grep -q "Total Tests: [1-9]" <<<"$names" || { echo "no tests listed"; exit 1; }
echo "test names ok"
