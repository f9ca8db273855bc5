#!/usr/bin/env python3
"""The memory of standard-input mode after its start: the platform
application's peak and present resident size, and the resident share of
each library, its anonymous memory and its heap, read from its smaps once
the answer to "*IDN?" came (the process then holds what its start made),
in a machine root of its own that ./run.sh sets up.

Usage: bench/start_memory.py [build folder] [rows]
"""
import collections
import os
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
source = os.path.dirname(here)
args = sys.argv[1:]
build = os.path.abspath(args[0] if args else os.path.join(source, "build", "release"))
rows = int(args[1]) if len(args) > 1 else 15

env = dict(os.environ, QUOR_BUILD=build, QUOR_ROOT=tempfile.mkdtemp(prefix="quor-memory-"))
run = subprocess.Popen([os.path.join(source, "run.sh")], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL, env=env, cwd=source)
run.stdin.write(b"*IDN?\n")
run.stdin.flush()
run.stdout.readline()  # the answer: the start is over


def platform():
    """The platform application that run.sh started (it execs it)."""
    for pid in [run.pid] + [int(p) for p in os.listdir("/proc") if p.isdigit()]:
        try:
            if open(f"/proc/{pid}/comm").read().strip() == "quor-platform" and \
                    os.path.realpath(f"/proc/{pid}/exe").startswith(build + os.sep):
                return pid
        except OSError:
            continue
    sys.exit("no platform application is running")


pid = platform()
# The kernel writes smaps a piece per read, and a mapping that changed in
# between (a thread's arena that grows) comes again: each mapping counts
# once, by its start, as the last piece gave it.
rss = {}  # mapping start -> (what it is of, KiB resident)
name = None
for line in open(f"/proc/{pid}/smaps"):
    fields = line.split()
    if "-" in fields[0] and len(fields) >= 5:
        start = fields[0].split("-")[0]
        name = fields[5] if len(fields) > 5 else "(anonymous)"
    elif fields[0] == "Rss:":
        rss[start] = (os.path.basename(name) if name.startswith("/") else name, int(fields[1]))
resident = collections.Counter()  # what a mapping is of -> KiB resident
for what, kib in rss.values():
    resident[what] += kib
status = {line.split(":")[0]: line.split(":")[1].strip() for line in open(f"/proc/{pid}/status")}
run.stdin.close()
run.wait(timeout=60)

total = sum(resident.values())
print(f"peak resident {status['VmHWM']}, resident {status['VmRSS']} "
      f"(anonymous {status['RssAnon']}, files {status['RssFile']})")
for what, kib in resident.most_common(rows):
    print(f"{kib:8d} KiB {100.0 * kib / total:5.1f} %  {what}")
