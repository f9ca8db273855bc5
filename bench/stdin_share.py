#!/usr/bin/env python3
"""The system's share of a standard-input message, two builds in turn.

Runs the standard-input row (/1) and the bare hand-off row of
bench_scpi_access_bench, pinned, for each build in turn over some rounds,
and gives for each build the medians of the row's CPU per message, the bare
row's, and their difference (the system's share), with its quartiles, and
the median of the per-round differences between the two builds' shares.
Single rounds scatter by tens of microseconds on a virtual machine: read the
medians of many rounds.

Usage: bench/stdin_share.py BASE_BENCH BENCH [ROUNDS=12] [CPU=14]
"""
import json
import os
import statistics
import subprocess
import sys

base, bench = sys.argv[1], sys.argv[2]
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 12
cpu = sys.argv[4] if len(sys.argv) > 4 else "14"


def row(program):
    """CPU per message of the standard-input row and of the bare row."""
    run = subprocess.run(["taskset", "-c", cpu, program, "--benchmark_format=json",
                          "--benchmark_filter=StandardInputIdentification/1|BareHandOffWithPause"],
                         capture_output=True, text=True, check=True)
    rows = {entry["name"].split("/")[0]: entry["cpu_us"] for entry in json.loads(run.stdout)["benchmarks"]}
    return rows["BM_StandardInputIdentification"], rows["BM_BareHandOffWithPause"]


runs = {base: [], bench: []}
loads = []
for _ in range(rounds):
    for program in (base, bench):
        loads.append(os.getloadavg()[0])
        runs[program].append(row(program))

for name, program in (("base", base), ("this", bench)):
    system = [s for s, _ in runs[program]]
    bare = [b for _, b in runs[program]]
    share = [s - b for s, b in runs[program]]
    q1, _, q3 = statistics.quantiles(share, n=4)
    print(f"{name}: row {statistics.median(system):.1f} us, bare {statistics.median(bare):.1f} us, "
          f"share {statistics.median(share):.1f} us (quartiles {q1:.1f} to {q3:.1f})")
paired = [(s - b) - (bs - bb) for (s, b), (bs, bb) in zip(runs[bench], runs[base])]
print(f"share, this less base, per round: median {statistics.median(paired):.1f} us over {rounds} rounds; "
      f"load {min(loads):.1f} to {max(loads):.1f}")
