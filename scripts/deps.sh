# Installs the Debian packages VANTORIQ builds and tests with, only those
# missing (apt-get, as root or through sudo). Sourced by the other scripts.

# What building the programs needs, and no more: the demo installs these.
vq_build_packages=(cmake ninja-build g++ pkg-config libncurses-dev nlohmann-json3-dev
                   libmosquitto-dev libtomlplusplus-dev libsystemd-dev libmicrohttpd-dev)
# What the tests add: the test libraries, the emulated terminal, the tools
# the end-to-end tests read the output with (a browser, Prometheus, systemd,
# lintian, ansilove for the bulletins and libpng to read its pictures, a broker, its clients and openssl
# for its test certificates, crashmail as another writer of JAM bases,
# feedparser and xmllint for the feed, ab against the HTTP server), and
# what packaging and tracing need.
vq_test_packages=(clang libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev util-linux
                  dpkg-dev file man-db chromium prometheus prometheus-node-exporter systemd
                  lintian binutils strace clang-format bindfs fuse3 ansilove mosquitto
                  mosquitto-clients openssl crashmail curl python3-feedparser
                  libxml2-utils apache2-utils libpng-dev)

# vq_install_packages PACKAGE...: installs those of them not installed yet.
vq_install_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
            missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

# vq_install_missing [PACKAGE...]: everything the build and the tests need,
# and the packages named.
vq_install_missing() {
    vq_install_packages "${vq_build_packages[@]}" "${vq_test_packages[@]}" "$@"
}
