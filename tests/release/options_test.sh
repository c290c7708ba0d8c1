#!/usr/bin/env bash
# vqreport's options as its own --help lists them: each once, each in its
# usage line and known to its parser, each in the manual page's OPTIONS
# (same group, same value) and in the README's synopsis, and nothing there
# that --help does not list.
set -euo pipefail
vqreport=$(realpath "$1")
source=$2

failed=0
fail() {
    echo "$*"
    failed=1
}

help=$("$vqreport" --help)

# "GROUP|--name|VALUE" for each option line of --help, up to its exit codes.
listed=$(awk '
    /^Exit codes:$/ { exit }
    /^[A-Z][^:]*:$/ { group = substr($0, 1, length($0) - 1) }
    /^  --[a-z]/ { print group "|" $1 "|" ($2 ~ /^[A-Z]+$/ ? $2 : "") }
' <<<"$help")
names=$(cut -d'|' -f2 <<<"$listed" | sort)
grep -qx -- "--help" <<<"$names" || { echo "no option lines found in --help"; exit 1; }

for name in $(uniq -d <<<"$names"); do
    fail "--help lists $name more than once"
done

# The usage line: from "Usage:" to the first line that is not indented.
usage=$(awk 'NR == 1 || /^ / { print; next } { exit }' <<<"$help")
in_usage=$(grep -oE -- '--[a-z][a-z-]*' <<<"$usage" | sort -u)
for name in $(comm -23 <(sort -u <<<"$names") <(echo "$in_usage")); do
    fail "the usage line does not name $name"
done
for name in $(comm -13 <(sort -u <<<"$names") <(echo "$in_usage")); do
    fail "the usage line names $name, which --help does not list"
done

# The parser knows each: with a value where it takes one, the option is
# taken (or refused for its value) and the next one is the unknown one.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
while IFS='|' read -r _ name value; do
    arguments=("$name")
    [ -n "$value" ] && arguments+=(x)
    status=0
    (cd "$work" && timeout 10 "$vqreport" "${arguments[@]}" --no-such-option) \
        >/dev/null 2>"$work/err" || status=$?
    if grep -q -- "unknown option: $name\$" "$work/err" || [ "$status" -ge 124 ]; then
        fail "vqreport does not take $name (exit $status): $(head -1 "$work/err")"
    fi
done <<<"$listed"

# The manual page's OPTIONS: "GROUP|--name|VALUE" for each item, the group
# its subsection (before the first, the section's own).
page=$(awk '
    /^\.SH / { inside = ($0 == ".SH OPTIONS"); group = "Options"; next }
    !inside { next }
    /^\.SS / { group = substr($0, 5); gsub(/"/, "", group); next }
    /^\.TP/ { item = 1; next }
    item && /^\.BI? / {
        line = $0
        gsub(/\\-/, "-", line)
        split(line, word, " ")
        value = substr(line, index(line, word[2]) + length(word[2]))
        gsub(/[" ]/, "", value)
        print group "|" word[2] "|" value
    }
    { item = 0 }
' "$source/man/vqreport.1")
while IFS='|' read -r group name value; do
    if ! grep -q -- "|$name|" <<<"$page"; then
        fail "man/vqreport.1 has no item for $name in OPTIONS"
    elif ! grep -qxF -- "$group|$name|$value" <<<"$page"; then
        fail "man/vqreport.1 has $name as $(grep -- "|$name|" <<<"$page"), --help as $group|$name|$value"
    fi
done <<<"$listed"
for name in $(cut -d'|' -f2 <<<"$page" | sort -u | comm -13 <(sort -u <<<"$names") -); do
    fail "man/vqreport.1 has an item for $name, which --help does not list"
done

# The README's synopsis of vqreport: the indented lines that open its section.
synopsis=$(awk '
    /^## / { inside = ($0 == "## vqreport"); next }
    inside && /^    vqreport/ { started = 1 }
    started && /^$/ { exit }
    started { print }
' "$source/README.md")
[ -n "$synopsis" ] || fail "README.md has no synopsis in its section vqreport"
in_readme=$(grep -oE -- '--[a-z][a-z-]*' <<<"$synopsis" | sort -u)
for name in $(comm -23 <(sort -u <<<"$names") <(echo "$in_readme")); do
    fail "the README's synopsis of vqreport does not name $name"
done
for name in $(comm -13 <(sort -u <<<"$names") <(echo "$in_readme")); do
    fail "the README's synopsis of vqreport names $name, which --help does not list"
done

[ "$failed" -eq 0 ] || exit 1
echo "every option of vqreport --help is listed once, taken, in its manual page and README"
