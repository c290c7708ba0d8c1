#!/usr/bin/env bash
# Builds VANTORIQ and runs every test. On a fresh Debian machine it first
# installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vq_install_missing

cmake --preset default
cmake --build --preset default -j"$(nproc)"
ctest --preset default -j"$(nproc)"
