#!/usr/bin/env bash
# How the tool's own phases grow from 100k to 1M links on both layouts: the branched one run
# for one period, the dense grid with the engine's hydraulics skipped (a million-link grid
# would take the engine hours). Runs 100k and 1M in turn ROUNDS times and keeps each phase's
# best time, so that the load of a shared machine cancels as far as it can. The phases run one
# after another (--one-thread), so that each line is that phase's own work.
#   bash bench/growth.sh [BUILD_FOLDER [WORK_FOLDER [ROUNDS]]]      (ONLY=tree or ONLY=grid for one layout)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=${2:-/tmp/wdnpart-bench}
rounds=${3:-3}
mkdir -p "$work"
: > "$work/growth.tsv"

for layout in "tree 0 --single-period" "grid 1 --no-hydraulics"; do
  read -r name share options <<< "$layout"
  [[ -n "${ONLY:-}" && "$name" != ${ONLY} ]] && continue
  for size in 100k:100000 1m:1000000; do
    network="$work/${size%%:*}-$name.inp"
    [[ -f "$network" ]] || "$build/bench/wdnpart_generate" --links "${size##*:}" --loops "$share" --seed 7 --output "$network"
  done
  for ((round = 1; round <= rounds; round++)); do
    for size in 100k 1m; do
      "$build/bench/wdnpart_bench" "$work/$size-$name.inp" $options --one-thread --no-peer --work "$work/runs" 2> /dev/null < /dev/null |
        grep '^result' | sed "s/^result/$name\t$size/" >> "$work/growth.tsv"
    done
  done
done

# Best time of each phase per layout and size, then 1M / 100k.
awk -F'\t' '
  {
    for (i = 3; i <= NF; i++) {
      n = index($i, "="); if (n == 0) continue
      phase = substr($i, 1, n - 1); value = substr($i, n + 1) + 0
      key = $1 SUBSEP $2 SUBSEP phase
      if (!(key in best) || value < best[key]) best[key] = value
      if (!((($1 SUBSEP phase) in seen))) { seen[$1 SUBSEP phase] = 1; order[$1, ++count[$1]] = phase }
    }
    layouts[$1] = 1
  }
  END {
    for (layout in layouts) {
      printf "\n%s: best of the rounds, seconds\n%-50s %10s %10s %8s\n", layout, "phase", "100k", "1M", "1M/100k"
      for (i = 1; i <= count[layout]; i++) {
        phase = order[layout, i]
        if (phase ~ /share|\/|peak/) continue
        a = best[layout, "100k", phase]; b = best[layout, "1m", phase]
        printf "%-50s %10.3f %10.3f %8.2f\n", phase, a, b, (a > 0 ? b / a : 0)
      }
    }
  }' "$work/growth.tsv"
