#!/usr/bin/env bash
# Builds wdnpart and divides the example network into four zones; the three tables and the
# engine's report file are written beside a copy of the example in build/example/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-dependencies.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)" --target wdnpart

mkdir -p build/example
cp examples/example.inp build/example/example.inp
./build/app/wdnpart build/example/example.inp 4 1 1 1.0 0 5
echo
echo "Outputs: $(ls build/example/example.inp.*)"
