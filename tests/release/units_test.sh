# The shipped systemd units (and the bulletin template's instance 1-today):
# systemd-analyze rates each 2.0 or lower
# (printing the figures), each names as its folders the ones its command
# reads and writes, and vqreport --watch, run with the unit's own arguments
# on a sample board, makes no system call the unit's filter refuses, opens
# no socket and maps no memory both writable and executable. vqreport.socket
# with vqreport.service: verified as a pair, the service at 1.0 or lower and
# still off the network, vqreport serving the socket it is passed.
#   units_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source=$1
build=$2
for tool in systemd-analyze strace; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool missing: scripts/deps.sh installs it"
        [ "${CI:-}" = "true" ] && exit 1
        exit 77
    fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "$unit: $*"
    failed=1
}

# The system calls of a filter group, its nested groups expanded.
Expand() {
    local name
    for name in $(systemd-analyze syscall-filter "$1" | tail -n +2 | grep -v "^ *#"); do
        case $name in
            @*) Expand "$name" ;;
            *) echo "$name" ;;
        esac
    done
}

# The value of a setting, its several lines joined.
Setting() { sed -n "s/^$1=//p" "$file" | tr '\n' ' '; }

# The word after an option of the command line.
Argument() { awk -v option="$1" '{ for (i = 1; i < NF; ++i) if ($i == option) print $(i + 1) }' <<<"$command"; }

# What the unit's filter lets through into $work/permitted: the groups
# allowed, less those refused.
Permitted() {
    local value group
    : >"$work/allowed" >"$work/refused"
    while read -r value; do
        if [[ $value == "~"* ]]; then
            for group in ${value#"~"}; do Expand "$group"; done >>"$work/refused"
        else
            for group in $value; do Expand "$group"; done >>"$work/allowed"
        fi
    done < <(sed -n 's/^SystemCallFilter=//p' "$file")
    sort -u "$work/allowed" -o "$work/allowed"
    sort -u "$work/refused" -o "$work/refused"
    comm -23 "$work/allowed" "$work/refused" >"$work/permitted"
}

# The system calls of a trace from the first execve of program on, in
# every process it started, against the filter.
CheckTrace() {
    local trace=$1 program=$2 refused
    awk -v program="$program" '
        index($0, "execve(\"" program "\"") { on = 1 }
        on && match($0, /^[0-9]+ +[a-z0-9_]+\(/) { name = substr($0, RSTART, RLENGTH - 1); sub(/^[0-9]+ +/, "", name); print name }
    ' "$trace" | sort -u >"$work/used"
    [ -s "$work/used" ] || fail "no system call traced"
    refused=$(comm -23 "$work/used" "$work/permitted" | tr '\n' ' ')
    if [ ! -s "$work/allowed" ]; then
        fail "no SystemCallFilter= allows a group"
    elif [ -n "$refused" ]; then
        fail "system calls the filter refuses: $refused"
    else
        echo "$unit: $(wc -l <"$work/used") system calls used, all permitted"
    fi
    ! grep -qE "^[0-9]+ +socket\(" "$trace" || fail "opens a socket, which RestrictAddressFamilies=none refuses"
    ! grep -qE "PROT_WRITE\|PROT_EXEC|PROT_EXEC\|PROT_WRITE" "$trace" ||
        fail "maps memory writable and executable, which MemoryDenyWriteExecute= refuses"
}

# The exposure systemd-analyze rates the unit file at: the limit given, or
# 2.0.
CheckExposure() {
    local exposure limit=${2:-2.0}
    exposure=$(systemd-analyze security --offline=yes "$1" |
        sed -n 's/^→ Overall exposure level for .*: \([0-9.]*\) .*/\1/p')
    echo "$unit: overall exposure $exposure"
    [ -n "$exposure" ] && awk -v e="$exposure" -v l="$limit" 'BEGIN { exit !(e <= l) }' ||
        fail "exposure $exposure above $limit"
}

"$build/tools/makeboard" "$work/C" >/dev/null
for unit in vqreport-html.service vqreport-metrics.service; do
    file=$source/contrib/systemd/$unit
    CheckExposure "$file"

    # The board is read-only and waited for, the output's folder writable.
    command=$(Setting ExecStart)
    board=$(Argument --board)
    output=$(Argument --output)
    [ -n "$board" ] && [ -n "$output" ] || fail "ExecStart lacks --board or --output"
    readOnly=$(Setting ReadOnlyPaths)
    [[ "$board/" == "${readOnly% }"/* ]] || fail "--board $board is not under ReadOnlyPaths=$readOnly"
    [ "$(Setting ReadWritePaths)" = "$(dirname "$output") " ] || fail "ReadWritePaths= is not the folder of $output"
    for folder in ${readOnly} "$(dirname "$output")"; do
        grep -qE "^RequiresMountsFor=(.* )?$folder( |$)" "$file" || fail "RequiresMountsFor= lacks $folder"
    done

    Permitted

    # The unit's command on the sample board, writing into a scratch folder:
    # its first file, one change of the board and its rewrite, SIGTERM.
    mkdir -p "$work/out-$unit"
    target=$work/out-$unit/$(basename "$output")
    read -r -a arguments <<<"${command#* }"
    for i in "${!arguments[@]}"; do
        [ "${arguments[i]}" = "$board" ] && arguments[i]=$work/C/TG
        [ "${arguments[i]}" = "$output" ] && arguments[i]=$target
    done
    trace=$work/trace-$unit
    # LeakSanitizer cannot run under ptrace; a sanitizer build runs without it.
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -qq -o "$trace" sh -c 'echo $$ >"$1"; shift; exec "$@"' sh "$work/pid" \
        "$build/report/vqreport" "${arguments[@]}" &
    tracer=$!
    for _ in $(seq 100); do [ -s "$target" ] && break; sleep 0.1; done
    [ -s "$target" ] || fail "vqreport wrote no $target"
    first=$(stat -c %i "$target" 2>/dev/null || echo none)
    cp "$work/C/TG/DATA/NODES.DAT" "$work/C/TG/DATA/NODES.new"
    mv "$work/C/TG/DATA/NODES.new" "$work/C/TG/DATA/NODES.DAT"
    for _ in $(seq 100); do [ "$(stat -c %i "$target")" != "$first" ] && break; sleep 0.1; done
    [ "$(stat -c %i "$target")" != "$first" ] || fail "no rewrite after the board changed"
    kill -TERM "$(cat "$work/pid")"
    wait "$tracer" || fail "vqreport --watch did not end with 0 on SIGTERM"

    # Only vqreport's own calls: from its execve on.
    CheckTrace "$trace" "$build/report/vqreport"
done

# The bulletin template, as its instance 1-today: two watches in the
# board's text folder, under the same confinement.
unit=vqreport-bulletin@1-today.service
file=$work/$unit
cp "$source/contrib/systemd/vqreport-bulletin@.service" "$file"
CheckExposure "$file"
[ "$(Setting ReadOnlyPaths)" = "/srv/bbs " ] || fail "ReadOnlyPaths= is not the board's folder"
[ "$(Setting ReadWritePaths)" = "/srv/bbs/TG/TEXT " ] || fail "ReadWritePaths= is not the text folder"
grep -qE "^RequiresMountsFor=/srv/bbs$" "$file" || fail "RequiresMountsFor= lacks /srv/bbs"
Permitted
# The command line as systemd gives it: lines joined, specifiers and $$
# expanded; then pointed at the sample board and the built program.
script=$(sed -n '/^ExecStart=/,/[^\\]$/p' "$file" | sed 's/\\$//' | tr '\n' ' ' |
    sed -e "s/^ExecStart=\/bin\/bash -c '//" -e "s/' bulletin %i *$//" \
        -e 's/%%/%/g' -e 's/\$\$/$/g' -e "s|/srv/bbs/TG|$work/C/TG|g" -e "s|/usr/bin/vqreport|$build/report/vqreport|g")
mkdir -p "$work/C/TG/TEXT"
trace=$work/trace-bulletin
# With the variables systemd sets for User=: without HOME and SHELL, bash
# looks its user up, which may ask nscd over a socket.
HOME=/nonexistent SHELL=/bin/bash USER=vqreport LOGNAME=vqreport \
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 setsid strace -f -qq -o "$trace" /bin/bash -c "$script" bulletin 1-today &
tracer=$!
for name in BULLET1.ANS BULLET1.MSG; do
    for _ in $(seq 100); do [ -s "$work/C/TG/TEXT/$name" ] && break; sleep 0.1; done
    [ -s "$work/C/TG/TEXT/$name" ] || fail "no $name in the text folder"
done
head -c 7 "$work/C/TG/TEXT/BULLET1.ANS" | grep -q $'^\e\\[0' || fail "BULLET1.ANS is no ANSI bulletin"
! grep -q $'\e' "$work/C/TG/TEXT/BULLET1.MSG" || fail "BULLET1.MSG holds an escape byte"
kill -TERM -- -"$tracer" 2>/dev/null || true
wait "$tracer" || true
CheckTrace "$trace" /bin/bash

# The service with its socket: systemd-analyze verifies the pair (the
# socket alone names a service it cannot find), the service keeps its
# network closed and rates 1.0 at most, and the socket listens on loopback.
unit=vqreport.socket
mkdir "$work/units"
cp "$source/contrib/systemd/vqreport.socket" "$work/units/"
sed "s|^ExecStart=/usr/bin/vqreport |ExecStart=$build/report/vqreport |" \
    "$source/contrib/systemd/vqreport.service" >"$work/units/vqreport.service"
if ! verify=$(systemd-analyze verify --man=no "$work/units/vqreport.socket" "$work/units/vqreport.service" 2>&1); then
    fail "systemd-analyze verify refuses the pair: $verify"
elif [ -n "$verify" ]; then
    fail "systemd-analyze verify warns: $verify"
fi
listen=$(sed -n 's/^ListenStream=//p' "$work/units/vqreport.socket")
[[ $listen == 127.0.0.1:[0-9]* ]] || fail "ListenStream=$listen is not on loopback"
unit=vqreport.service
file=$work/units/vqreport.service
CheckExposure "$file" 1.0
for setting in PrivateNetwork=yes IPAddressDeny=any RestrictAddressFamilies=AF_UNIX; do
    grep -qx "$setting" "$file" || fail "lacks $setting beside the socket"
done

# What the README's drop-in runs, given the socket as systemd passes it: it
# answers on that socket and makes no socket of its own, so the service's
# confinement holds with the socket unit.
Permitted
for port in $(shuf -i 20000-60000 -n 20); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || break
done
trace=$work/trace-socket
# Traced from outside: the socket is passed to the process that
# systemd-socket-activate becomes, by its pid. The activator passes on only
# what -E names, so a sanitizer build's options are named.
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -qq -o "$trace" \
    systemd-socket-activate -E ASAN_OPTIONS -l "127.0.0.1:$port" \
    sh -c 'echo $$ >"$1"; shift; exec "$@"' sh "$work/pid" \
    "$build/report/vqreport" --board "$work/C/TG" --listen 9190 >"$work/socket-out" 2>&1 &
tracer=$!
answer=
for _ in $(seq 100); do
    answer=$(curl -s -m 2 "http://127.0.0.1:$port/healthz") && [ "$answer" = ok ] && break
    sleep 0.1
done
[ "$answer" = ok ] || fail "no ok on the passed socket: $answer $(cat "$work/socket-out")"
grep -q "serving the socket systemd passed" "$work/socket-out" || fail "did not serve the passed socket"
kill -TERM "$(cat "$work/pid")"
wait "$tracer" || fail "vqreport --listen did not end with 0 on SIGTERM: $(cat "$work/socket-out")"
# The activator's own socket is systemd's part: only vqreport's calls count.
awk -v program="$build/report/vqreport" 'index($0, "execve(\"" program "\"") { on = 1 } on' \
    "$trace" >"$trace-own"
CheckTrace "$trace-own" "$build/report/vqreport"
exit "$failed"
