#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, only those that are missing.
# A tool already on the PATH counts as present whatever installed it (Node.js from another
# source brings its own npm, which Debian's npm package would conflict with).
set -euo pipefail

# package:command — the command that the package provides, or nothing for a library.
wanted=(cmake:cmake g++:g++ make:make nodejs:node npm:npm wabt:wasm2c clang-14:clang++-14
        chromium:chromium gdal-bin:ogrinfo libmetis-dev: libgtest-dev: zlib1g-dev: libclang-rt-14-dev:
        libgdal-dev: python3-pandas:)
missing=()
for entry in "${wanted[@]}"; do
    package="${entry%%:*}"
    command="${entry#*:}"
    if [ -n "$command" ]; then
        command -v "$command" > /dev/null 2>&1 && continue
    elif dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        continue
    fi
    missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
run_as_root=()
if [ "$(id -u)" -ne 0 ]; then
    run_as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${run_as_root[@]}" apt-get update -q
"${run_as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
