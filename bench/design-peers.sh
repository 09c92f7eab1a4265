#!/usr/bin/env bash
# The zone design beside its peers on the shared networks (table rows on standard output).
#   bash bench/design-peers.sh [BUILD_FOLDER [WORK_FOLDER [NETWORK.inp ...]]]
# The peers' packages are the benchmark's only: gpmetis (metis) and igraph (python3-igraph).
set -euo pipefail
cd "$(dirname "$0")/.."
bench_packages=(metis python3-igraph)
missing=()
for package in "${bench_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  run_as_root=()
  [ "$(id -u)" -ne 0 ] && run_as_root=(sudo)
  DEBIAN_FRONTEND=noninteractive "${run_as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
build=${1:-build}
work=${2:-/tmp/wdnzones-design-bench}
shift $(( $# > 2 ? 2 : $# ))
exec /usr/bin/python3 bench/design_peers.py "$build" "$work" "$@"
