#!/usr/bin/env python3
"""Instructions and hot code of one standard-input message (callgrind).

Runs the standard-input row of bench_scpi_access_bench under callgrind with
--dump-instr=yes, counting only its rounds after the first (the bench marks
them; see LaterRoundsBegin): what runs once a process or a session, or on
its first message, stays out, however often its loops turn. Gives, per
message (the calls of CKvParser::HandleNextUnit): the instructions of every
thread, of the parser thread (MessageParserThreadProc) and of the client's
session (ServeProgramMessages); the 64-byte code lines and 4-KiB code pages
holding an instruction run at least as often as there were messages, in all
and by library; and the calls and inclusive instructions of the platform
calls a message makes most.

Usage: bench/stdin_instructions.py [bench_scpi_access_bench] [callgrind output to reuse]
"""
import collections
import os
import re
import subprocess
import sys

import later_rounds

args = sys.argv[1:]
bench = args[0] if args else "build/release/bench/bench_scpi_access_bench"
out = args[1] if len(args) > 1 else None
if out is None:
    out = later_rounds.callgrind(bench, "--dump-instr=yes")

costs, calls = later_rounds.self_costs(out)
executions = collections.Counter()  # (object, address) -> times run
for obj, fn, address, cost in costs:
    executions[(obj, address)] += cost

def total(table, pattern):
    return sum(v for k, v in table.items() if re.search(pattern, k))


messages = total(calls, r"CKvParser::HandleNextUnit\(")
hot = [key for key, n in executions.items() if n >= messages]


def library(o):
    return os.path.basename(o)


text = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", out],
                      capture_output=True, text=True, check=True).stdout
inclusive = {}
for line in text.splitlines():
    if m := re.match(r"^\s*([\d,]+)\s+\([^)]*\)\s+(.*)$", line):
        inclusive.setdefault(m.group(2), int(m.group(1).replace(",", "")))

everything = inclusive.get("PROGRAM TOTALS", 0)
parser = total(inclusive, r"MessageParserThreadProc")
client = total(inclusive, r"ServeProgramMessages\(")
lines = {(o, a // 64) for o, a in hot}
pages = {(o, a // 4096) for o, a in hot}
print(f"messages {messages}: instructions a message {everything / messages:.0f} (parser thread "
      f"{parser / messages:.0f}, client {client / messages:.0f}); code lines {len(lines)}, pages {len(pages)}")
by_library = collections.defaultdict(lambda: [set(), set()])
for o, a in hot:
    by_library[library(o)][0].add(a // 64)
    by_library[library(o)][1].add(a // 4096)
for name, (its_lines, its_pages) in sorted(by_library.items(), key=lambda item: -len(item[1][1])):
    print(f"  {name}: code lines {len(its_lines)}, pages {len(its_pages)}")
for name in ["find_handle", "WaitForMultipleObjects", r"SetEvent\(", r"ResetEvent\(", r"EventSignal::set\(",
             "clock_offset"]:
    print(f"  {name}: {total(calls, name) / messages:.2f} calls, "
          f"{total(inclusive, name) / messages:.0f} instructions a message")
