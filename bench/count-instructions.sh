#!/usr/bin/env bash
# Instructions executed by each of the tool's own phases, counted by callgrind: a measure that
# the load of a shared machine does not change. Only the own phases are instrumented (the
# engine runs uninstrumented, which keeps a million-link network to minutes).
#   bash bench/count-instructions.sh BUILD_FOLDER NETWORK.inp [wdnpart_bench options]
# e.g. bash bench/count-instructions.sh build /tmp/wdnpart-bench/1m-tree.inp --single-period
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
network=$2
shift 2
dumps=$(mktemp -d)
trap 'rm -rf "$dumps"' EXIT
valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$dumps/out" \
  "$build/bench/wdnpart_bench" "$network" --count-instructions --work "$dumps/run" "$@" \
  > /dev/null 2> "$dumps/console" < /dev/null
# Each dump names its phase in its trigger line; a phase split by engine calls has several.
for dump in $(printf '%s\n' "$dumps"/out.* | awk -F. '{ print $NF "\t" $0 }' | sort -n | cut -f2); do
  phase=$(sed -n 's/^desc: Trigger: Client Request: //p' "$dump")
  total=$(sed -n 's/^summary: //p' "$dump")
  [[ -n "$phase" ]] && printf '%s\t%s\n' "$phase" "$total"
done | awk -F'\t' -v network="$(basename "$network")" '
  { if (!($1 in sum)) order[++n] = $1; sum[$1] += $2 }
  END { for (i = 1; i <= n; i++) printf "%s\t%s\t%.0f\n", network, order[i], sum[order[i]] }'
