# Installs the Debian packages VANTORIQ builds and tests with, only those
# missing (apt-get, as root or through sudo). Sourced by the other scripts.
vq_install_missing() {
    local packages=(cmake ninja-build g++ clang pkg-config libgtest-dev libgmock-dev
                    libbenchmark-dev libncurses-dev libvterm-dev nlohmann-json3-dev clang-format util-linux dpkg-dev
                    file man-db chromium prometheus prometheus-node-exporter systemd
                    bindfs fuse3 "$@")
    local missing=() package
    for package in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
            missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}
