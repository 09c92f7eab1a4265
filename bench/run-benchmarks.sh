#!/usr/bin/env bash
# Generates the benchmark networks and runs wdnpart_bench on each of them and on the shared
# networks; one log per run in the work folder, and their result lines in results.tsv.
#   bash bench/run-benchmarks.sh [BUILD_FOLDER [WORK_FOLDER]]
# Takes about half an hour on two cores. Set ONLY to a pattern (e.g. ONLY='1m-*') to run a part.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=${2:-/tmp/wdnpart-bench}
generate="$build/bench/wdnpart_generate"
bench="$build/bench/wdnpart_bench"
mkdir -p "$work"
: > "$work/results.tsv"

# name, links, loop share, bench options
runs=(
  "1k-tree      1000    0   "
  "1k-mostly    1000    0.1 "
  "1k-grid      1000    1   "
  "10k-tree     10000   0   "
  "10k-mostly   10000   0.1 "
  "10k-grid     10000   1   "
  "100k-tree    100000  0   --single-period"
  "100k-tree    100000  0   "
  "100k-mostly  100000  0.1 --single-period"
  "100k-mostly  100000  0.1 "
  "100k-grid    100000  1   --single-period"
  "100k-grid    100000  1   "
  "100k-grid    100000  1   --no-hydraulics"
  "1m-tree      1000000 0   --single-period"
  "1m-tree      1000000 0   "
  "1m-mostly    1000000 0.1 --single-period"
  "1m-mostly    1000000 0.1 "
  "1m-grid      1000000 1   --no-hydraulics"
)

for entry in "${runs[@]}"; do
  read -r name links share options <<< "$entry"
  [[ -n "${ONLY:-}" && "$name" != ${ONLY} ]] && continue
  network="$work/$name.inp"
  [[ -f "$network" ]] || "$generate" --links "$links" --loops "$share" --seed 7 --output "$network"
  log="$work/$name${options:+_${options//[ -]/}}.log"
  echo "== $name $options"
  "$bench" "$network" $options --work "$work/runs" > "$log" 2> "$log.console" < /dev/null
  grep -E '^total|^reading /|^graph assembly /|^peak|^ours / Node' "$log" || true
  grep '^result' "$log" >> "$work/results.tsv"
done

if [[ -z "${ONLY:-}" ]]; then
  for network in ../shared/networks/*.inp; do
    name=$(basename "$network" .inp)
    echo "== $name"
    "$bench" "$network" --work "$work/runs" > "$work/shared-$name.log" 2> "$work/shared-$name.log.console" < /dev/null
    grep -E '^total|^ours / Node' "$work/shared-$name.log" || true
    grep '^result' "$work/shared-$name.log" >> "$work/results.tsv"
  done
fi
