#!/usr/bin/env bash
# Builds everything twice, as a release build and with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole test suite in both.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-dependencies.sh
for preset in default sanitize; do
    echo "=== ${preset} build ==="
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j "$(nproc)"
    ctest --preset "$preset" -j 2
done
