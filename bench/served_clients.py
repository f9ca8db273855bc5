#!/usr/bin/env python3
"""Clients at once on one served executive: rows of 1, 2, 8 and 32 client
programs (quor-scpi, each a process of its own) that ask "*IDN?" one query
after another for SECONDS each (60 by default), against an executive that
./run.sh --serve starts in a machine root of its own (removed after).

Each row gives the right answers and the lines that were not the answer
(unasked errors: "no response", a refusal, a queued error), the response
time's p50 and p99 with their ratio to the one-client row of the same run
("x_alone"), and the executive's resident memory and thread count before
the row and once its clients are gone (after a short rest: idle threads end
after two seconds).

Usage: bench/served_clients.py [--seconds SECONDS] [--rows 1,2,8,32] [build folder]
"""
import argparse
import os
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
source = os.path.dirname(here)
IDENTITY = b"Quor Engineering,YVS-81P,DEMO-0001,1.0"
REST = 3.0         # seconds after a row before its "after" figures
ANSWER_BOUND = 15  # seconds a query may wait for its line (the client's own bound is 10 s)

parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
parser.add_argument("--seconds", type=float, default=60.0)
parser.add_argument("--rows", default="1,2,8,32")
parser.add_argument("build", nargs="?", default=os.path.join(source, "build", "release"))
options = parser.parse_args()
build = os.path.abspath(options.build)


def figures(pid):
    """The executive's resident memory (MB) and thread count."""
    status = {}
    for line in open(f"/proc/{pid}/status"):
        key, _, value = line.partition(":")
        status[key] = value.split()
    return int(status["VmRSS"][0]) / 1024, int(status["Threads"][0])


def platform(build):
    """The platform application that run.sh started."""
    for pid in [int(p) for p in os.listdir("/proc") if p.isdigit()]:
        try:
            if open(f"/proc/{pid}/comm").read().strip() == "quor-platform" and \
                    os.path.realpath(f"/proc/{pid}/exe").startswith(build + os.sep) and \
                    open(f"/proc/{pid}/environ", "rb").read().find(root.encode() + b"\0") >= 0:
                return pid
        except OSError:
            continue
    sys.exit("no platform application is serving")


def client(env, until, outcome):
    """One client program asking "*IDN?" until `until`: its answer times and other lines."""
    program = subprocess.Popen([os.path.join(build, "bin", "quor-scpi")], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, bufsize=0)
    pending = b""
    while time.monotonic() < until:
        asked = time.monotonic()
        try:
            program.stdin.write(b"*IDN?\n")
        except OSError:
            break
        line = None
        while line is None and time.monotonic() - asked < ANSWER_BOUND:
            if b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                break
            ready, _, _ = select.select([program.stdout], [], [], ANSWER_BOUND)
            chunk = os.read(program.stdout.fileno(), 4096) if ready else b""
            if not chunk:
                break
            pending += chunk
        if line is None:
            outcome["unanswered"] += 1
            break
        if line == IDENTITY:
            outcome["times"].append(time.monotonic() - asked)
        else:
            outcome["errors"] += 1
            outcome.setdefault("first_error", line.decode(errors="replace"))
    program.stdin.close()
    try:
        outcome["errors"] += sum(1 for line in program.stdout.read().splitlines() if line)
        program.wait(timeout=30)
    except subprocess.TimeoutExpired:
        program.kill()
        program.wait()


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))] if ordered else float("nan")


def row(count, env, pid):
    before = figures(pid)
    until = time.monotonic() + options.seconds
    outcomes = [{"times": [], "errors": 0, "unanswered": 0} for _ in range(count)]
    threads = [threading.Thread(target=client, args=(env, until, outcome)) for outcome in outcomes]
    for thread in threads:
        thread.start()
    peak = before
    while any(thread.is_alive() for thread in threads):
        time.sleep(0.5)
        now = figures(pid)
        peak = (max(peak[0], now[0]), max(peak[1], now[1]))
    time.sleep(REST)
    after = figures(pid)
    times = [t for outcome in outcomes for t in outcome["times"]]
    first_error = next((o["first_error"] for o in outcomes if "first_error" in o), "")
    return {"clients": count, "right": len(times), "errors": sum(o["errors"] for o in outcomes),
            "unanswered": sum(o["unanswered"] for o in outcomes), "p50": percentile(times, 0.5) * 1000,
            "p99": percentile(times, 0.99) * 1000, "before": before, "peak": peak, "after": after,
            "first_error": first_error}


root = tempfile.mkdtemp(prefix="quor-served-")
env = dict(os.environ, QUOR_BUILD=build, QUOR_ROOT=root, QUOR_MODULE_DIR=os.path.join(build, "lib"))
serving = subprocess.Popen([os.path.join(source, "run.sh"), "--serve"], stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env, cwd=source)
try:
    for line in serving.stderr:
        if line.startswith(b"Serving over COM"):
            break
    else:
        sys.exit("the executive did not start serving")
    threading.Thread(target=lambda: serving.stderr.read(), daemon=True).start()
    pid = platform(build)
    results = [row(int(count), env, pid) for count in options.rows.split(",")]
    alone = next((r for r in results if r["clients"] == 1), results[0])
    print(f"{options.seconds:g} s a row; executive {pid}")
    print("clients  right  errors  unanswered  p50_ms  p99_ms  x_alone_p50  x_alone_p99  "
          "rss_MB before/peak/after  threads before/peak/after")
    for r in results:
        print(f"{r['clients']:7d} {r['right']:6d} {r['errors']:7d} {r['unanswered']:11d} {r['p50']:7.2f} "
              f"{r['p99']:7.2f} {r['p50'] / alone['p50']:12.2f} {r['p99'] / alone['p99']:12.2f}  "
              f"{r['before'][0]:6.1f}/{r['peak'][0]:6.1f}/{r['after'][0]:6.1f}  "
              f"{r['before'][1]:6d}/{r['peak'][1]:4d}/{r['after'][1]:4d}"
              + (f"  first error: {r['first_error']}" if r["first_error"] else ""))
finally:
    serving.send_signal(2)
    try:
        serving.wait(timeout=30)
    except subprocess.TimeoutExpired:
        serving.kill()
        serving.wait()
    shutil.rmtree(root, ignore_errors=True)
