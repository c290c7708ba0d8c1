# What the quick start's scripts install on a machine that has nothing: the
# demo only what the build needs (no browser, no Prometheus, no test
# libraries, no sanitizer runtime), the test command all of that and what
# the tests run. apt-get, dpkg-query and cmake are stand-ins that record the
# request and stop the script before it builds.
#   deps_test.sh SOURCE_DIR
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
exit 1
STUB
cat >"$work/bin/apt-get" <<STUB
#!/bin/sh
[ "\$1" = install ] && echo "\$@" >>"$work/requested"
exit 0
STUB
cat >"$work/bin/sudo" <<'STUB'
#!/bin/sh
exec "$@"
STUB
cat >"$work/bin/cmake" <<'STUB'
#!/bin/sh
exit 42
STUB
chmod +x "$work"/bin/*

# The packages one script asks apt-get for, one a line.
Requested() {
    rm -f "$work/requested"
    set +e
    PATH=$work/bin:$PATH bash "$source/scripts/$1" </dev/null >"$work/out" 2>&1
    local code=$?
    set -e
    [ "$code" -eq 42 ] || { echo "$1 ended with $code before building:"; cat "$work/out"; exit 1; }
    tr ' ' '\n' <"$work/requested" | grep -v -e '^install$' -e '^-' -e '^$' | sort -u
}
Requested demo.sh >"$work/demo"
Requested test.sh >"$work/test"
echo "demo.sh installs: $(tr '\n' ' ' <"$work/demo")"
echo "test.sh adds: $(comm -13 "$work/demo" "$work/test" | tr '\n' ' ')"

failed=0
for package in cmake g++ pkg-config libncurses-dev nlohmann-json3-dev libmosquitto-dev \
               libtomlplusplus-dev libsystemd-dev libmicrohttpd-dev; do
    grep -qx "$package" "$work/demo" || { echo "demo.sh does not install $package"; failed=1; }
done
for package in chromium prometheus prometheus-node-exporter clang libgtest-dev libvterm-dev \
               libbenchmark-dev lintian strace apache2-utils; do
    grep -qx "$package" "$work/demo" && { echo "demo.sh installs $package"; failed=1; }
    grep -qx "$package" "$work/test" || { echo "test.sh does not install $package"; failed=1; }
done
grep -q "^libclang-rt" "$work/demo" && { echo "demo.sh installs the sanitizer runtime"; failed=1; }
extra=$(comm -23 "$work/demo" "$work/test" | tr '\n' ' ')
[ -z "$extra" ] || { echo "demo.sh installs what test.sh does not: $extra"; failed=1; }

# The README's quick start lists the same packages, no more and no fewer:
# its "demo:" line and the "test adds:" lines that follow, up to a blank.
sed -n '/^## Quick start/,/^## [^Q]/p' "$source/README.md" |
    awk '/^    demo: /{list="demo"} /^    test adds: /{list="test"} /^$/{list=""}
         list != "" {sub(/^    (demo|test adds):/, ""); for (i = 1; i <= NF; i++) print list, $i}' \
    >"$work/readme"
comm -13 "$work/demo" "$work/test" >"$work/added"
for list in demo added; do
    name=$list
    [ "$list" = added ] && name=test
    if ! diff <(awk -v l="$name" '$1 == l {print $2}' "$work/readme" | sort -u) "$work/$list" \
        >"$work/diff"; then
        echo "the README's \"$name\" packages differ from what the script installs (< README, > script):"
        cat "$work/diff"
        failed=1
    fi
done
exit "$failed"
