#!/usr/bin/env bash
# Builds everything twice, as a release build and with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole test suite in both; then builds the
# libFuzzer targets with clang, replays their regression corpus and fuzzes each for a
# bounded time from a fixed seed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-dependencies.sh
# The tests of one build run side by side, on at most eight cores: the largest of them hold
# networks of 100k links in memory, several processes at once.
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
for preset in default sanitize fuzz; do
    echo "=== ${preset} build ==="
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j "$(nproc)"
    ctest --preset "$preset" -j "$jobs"
done
