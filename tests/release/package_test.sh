# Builds the Debian package and checks that it installs programs that run,
# answer --version, a manual page, the copyright file and the README with its
# pictures. As root (CI) it installs the package for real and removes it
# again; otherwise it unpacks it into a temporary folder.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

(cd "$build" && cpack -G DEB -B "$work/pkg" >/dev/null)
deb=$(ls "$work"/pkg/vantoriq_*.deb)
dpkg-deb -f "$deb" Depends | grep -q "libtinfo6" || { echo "no libtinfo dependency"; exit 1; }
# The licence and the README's pictures travel with the package.
dpkg-deb -c "$deb" >"$work/contents"
for file in copyright README.md docs/vqview.svg docs/vqconfig.svg; do
    grep -q " \./usr/share/doc/vantoriq/$file\$" "$work/contents" || { echo "$file not packaged"; exit 1; }
done

if [ "$(id -u)" -eq 0 ] && [ "${CI:-}" = "true" ]; then
    dpkg -i "$deb" >/dev/null
    trap 'dpkg -r vantoriq >/dev/null; rm -rf "$work"' EXIT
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

# The publishing examples, and vqreport's manual page.
for example in vantoriq-rules.yml vqreport-html.service vqreport-metrics.service; do
    [ -s "$doc/examples/$example" ] || { echo "example $example missing"; exit 1; }
done
[ -s "$root/usr/share/man/man1/vqreport.1.gz" ] || { echo "vqreport.1 missing"; exit 1; }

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
