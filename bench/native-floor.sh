#!/usr/bin/env bash
# The native floor: OWA EPANET 2.3.5 built from its public source with -O3 in a temporary
# folder (removed at the end; never part of the tool), running the same hydraulics as the tool
# (ENopen, ENopenH, ENinitH, then every step with all flows and demands read), in alternating
# rounds with wdnpart_bench on the same network. Prints one line per network with the best
# round of each side.
#   bash bench/native-floor.sh BUILD_FOLDER EPANET_GIT ROUNDS NETWORK.inp...
# EPANET_GIT is a clone (bare or not) of github.com/OpenWaterAnalytics/EPANET with the tag
# v2.3.5; "clone" clones it into the temporary folder.
set -euo pipefail
build=$(realpath "$1")
source_git=$2
rounds=$3
shift 3
bench="$build/bench/wdnpart_bench"

floor=$(mktemp -d /tmp/wdnpart-native-floor.XXXXXX)
trap 'rm -rf "$floor"' EXIT
if [[ "$source_git" == clone ]]; then
  git clone --quiet --branch v2.3.5 --depth 1 https://github.com/OpenWaterAnalytics/EPANET "$floor/git"
  source_git="$floor/git"
fi
mkdir "$floor/epanet"
commit=$(git -C "$source_git" rev-parse 'v2.3.5^{commit}')
git -C "$source_git" archive v2.3.5 src include | tar -x -C "$floor/epanet"

cat > "$floor/driver.c" <<'EOF'
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include "epanet2.h"

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    double start = now();
    int code = ENopen(argv[1], argv[2], "");
    double opened = now();
    if (code > 100) return 1;
    int links = 0, nodes = 0;
    ENgetcount(EN_LINKCOUNT, &links);
    ENgetcount(EN_NODECOUNT, &nodes);
    if (ENopenH() > 100 || ENinitH(0) > 100) return 1;
    double sum = 0;
    long steps = 0, time = 0, step = 0;
    do {
        if (ENrunH(&time) > 100) return 1;
        for (int i = 1; i <= links; ++i) {
            float flow;
            ENgetlinkvalue(i, EN_FLOW, &flow);
            sum += flow;
        }
        for (int i = 1; i <= nodes; ++i) {
            float demand;
            ENgetnodevalue(i, EN_DEMAND, &demand);
            sum += demand;
        }
        ++steps;
        if (ENnextH(&step) > 100) return 1;
    } while (step > 0);
    double simulated = now();
    ENcloseH();
    ENclose();
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    printf("open=%.3f simulation=%.3f steps=%ld peak_mib=%.1f sum=%.9g\n", opened - start, simulated - opened,
           steps, usage.ru_maxrss / 1024.0, sum);
    return 0;
}
EOF
cc -O3 -DNDEBUG -w -I"$floor/epanet/include" "$floor/epanet/src/"*.c "$floor/driver.c" -lm -o "$floor/floor"
echo "native EPANET v2.3.5 ($commit), cc -O3: $(cc --version | head -1)"

field() { tr '\t' '\n' <<< "$2" | sed -n "s/^$1=//p"; }
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b + 0 < a + 0) ? b : a }'; }

printf 'network\tfloor s (open + simulation)\twdnpart whole s\twhole / floor\tENopen ours / native\tsimulation ours / native\tpeak MiB native\tpeak MiB ours\tpeak ours / native\n'
for network in "$@"; do
  name=$(basename "$network" .inp)
  mkdir -p "$floor/runs"
  cp "$network" "$floor/runs/$name.inp"
  n_open="" n_sim="" n_peak="" o_total="" o_open="" o_sim="" o_peak=""
  for ((round = 1; round <= rounds; round++)); do
    native=$("$floor/floor" "$floor/runs/$name.inp" "$floor/runs/$name.native.rpt")
    n_open=$(best "$n_open" "$(sed 's/.*open=\([^ ]*\).*/\1/' <<< "$native")")
    n_sim=$(best "$n_sim" "$(sed 's/.*simulation=\([^ ]*\).*/\1/' <<< "$native")")
    n_peak=$(best "$n_peak" "$(sed 's/.*peak_mib=\([^ ]*\).*/\1/' <<< "$native")")
    result=$("$bench" "$network" --no-peer --work "$floor/runs" 2>/dev/null </dev/null | grep '^result')
    o_total=$(best "$o_total" "$(field total "$result")")
    o_open=$(best "$o_open" "$(field 'graph arrays: ENopen' "$result")")
    # The native driver's step loop holds its reads of flows and demands; ours are the sampling.
    sim=$(awk -v h="$(field 'graph arrays: hydraulics' "$result")" \
              -v s="$(field 'graph arrays: sampling (own reads between steps)' "$result")" 'BEGIN { print h + s }')
    o_sim=$(best "$o_sim" "$sim")
    o_peak=$(best "$o_peak" "$(field peak_mib "$result")")
  done
  awk -v name="$name" -v no="$n_open" -v ns="$n_sim" -v np="$n_peak" -v ot="$o_total" -v oo="$o_open" \
      -v os="$o_sim" -v op="$o_peak" '
    function ratio(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "-" }
    BEGIN {
      printf "%s\t%.3f\t%.3f\t%s\t%s\t%s\t%.1f\t%.1f\t%s\n", name, no + ns, ot, ratio(ot, no + ns),
             ratio(oo, no), ratio(os, ns), np, op, ratio(op, np) }'
  rm -rf "$floor/runs"
done
