# Builds the Debian package and checks that it installs programs that run,
# answer --version, a manual page, the copyright file, the changelog and the
# README with its pictures; that lintian finds no error and no warning but
# a known one in it; that its programs are stripped and carry the
# distribution's hardening; and that vqreport.service is there with its
# socket, neither enabled, the service confined as systemd-analyze rates
# 1.0 at most, with its user (made by systemd-sysusers from the package's
# entry) and its conffile. As root (CI) it installs the package for real
# and purges it again; otherwise it unpacks it into a temporary folder.
#   package_test.sh BUILD_DIR fortified|unfortified  (a sanitizer or Debug
#   build is not fortified: _FORTIFY_SOURCE needs the optimiser)
set -euo pipefail
build=$1
fortified=${2:-fortified}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

# A missing tool fails in CI and skips (77) elsewhere.
for tool in lintian readelf file systemd-analyze systemd-sysusers; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool missing: scripts/deps.sh installs it"
        [ "${CI:-}" = "true" ] && exit 1
        exit 77
    fi
done

(cd "$build" && cpack -G DEB -B "$work/pkg" >/dev/null)
deb=$(ls "$work"/pkg/vantoriq_*.deb)
dpkg-deb -f "$deb" Depends | grep -q "libtinfo6" || { echo "no libtinfo dependency"; exit 1; }
# libmosquitto and libmicrohttpd are loaded only for --mqtt and --listen,
# libsystemd only under systemd: recommended, not dependencies, and
# no program names them as libraries it needs at start-up.
dpkg-deb -f "$deb" Depends | grep -q "mosquitto" && { echo "libmosquitto1 is a dependency"; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q "microhttpd" && { echo "libmicrohttpd12 is a dependency"; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q "libsystemd" && { echo "libsystemd0 is a dependency"; exit 1; }
for library in libmosquitto1 libmicrohttpd12 libsystemd0; do
    dpkg-deb -f "$deb" Recommends | tr ',' '\n' | sed 's/^ *//' | grep -qx "$library" ||
        { echo "$library not recommended"; exit 1; }
done
# The extended description names every program, the bulletins, the stream
# and MQTT; one maintainer throughout.
description=$(dpkg-deb -f "$deb" Description)
for word in vqview vqconfig vqconvert vqreport bulletins --follow MQTT; do
    tail -n +2 <<<"$description" | grep -q -- "$word" || { echo "description lacks $word"; exit 1; }
done
maintainer=$(dpkg-deb -f "$deb" Maintainer)
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/vantoriq/changelog.Debian.gz | gzip -dc \
    >"$work/changelog"
grep -qF " -- $maintainer  " "$work/changelog" || { echo "changelog not by $maintainer"; exit 1; }
head -n 1 "$work/changelog" | grep -qF "vantoriq ($(dpkg-deb -f "$deb" Version))" ||
    { echo "changelog is not of version $(dpkg-deb -f "$deb" Version)"; exit 1; }

# lintian: no error; warnings and the hardening it looks for are reported.
# Its own checks of the hardening (hardening-no-*) are informational, so
# they are asked for and must not be there.
lintian --display-info --fail-on none "$deb" >"$work/lintian" 2>/dev/null
grep -E "^[EWI]: " "$work/lintian" || true
echo "lintian: $(grep -c "^E: " "$work/lintian") errors, $(grep -c "^W: " "$work/lintian") warnings"
hardening="hardening-"
[ "$fortified" = fortified ] || hardening="hardening-no-(pie|relro|bindnow|stackprotector)"
if grep -qE "^E: |^[EWI]: [^ ]+ $hardening" "$work/lintian"; then
    echo "lintian finds errors or missing hardening"
    exit 1
fi
# No warning but the one of a first upload that closes no bug report.
if grep "^W: " "$work/lintian" | grep -v " initial-upload-closes-no-bugs "; then
    echo "lintian warns of the package"
    exit 1
fi
# The licence and the README's pictures travel with the package.
dpkg-deb -c "$deb" >"$work/contents"
for file in copyright README.md docs/vqview.svg docs/vqconfig.svg; do
    grep -q " \./usr/share/doc/vantoriq/$file\$" "$work/contents" || { echo "$file not packaged"; exit 1; }
done

if [ "$(id -u)" -eq 0 ] && [ "${CI:-}" = "true" ]; then
    dpkg -i "$deb" >/dev/null
    trap 'dpkg -P vantoriq >/dev/null; rm -rf "$work"' EXIT
    root=
    bin=/usr/bin
    man -w vqview | grep -q "vqview.1"
    man vqview 2>/dev/null | grep -q "stats viewer"
else
    dpkg-deb -x "$deb" "$work/root"
    root=$work/root
    bin=$root/usr/bin
    man -l "$work/root/usr/share/man/man1/vqview.1.gz" 2>/dev/null | grep -q "stats viewer"
fi
for program in vqview vqconfig vqconvert vqreport; do
    [ -x "$bin/$program" ] || { echo "$program missing"; exit 1; }
    [ "$("$bin/$program" --version)" = "$program (VANTORIQ) 1.06" ] || { echo "$program --version"; exit 1; }
    # Stripped, position-independent, relocations read-only and bound at
    # start-up, the stack protector in and the C library's checked calls used.
    file -b "$bin/$program" | grep -q ", stripped" || { echo "$program not stripped"; exit 1; }
    readelf -hW "$bin/$program" | grep -q "Type: *DYN (Position-Independent Executable" ||
        { echo "$program not PIE"; exit 1; }
    readelf -lW "$bin/$program" | grep -q "GNU_RELRO" || { echo "$program without RELRO"; exit 1; }
    readelf -dW "$bin/$program" | grep -qE "NEEDED.*lib(mosquitto|microhttpd|systemd)" &&
        { echo "$program needs libmosquitto, libmicrohttpd or libsystemd at start-up"; exit 1; }
    readelf -dW "$bin/$program" | grep -q "(FLAGS_1) *Flags: NOW PIE" ||
        { echo "$program not bound now"; exit 1; }
    readelf --dyn-syms -W "$bin/$program" >"$work/symbols"
    grep -q " __stack_chk_fail" "$work/symbols" || { echo "$program without stack protector"; exit 1; }
    [ "$fortified" != fortified ] || grep -qE " __(memcpy|snprintf|printf|fprintf|read|realpath)_chk" \
        "$work/symbols" || { echo "$program calls no checked function"; exit 1; }
done

# A machine-readable copyright file with the MIT terms (Debian calls them Expat).
doc=$root/usr/share/doc/vantoriq
grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$" "$doc/copyright"
grep -q "^Copyright: 2026 VANTORIQ developers$" "$doc/copyright"
grep -q "^License: Expat$" "$doc/copyright"
grep -q "^ Permission is hereby granted, free of charge" "$doc/copyright"
# The pictures beside the README, where its links point (a system that keeps
# no documentation installs neither).
if [ -e "$doc/README.md" ]; then
    for picture in $(grep -oE "docs/[A-Za-z0-9_-]+\.(svg|png)" "$doc/README.md" | sort -u); do
        [ -s "$doc/$picture" ] || { echo "$picture missing beside the README"; exit 1; }
    done
fi

# The publishing examples, and vqreport's manual pages.
for example in vantoriq-rules.yml vqreport-html.service vqreport-metrics.service vqreport-bulletin@.service \
               vqreport.toml; do
    [ -s "$doc/examples/$example" ] || { echo "example $example missing"; exit 1; }
done
[ -s "$root/usr/share/man/man1/vqreport.1.gz" ] || { echo "vqreport.1 missing"; exit 1; }
[ -s "$root/usr/share/man/man5/vqreport.toml.5.gz" ] || { echo "vqreport.toml.5 missing"; exit 1; }

# The service: its unit, not enabled, its user, and its configuration kept
# as a conffile over upgrades.
unit=$root/usr/lib/systemd/system/vqreport.service
sysusers=$root/usr/lib/sysusers.d/vqreport.conf
[ -s "$unit" ] && [ -s "$sysusers" ] || { echo "vqreport.service or its sysusers.d entry missing"; exit 1; }
cmp -s "$root/etc/vantoriq/vqreport.toml" "$(dirname "$0")/../../contrib/vqreport.toml" ||
    { echo "/etc/vantoriq/vqreport.toml is not the example"; exit 1; }
dpkg-deb -I "$deb" conffiles | grep -qx "/etc/vantoriq/vqreport.toml" ||
    { echo "/etc/vantoriq/vqreport.toml is no conffile"; exit 1; }
grep -qx "ExecStart=/usr/bin/vqreport --config /etc/vantoriq/vqreport.toml" "$unit" ||
    { echo "vqreport.service does not run the configuration"; exit 1; }
grep -qx "Type=notify" "$unit" && grep -q "^WatchdogSec=" "$unit" ||
    { echo "vqreport.service is no notify service with a watchdog"; exit 1; }
# Its socket beside it, the same as shipped.
cmp -s "$root/usr/lib/systemd/system/vqreport.socket" "$(dirname "$0")/../../contrib/systemd/vqreport.socket" ||
    { echo "vqreport.socket is not installed beside vqreport.service"; exit 1; }
grep -qE " \./etc/systemd/" "$work/contents" && { echo "the package enables a unit"; exit 1; }
if [ -z "$root" ]; then
    [ ! -e /etc/systemd/system/multi-user.target.wants/vqreport.service ] || { echo "vqreport.service enabled"; exit 1; }
    [ ! -e /etc/systemd/system/sockets.target.wants/vqreport.socket ] || { echo "vqreport.socket enabled"; exit 1; }
    getent passwd vqreport >/dev/null || { echo "the install made no user vqreport"; exit 1; }
    systemd-analyze verify "$unit" || { echo "systemd-analyze verify refuses vqreport.service"; exit 1; }
    systemd-analyze verify "${unit%.service}.socket" || { echo "systemd-analyze verify refuses vqreport.socket"; exit 1; }
else
    # Unpacked, the program is not where the unit runs it, nor its pages
    # where man looks: the unit pointed at the unpacked program.
    sed "s|^ExecStart=/usr/bin/vqreport |ExecStart=$bin/vqreport |" "$unit" >"$work/vqreport.service"
    cp "${unit%.service}.socket" "$work/vqreport.socket"
    systemd-analyze verify --man=no "$work/vqreport.service" "$work/vqreport.socket" ||
        { echo "systemd-analyze verify refuses vqreport.service or its socket"; exit 1; }
fi
exposure=$(systemd-analyze security --offline=yes "$unit" |
    sed -n 's/^→ Overall exposure level for .*: \([0-9.]*\) .*/\1/p')
echo "vqreport.service: overall exposure $exposure"
[ -n "$exposure" ] && awk -v e="$exposure" 'BEGIN { exit !(e <= 1.0) }' ||
    { echo "vqreport.service exposure $exposure above 1.0"; exit 1; }
# The user from the package's entry, as systemd-sysusers makes it at boot:
# a system user that cannot log in, and its group.
mkdir -p "$work/sysroot/etc"
systemd-sysusers --root="$work/sysroot" "$sysusers" >/dev/null 2>&1
IFS=: read -r name _ uid gid _ home shell < <(grep "^vqreport:" "$work/sysroot/etc/passwd")
[ "${name:-}" = vqreport ] || { echo "systemd-sysusers made no user vqreport"; exit 1; }
[ "$uid" -lt 1000 ] && [ "$home" = /nonexistent ] && [ "$shell" = /usr/sbin/nologin ] ||
    { echo "vqreport is no system user without a login: $uid $home $shell"; exit 1; }
grep -q "^vqreport:x:$gid:" "$work/sysroot/etc/group" || { echo "no group vqreport"; exit 1; }

# The converter runs anywhere: with no file it says so and ends with 1.
mkdir "$work/empty"
set +e
(cd "$work/empty" && "$bin/vqconvert" >/dev/null 2>"$work/err")
code=$?
set -e
[ "$code" -eq 1 ] || { echo "vqconvert exit $code"; exit 1; }
grep -q "VANTRIQ.CFG not found." "$work/err"
# The viewer refuses to run without a terminal, with its run-time error stop.
set +e
"$bin/vqview" </dev/null >/dev/null 2>"$work/err"
code=$?
set -e
[ "$code" -eq 5 ] || { echo "vqview exit $code"; exit 1; }
echo "package ok: $(basename "$deb")"
