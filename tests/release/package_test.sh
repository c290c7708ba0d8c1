#!/usr/bin/env bash
# Builds the Debian package and checks that it installs programs that run and
# a manual page. As root (CI) it installs the package for real and removes it
# again; otherwise it unpacks it into a temporary folder.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

(cd "$build" && cpack -G DEB -B "$work/pkg" >/dev/null)
deb=$(ls "$work"/pkg/vantoriq_*.deb)
dpkg-deb -f "$deb" Depends | grep -q "libtinfo6" || { echo "no libtinfo dependency"; exit 1; }

if [ "$(id -u)" -eq 0 ] && [ "${CI:-}" = "true" ]; then
    dpkg -i "$deb" >/dev/null
    trap 'dpkg -r vantoriq >/dev/null; rm -rf "$work"' EXIT
    bin=/usr/bin
    man -w vqview | grep -q "vqview.1"
    man vqview 2>/dev/null | grep -q "stats viewer"
else
    dpkg-deb -x "$deb" "$work/root"
    bin=$work/root/usr/bin
    man -l "$work/root/usr/share/man/man1/vqview.1.gz" 2>/dev/null | grep -q "stats viewer"
fi
for program in vqview vqconfig vqconvert; do
    [ -x "$bin/$program" ] || { echo "$program missing"; exit 1; }
done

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
