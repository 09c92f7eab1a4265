#!/usr/bin/python3
"""Zone designs beside their peers on the shared networks, all assessed by wdnzones.

For every network and K it runs `wdnzones design` and four peers, writes each peer's zoning
as a node table, assesses every zoning with `wdnzones assess` (pressure-driven, the same
inlets per zone as the design's default) and prints one Markdown table row per zoning.

    /usr/bin/python3 bench/design_peers.py BUILD_FOLDER WORK_FOLDER [NETWORK.inp ...]

The peers, which only this script runs: wdnpart algorithms 2 and 4 (diameter edge weights,
demand node weights, 10 % unbalance for 4), METIS contiguous k-way (`gpmetis -contig`,
Debian `metis`) and Leiden modularity communities tuned to K (Debian `python3-igraph`).
"""

import json
import math
import os
import random
import re
import shutil
import subprocess
import sys
import time

import igraph

MAX_INLETS = 2


def sections(path):
    """The data lines of every section of an .inp file, by upper-case header."""
    found = {}
    current = None
    with open(path, encoding="latin-1") as handle:
        for line in handle:
            text = line.split(";", 1)[0].strip()
            if not text:
                continue
            if text.startswith("["):
                current = text.upper()
                found.setdefault(current, [])
                continue
            if current:
                found[current].append(text.split())
    return found


def network_graph(path):
    """Node ids, demand per node, and edges (a, b, diameter) of links not closed in the file."""
    s = sections(path)
    nodes, demand = [], []
    for header in ("[JUNCTIONS]", "[RESERVOIRS]", "[TANKS]"):
        for fields in s.get(header, []):
            nodes.append(fields[0])
            value = 0.0
            if header == "[JUNCTIONS]" and len(fields) > 2:
                try:
                    value = max(float(fields[2]), 0.0)
                except ValueError:
                    pass
            demand.append(value)
    index = {node: i for i, node in enumerate(nodes)}
    diameters = []
    for fields in s.get("[PIPES]", []):
        if len(fields) > 4:
            diameters.append(float(fields[4]))
    mean_diameter = sum(diameters) / len(diameters) if diameters else 1.0
    edges = []
    for header in ("[PIPES]", "[PUMPS]", "[VALVES]"):
        for fields in s.get(header, []):
            if len(fields) < 3 or fields[1] not in index or fields[2] not in index or fields[1] == fields[2]:
                continue
            if header == "[PIPES]" and len(fields) > 7 and fields[7].upper() == "CLOSED":
                continue
            diameter = mean_diameter
            if header == "[PIPES]" and len(fields) > 4:
                diameter = float(fields[4])
            if header == "[VALVES]" and len(fields) > 3:
                diameter = float(fields[3])
            edges.append((index[fields[1]], index[fields[2]], max(diameter, 1e-6)))
    return nodes, demand, edges


def closed_in_file(path):
    """Ids of links closed in the file: pipes of status CLOSED and links set Closed in [STATUS]."""
    s = sections(path)
    closed = {fields[0] for fields in s.get("[PIPES]", []) if len(fields) > 7 and fields[7].upper() == "CLOSED"}
    closed |= {fields[0] for fields in s.get("[STATUS]", []) if len(fields) > 1 and fields[1].upper() == "CLOSED"}
    return closed


def node_components(path):
    """Per node id, its connected component over the links not closed in the file."""
    s = sections(path)
    closed = closed_in_file(path)
    nodes = [fields[0] for header in ("[JUNCTIONS]", "[RESERVOIRS]", "[TANKS]") for fields in s.get(header, [])]
    index = {node: i for i, node in enumerate(nodes)}
    parent = list(range(len(nodes)))

    def root(v):
        while parent[v] != v:
            parent[v] = parent[parent[v]]
            v = parent[v]
        return v

    for header in ("[PIPES]", "[PUMPS]", "[VALVES]"):
        for fields in s.get(header, []):
            if len(fields) < 3 or fields[0] in closed or fields[1] not in index or fields[2] not in index:
                continue
            parent[root(index[fields[1]])] = root(index[fields[2]])
    return {node: root(i) for node, i in index.items()}


def imbalance_bound(network, node_table, k):
    """The lowest demand imbalance that any zoning into K zones, each one piece, can reach:
    the largest zone is at least the largest junction demand, and at least the demand of a
    connected component over the zones it gets (each component one zone at least, so more
    than K zones where it has more components with demand; the extra zones go where the
    demand per zone is largest, which is the least the largest share can be). Over the
    mean of that many zones; at least 1. Junction demands are the design's mean demands
    (its node table); None without one."""
    if not os.path.exists(node_table):
        return None
    component = node_components(network)
    demand, junctions = {}, {}
    largest = 0.0
    with open(node_table) as handle:
        handle.readline()
        for line in handle:
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 7 or fields[0] not in component:
                continue
            value = float(fields[2])
            if not value > 0.0:
                continue
            c = component[fields[0]]
            demand[c] = demand.get(c, 0.0) + value
            junctions[c] = junctions.get(c, 0) + 1
            largest = max(largest, value)
    total = sum(demand.values())
    if not total > 0.0:
        return None
    zones = {c: 1 for c in demand}
    count = max(k, len(zones))
    for _ in range(count - len(zones)):
        open_components = [c for c in zones if zones[c] < junctions[c]]
        if not open_components:
            break
        c = max(open_components, key=lambda c: (demand[c] / zones[c], -c))
        zones[c] += 1
    count = sum(zones.values())
    largest = max(largest, max(demand[c] / zones[c] for c in zones))
    return max(1.0, largest * count / total)


def write_table(path, nodes, zones):
    with open(path, "w") as handle:
        handle.write("D#ID\tD#zone\n")
        for node, zone in zip(nodes, zones):
            handle.write(f"{node}\t{zone}\n")


def gpmetis_zones(nodes, demand, edges, k, work):
    merged = {}
    for a, b, diameter in edges:
        key = (min(a, b), max(a, b))
        merged[key] = merged.get(key, 0.0) + diameter
    largest_edge = max(merged.values()) if merged else 1.0
    largest_demand = max(demand) if max(demand, default=0) > 0 else 1.0
    neighbours = [[] for _ in nodes]
    for (a, b), weight in merged.items():
        w = max(1, round(weight / largest_edge * 1000))
        neighbours[a].append((b, w))
        neighbours[b].append((a, w))
    graph = os.path.join(work, "metis.graph")
    with open(graph, "w") as handle:
        handle.write(f"{len(nodes)} {len(merged)} 011\n")
        for v, row in enumerate(neighbours):
            weight = max(1, round(demand[v] / largest_demand * 10000))
            handle.write(str(weight) + "".join(f" {w + 1} {x}" for w, x in sorted(row)) + "\n")
    subprocess.run(["gpmetis", "-contig", "-seed=1", graph, str(k)], check=True, capture_output=True)
    with open(f"{graph}.part.{k}") as handle:
        return [int(line) + 1 for line in handle]


def leiden_zones(nodes, edges, k):
    graph = igraph.Graph(n=len(nodes), edges=[(a, b) for a, b, _ in edges])
    weights = [d for _, _, d in edges]
    best = None
    low, high = 1e-4, 1e3
    for _ in range(40):
        resolution = math.sqrt(low * high)
        random.seed(1)
        igraph.set_random_number_generator(random)
        parts = graph.community_leiden(objective_function="modularity", weights=weights,
                                       resolution_parameter=resolution, n_iterations=10)
        count = len(parts)
        if best is None or abs(count - k) < abs(best[0] - k):
            best = (count, parts.membership)
        if count == k:
            break
        if count < k:
            low = resolution
        else:
            high = resolution
    return [z + 1 for z in best[1]], best[0]


def timed(command, cwd):
    """Runs a command; its wall time and peak memory (KB) by /usr/bin/time."""
    start = time.monotonic()
    result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, cwd=cwd, capture_output=True, text=True)
    elapsed = time.monotonic() - start
    peak = int(result.stderr.strip().splitlines()[-1]) if result.stderr.strip() else 0
    return result, elapsed, peak


def assess(build, network, table, prefix, work):
    result, _, _ = timed([f"{build}/zones/wdnzones", "assess", network, table, "--feeds", str(MAX_INLETS),
                          "--output", prefix], work)
    if result.returncode != 0:
        return None
    with open(prefix + ".summary.json") as handle:
        summary = json.load(handle)
    g = summary["global"]
    pieces = sum(1 for zone in summary["zones"] if zone["components"] != 1)
    return {
        "zones": g["zones"],
        "pieces": pieces,
        "unsupplied": g["zones"] - g["zones_reaching_a_source"],
        "newly_low": g["low_pressure_met_before"],
        "imbalance": g["imbalance_demand"],
        "boundary": g["boundary_links"],
        "resilience_loss": (g["resilience_before"] - g["resilience_after"])
        if g["resilience_before"] is not None and g["resilience_after"] is not None else None,
    }


def design_figures(prefix):
    """The design's own assessment (its inlets and valves), from its summary."""
    with open(prefix + ".summary.json") as handle:
        summary = json.load(handle)
    g = summary["global"]
    number = lambda label: float(g[label]) if re.match(r"^-?[0-9.e+-]+$", g[label]) else None
    reaching = int(g["Zones reaching a source after closing"].split(" of ")[0])
    before, after = number("Resilience index before closing"), number("Resilience index after closing")
    return {
        "zones": int(g["Zones"]),
        "pieces": sum(1 for zone in summary["zones"] if zone["pieces"] != 1),
        "unsupplied": int(g["Zones"]) - reaching,
        "newly_low": int(g["Demand junctions newly below the required pressure"]),
        "imbalance": number("Imbalance of demand"),
        "boundary": int(g["Boundary links"]),
        "resilience_loss": before - after if before is not None and after is not None else None,
        "infeasible": g["Infeasible zones"],
    }


def cell(value, digits=2):
    if value is None:
        return "n/a"
    if isinstance(value, float):
        return f"{value:.{digits}f}"
    return str(value)


def run_time(build, network, nodes, work):
    """One hydraulic run of the network, measured as half of an assessment of a single zone
    (two runs and the reading), and the peak memory of wdnpart at 16 zones."""
    table = os.path.join(work, "one-zone.nodes.txt")
    write_table(table, nodes, [1] * len(nodes))
    _, elapsed, _ = timed([f"{build}/zones/wdnzones", "assess", network, table, "--output",
                           os.path.join(work, "one-zone")], work)
    copy = os.path.join(work, "peak.inp")
    shutil.copy(network, copy)
    _, _, peak = timed([f"{build}/app/wdnpart", copy, "16", "1", "2", "1.0", "2", "10"], work)
    return elapsed / 2, peak


def main():
    build, work = os.path.abspath(sys.argv[1]), sys.argv[2]
    networks = sys.argv[3:] or sorted(
        os.path.join("../shared/networks", name) for name in os.listdir("../shared/networks") if name.endswith(".inp"))
    os.makedirs(work, exist_ok=True)
    print("| network | K | method | zones | zones in pieces | zones unsupplied | junctions newly low | "
          "imbalance | imbalance bound | boundary links | resilience loss | time s | peak MB |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    timings = []
    for network in networks:
        network = os.path.abspath(network)
        name = os.path.basename(network)
        nodes, demand, edges = network_graph(network)
        one_run, wdnpart_peak = run_time(build, network, nodes, work)
        ks = [4, 8, 16] + ([32] if len(nodes) >= 1500 else [])
        for k in ks:
            folder = os.path.join(work, f"{name}.{k}")
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            rows = []
            prefix = os.path.join(folder, "design")
            result, elapsed, peak = timed([f"{build}/zones/wdnzones", "design", os.path.abspath(network), "--zones",
                                           str(k), "--output", prefix], folder)
            if result.returncode == 0:
                figures = design_figures(prefix)
                rows.append(("design", figures, elapsed, peak))
                same_way = assess(build, network, prefix + ".nodes.txt", os.path.join(folder, "design-assessed"), folder)
                rows.append(("design, assessed as the peers", same_way or {"error": "not assessed"}, elapsed, peak))
            else:
                rows.append(("design", {"error": result.stderr.strip().splitlines()[0]}, elapsed, peak))
            for algorithm in (2, 4):
                copy = os.path.join(folder, f"alg{algorithm}.inp")
                shutil.copy(network, copy)
                result, elapsed, peak = timed([f"{build}/app/wdnpart", copy, str(k), "1", "2", "1.0", str(algorithm),
                                               "10"], folder)
                figures = assess(build, network, copy + ".nodes.txt", os.path.join(folder, f"alg{algorithm}"), folder)
                rows.append((f"wdnpart {algorithm}", figures or {"error": "not assessed"}, elapsed, peak))
            start = time.monotonic()
            try:
                zones = gpmetis_zones(nodes, demand, edges, k, folder)
                table = os.path.join(folder, "metis.nodes.txt")
                write_table(table, nodes, zones)
                figures = assess(build, network, table, os.path.join(folder, "metis"), folder)
            except subprocess.CalledProcessError as error:
                figures = {"error": error.stderr.decode().strip().splitlines()[-1]}
            rows.append(("gpmetis -contig", figures or {"error": "not assessed"}, time.monotonic() - start, None))
            start = time.monotonic()
            zones, count = leiden_zones(nodes, edges, k)
            table = os.path.join(folder, "leiden.nodes.txt")
            write_table(table, nodes, zones)
            figures = assess(build, network, table, os.path.join(folder, "leiden"), folder)
            rows.append(("Leiden", figures or {"error": "not assessed"}, time.monotonic() - start, None))
            bound = imbalance_bound(network, prefix + ".nodes.txt", k)
            if k == 16:
                timings.append((name, len(nodes), rows[0][2], one_run, rows[0][3], wdnpart_peak))
            for method, f, elapsed, peak in rows:
                if "error" in f:
                    print(f"| {name} | {k} | {method} | failed: {f['error']} |||||||||")
                    continue
                print(f"| {name} | {k} | {method} | {f['zones']} | {f['pieces']} | {f['unsupplied']} | "
                      f"{f['newly_low']} | {cell(f['imbalance'])} | {cell(bound)} | {f['boundary']} | "
                      f"{cell(f['resilience_loss'], 3)} | "
                      f"{elapsed:.2f} | {cell(peak / 1024 if peak else None, 0)} |", flush=True)


    print()
    print("| network | nodes | design K=16 s | one hydraulic run s | ratio | design peak MB | wdnpart peak MB | ratio |")
    print("|---|---|---|---|---|---|---|---|")
    for name, count, design_time, one_run, design_peak, wdnpart_peak in timings:
        print(f"| {name} | {count} | {design_time:.2f} | {one_run:.2f} | {design_time / max(one_run, 1e-9):.1f} | "
              f"{design_peak / 1024:.0f} | {wdnpart_peak / 1024:.0f} | {design_peak / max(wdnpart_peak, 1):.2f} |")


if __name__ == "__main__":
    main()
