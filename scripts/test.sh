#!/usr/bin/env bash
# Builds everything twice, as a release build and with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole test suite in both; then builds the
# libFuzzer targets with clang, replays their regression corpus and fuzzes each for a
# bounded time from a fixed seed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-dependencies.sh
for preset in default sanitize fuzz; do
    echo "=== ${preset} build ==="
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j "$(nproc)"
    ctest --preset "$preset" -j 2
done
