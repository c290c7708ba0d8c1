#!/usr/bin/env bash
# Compares, byte for byte, every output of two vqreport binaries over the same
# sample boards, to show that a change to the source changes no output.
set -euo pipefail

if [ $# -ne 3 ]; then
    echo "usage: $0 OLD_VQREPORT NEW_VQREPORT MAKEBOARD" >&2
    exit 2
fi
old=$1 new=$2 makeboard=$3

if ! command -v faketime >/dev/null; then
    apt-get update
    apt-get install -y faketime
fi

# One frozen instant, one zone and one locale for the boards and every run.
export TZ=Europe/Berlin LC_ALL=C.UTF-8
unset NO_COLOR
now=$(date '+%Y-%m-%d %H:%M:%S')
frozen() { faketime -f "$now" "$@"; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The options used here must all be known to the old binary.
"$old" --help >"$tmp/help"
for option in --board --format --bulletin --public --days --top --exclude \
              --color --refresh --board-id; do
    if ! grep -q -- "$option" "$tmp/help"; then
        echo "$old --help does not name $option" >&2
        exit 2
    fi
done

# The boards: the default sample, 65535 calls all of today, hostile handles,
# and an empty caller log.
frozen "$makeboard" "$tmp/default" >/dev/null
frozen "$makeboard" --calls 65535 --today 65535 "$tmp/busy" >/dev/null
frozen "$makeboard" "$tmp/hostile" >/dev/null
frozen "$makeboard" --calls 0 --today 0 "$tmp/empty" >/dev/null

# The hostile board: every user handle becomes hostile bytes, and so do the
# caller and node handles (a user keeps the same new handle everywhere) and
# the node status texts; no other field is touched. The Python program
# prints Pixel Queen's new handle, to be left out with --exclude.
hostile_program='
import sys

data = sys.argv[1]
hostile = [
    b"\x1b[2J\x1b[31mRed\x1b]0;title\x07\x1b[0m",
    bytes(range(0x01, 0x20)) + b"\x7f",
    bytes(range(0x80, 0xa0)),
    bytes(range(0xa0, 0xc0)),
    bytes(range(0xc0, 0xe0)),
    bytes(range(0xe0, 0x100)),
    b"<script>alert(1)</script>",
    b"Tom & \"Jerry\" \x27n\x27 a,b,c",
    b"=cmd|\x27/c calc\x27!A1",
    b"+1,-2,@SUM(A1)",
    b"`0F`1E`8CBright|04|15 pipes`",
    b"one\r\ntwo\rthree\nfour",
    b"\"\x1b[1m`0F<b>&amp;</b>\r\n\xff,=x",
]

def hostile_text(n):  # at most 36 hostile bytes, numbered to stay unique
    # (each entry above has at most 32 bytes, so that " 999" still fits)
    suffix = b" %d" % n
    return hostile[n % len(hostile)][: 36 - len(suffix)] + suffix

def rewrite(name, size, fields):  # fields: (offset of a string[36], new text)
    with open(f"{data}/{name}", "r+b") as f:
        records = bytearray(f.read())
        for n in range(len(records) // size):
            for offset, replace in fields:
                at = n * size + offset
                old = bytes(records[at + 1 : at + 1 + records[at]])
                text = replace(n, old)
                records[at : at + 37] = bytes([len(text)]) + text.ljust(36, b"\0")
        f.seek(0)
        f.write(records)

new_handle = {}

def user_name(n, old):  # an unused record keeps its empty name
    if old:
        new_handle[old] = hostile_text(n)
    return new_handle.get(old, old)

def handle(n, old):
    return new_handle.get(old, hostile_text(n))

def status(n, old):
    return hostile_text(n + 10)

rewrite("USERS.DAT", 694, [(0, user_name)])               # name
rewrite("LASTON.DAT", 145, [(41, handle)])                # handle
rewrite("NODES.DAT", 317, [(153, handle), (226, status)]) # handle, status
sys.stdout.buffer.write(new_handle[b"Pixel Queen"])
'
hostile_handle=$(python3 -c "$hostile_program" "$tmp/hostile/TG/DATA")

declare -A exclude=([default]="Pixel Queen" [busy]="Pixel Queen"
                    [hostile]=$hostile_handle [empty]="Pixel Queen")

cases=0 differ=0
compare() {  # compare LABEL ARGS...: runs both binaries with ARGS
    local label=$1 side bin status
    shift
    for side in old new; do
        bin=$old
        [ "$side" = new ] && bin=$new
        status=0
        frozen "$bin" "$@" </dev/null >"$tmp/$side.out" 2>"$tmp/$side.err" ||
            status=$?
        echo "$status" >"$tmp/$side.status"
    done
    cases=$((cases + 1))
    if cmp -s "$tmp/old.out" "$tmp/new.out" &&
       cmp -s "$tmp/old.err" "$tmp/new.err" &&
       cmp -s "$tmp/old.status" "$tmp/new.status"; then
        echo "same     $label"
    else
        echo "DIFFERS  $label"
        differ=$((differ + 1))
    fi
}

for board in default busy hostile empty; do
    b=(--board "$tmp/$board/TG")
    for format in text json csv html prometheus; do
        compare "$board: --format $format" "${b[@]}" --format "$format"
    done
    for format in ans msg; do
        for bulletin in today callers top usage; do
            compare "$board: --format $format --bulletin $bulletin" \
                "${b[@]}" --format "$format" --bulletin "$bulletin"
        done
    done
    for format in text json; do
        compare "$board: --format $format --public" \
            "${b[@]}" --format "$format" --public
        compare "$board: --format $format --days 3" \
            "${b[@]}" --format "$format" --days 3
        compare "$board: --format $format --top 3" \
            "${b[@]}" --format "$format" --top 3
        compare "$board: --format $format --exclude HANDLE" \
            "${b[@]}" --format "$format" --exclude "${exclude[$board]}"
    done
    compare "$board: --format csv --days 3" "${b[@]}" --format csv --days 3
    compare "$board: --format ans --bulletin usage --days 3" \
        "${b[@]}" --format ans --bulletin usage --days 3
    compare "$board: --format msg --bulletin top --top 3" \
        "${b[@]}" --format msg --bulletin top --top 3
    compare "$board: --format msg --bulletin callers --exclude HANDLE" \
        "${b[@]}" --format msg --bulletin callers --exclude "${exclude[$board]}"
    compare "$board: --format text --color never" \
        "${b[@]}" --format text --color never
    compare "$board: --format text --color always" \
        "${b[@]}" --format text --color always
    # Outside a UTF-8 locale host texts are ASCII stand-ins.
    LC_ALL=C compare "$board: --format text (C locale)" "${b[@]}" --format text
    LC_ALL=C compare "$board: --format text --color always (C locale)" \
        "${b[@]}" --format text --color always
    compare "$board: --format html --refresh 60" \
        "${b[@]}" --format html --refresh 60
    compare "$board: --format prometheus --board-id x" \
        "${b[@]}" --format prometheus --board-id x
    compare "$board: --days 0 (bad usage)" "${b[@]}" --days 0
done

echo "$cases cases, $differ differ"
[ "$differ" -eq 0 ]
