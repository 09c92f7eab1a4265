#!/usr/bin/python3
"""Where the time of a zone design goes, against one hydraulic run of the same network.

    /usr/bin/python3 bench/design_time.py BUILD_FOLDER WORK_FOLDER ZONES NETWORK.inp ...

For each network, in alternating rounds (the best of two of each): `wdnzones design NETWORK
--zones ZONES` with its standard error on a terminal, so that its progress lines stamp the
phases (the base run, forming the zones, the check rounds, writing the files), and half of
`wdnzones assess` of a single zone (which reads the network, runs it twice and writes its
files), the measure of one hydraulic run that design_peers.py uses. Prints one Markdown row
per network.
"""

import os
import pty
import subprocess
import sys
import time


def node_ids(path):
    ids, section = [], None
    with open(path, errors="replace") as handle:
        for line in handle:
            text = line.split(";")[0].strip()
            if not text:
                continue
            if text.startswith("["):
                section = text.upper()
            elif section in ("[JUNCTIONS]", "[RESERVOIRS]", "[TANKS]"):
                ids.append(text.split()[0])
    return ids


def stamped(command):
    """Runs a command with its standard error on a terminal: its progress lines, each with
    the seconds since the start, and the whole time."""
    master, slave = pty.openpty()
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=slave)
    os.close(slave)
    lines, pending = [], b""
    while True:
        try:
            data = os.read(master, 4096)
        except OSError:
            break
        if not data:
            break
        pending += data
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            if line.strip():
                lines.append((time.monotonic() - start, line.decode(errors="replace").strip()))
    process.wait()
    os.close(master)
    if process.returncode != 0:
        sys.exit(f"failed: {' '.join(command)}")
    return lines, time.monotonic() - start


def phases(lines, total):
    """Seconds of the base run, the zone forming, the check rounds and the writing."""
    marks = {"base": None, "zones": None, "rounds": None, "writing": None}
    for at, text in lines:
        if text.startswith("Hydraulic run") and marks["base"] is None:
            marks["base"] = at
        elif text.startswith("Forming") and marks["zones"] is None:
            marks["zones"] = at
        elif text.startswith("Pressure-driven check") and marks["rounds"] is None:
            marks["rounds"] = at
        elif text.startswith("Writing"):
            marks["writing"] = at
    rounds = sum(1 for _, text in lines if text.startswith("Pressure-driven check"))
    return (marks["zones"] - marks["base"], marks["rounds"] - marks["zones"], marks["writing"] - marks["rounds"],
            total - marks["writing"], rounds)


def main():
    build, work, zones = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    os.makedirs(work, exist_ok=True)
    wdnzones = os.path.join(build, "zones", "wdnzones")
    print("| network | nodes | design s | base run s | forming s | check rounds | rounds s | writing s "
          "| one hydraulic run s | design / one run | design / its base run |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for network in sys.argv[4:]:
        network = os.path.abspath(network)
        name = os.path.basename(network)
        ids = node_ids(network)
        table = os.path.join(work, name + ".one-zone.nodes.txt")
        with open(table, "w") as handle:
            handle.write("D#ID\tD#zone\n")
            handle.writelines(f"{node}\t1\n" for node in ids)
        designs, runs = [], []
        for _ in range(2):
            designs.append(stamped([wdnzones, "design", network, "--zones", zones, "--output",
                                    os.path.join(work, name + ".design")]))
            start = time.monotonic()
            subprocess.run([wdnzones, "assess", network, table, "--output", os.path.join(work, name + ".one-zone")],
                           check=True, capture_output=True)
            runs.append((time.monotonic() - start) / 2)
        lines, total = min(designs, key=lambda design: design[1])
        base, forming, rounds_time, writing, rounds = phases(lines, total)
        one_run = min(runs)
        print(f"| {name} | {len(ids)} | {total:.2f} | {base:.2f} | {forming:.2f} | {rounds} | {rounds_time:.2f} | "
              f"{writing:.2f} | {one_run:.2f} | {total / one_run:.1f} | {total / base:.1f} |", flush=True)


if __name__ == "__main__":
    main()
