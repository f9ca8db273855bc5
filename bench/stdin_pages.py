#!/usr/bin/env python3
"""Memory pages that standard-input messages touch, code and data, in the
running process (not simulated).

Runs the standard-input row of bench_scpi_access_bench twice: once to time
it, then again, clearing the process's referenced bits (/proc/PID/clear_refs)
inside its later rounds and reading /proc/PID/smaps a moment after. A page
referenced since is one the messages of that moment touched (or the
process's idle threads: see the row's idle_cpu_us). Only the mappings of
this build and the process's anonymous memory (heap, arenas, stacks) are
given: a shared system library's pages count as referenced when any process
on the machine reads them.

Usage: bench/stdin_pages.py [bench_scpi_access_bench] [CPU to pin it to]
"""
import collections
import os
import re
import subprocess
import sys
import time

bench = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release/bench/bench_scpi_access_bench")
cpu = sys.argv[2] if len(sys.argv) > 2 else "14"
build = os.path.dirname(os.path.dirname(bench))
command = ["taskset", "-c", cpu, bench, "--benchmark_filter=StandardInputIdentification/1"]

started = time.monotonic()
subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
length = time.monotonic() - started

# The row ends with four rounds of 50 lines, 10 ms or more each, and half a
# second of idle measurement: 1.6 s before the end is in its third round.
window = 0.3
process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(max(0.0, length - 1.6))
with open(f"/proc/{process.pid}/clear_refs", "w") as bits:
    bits.write("1")
time.sleep(window)
with open(f"/proc/{process.pid}/smaps") as maps:
    smaps = maps.read()
if process.wait() != 0:
    sys.exit("the bench failed")

pages = collections.Counter()
mapping = None
for line in smaps.splitlines():
    if m := re.match(r"^[0-9a-f]+-[0-9a-f]+ (\S+) \S+ \S+ \S+\s*(.*)$", line):
        path, code = m.group(2), "x" in m.group(1)
        own = path.startswith(build) or not path.startswith("/")
        mapping = (os.path.basename(path) or "[anonymous]", "code" if code else "data") if own else None
    elif mapping and line.startswith("Referenced:"):
        pages[mapping] += int(line.split()[1]) // 4
print(f"pages referenced in {window:.1f} s of later rounds (about {window / 0.0103:.0f} messages):")
for kind in ("code", "data"):
    rows = sorted(((n, name) for (name, k), n in pages.items() if k == kind and n), reverse=True)
    print(f"  {kind} {sum(n for n, _ in rows)}: " + ", ".join(f"{name} {n}" for n, name in rows))
