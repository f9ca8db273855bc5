#!/usr/bin/env python3
"""Instructions and hot code of one standard-input message (callgrind).

Runs the standard-input row of bench_scpi_access_bench under callgrind with
--dump-instr=yes and gives, per message (the calls of
CKvParser::HandleNextUnit): the instructions of the parser thread and of the
client's session (ServeProgramMessages less its CoGetObject), the 64-byte
code lines and 4-KiB code pages holding an instruction run at least as often
as there were messages, and the calls and inclusive instructions of the
platform calls a message makes most.

Usage: bench/stdin_instructions.py [bench_scpi_access_bench] [callgrind output to reuse]
"""
import collections
import os
import re
import subprocess
import sys
import tempfile

bench = sys.argv[1] if len(sys.argv) > 1 else "build/release/bench/bench_scpi_access_bench"
out = sys.argv[2] if len(sys.argv) > 2 else None
if out is None:
    out = os.path.join(tempfile.mkdtemp(), "callgrind.out")
    subprocess.run(["valgrind", "--tool=callgrind", "--dump-instr=yes", f"--callgrind-out-file={out}", bench,
                    "--benchmark_filter=StandardInputIdentification/1"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)

names, calls = {}, collections.Counter()
executions = collections.Counter()  # (object, address) -> times run
callee, obj, last, call_line = None, None, 0, False
for line in open(out):
    line = line.rstrip("\n")
    if m := re.match(r"^ob=\((\d+)\)", line):
        obj = m.group(1)
    elif m := re.match(r"^(c?)fn=\((\d+)\)(?: (.*))?$", line):
        if m.group(3):
            names[m.group(2)] = m.group(3)
        if m.group(1):
            callee = names[m.group(2)]
    elif line.startswith("calls="):
        calls[callee] += int(line[6:].split()[0])
        call_line = True  # the next cost line is the call's, not its own
    elif line and line[0] in "0123456789+-*":
        fields = line.split()
        a = fields[0]
        last = last if a == "*" else last + int(a[1:], 0) if a[0] == "+" else last - int(a[1:], 0) if a[0] == "-" else int(a, 0)
        if not call_line and len(fields) > 2:
            executions[(obj, last)] += int(fields[2])
        call_line = False

text = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", out],
                      capture_output=True, text=True, check=True).stdout
inclusive = {}
for line in text.splitlines():
    if m := re.match(r"^\s*([\d,]+)\s+\([^)]*\)\s+(.*)$", line):
        inclusive.setdefault(m.group(2), int(m.group(1).replace(",", "")))


def total(table, pattern):
    return sum(v for k, v in table.items() if re.search(pattern, k))


messages = total(calls, r"CKvParser::HandleNextUnit\(")
own = (total(inclusive, r"MessageParserThreadProc") + total(inclusive, r"ServeProgramMessages\(") -
       total(inclusive, r"CoGetObject\("))
hot = [key for key, n in executions.items() if n >= messages]
lines = {(o, a // 64) for o, a in hot}
pages = {(o, a // 4096) for o, a in hot}
print(f"messages {messages}: {own / messages:.0f} instructions a message; code lines {len(lines)}, pages {len(pages)}")
for name in ["find_handle", "WaitForMultipleObjects", r"SetEvent\(", r"ResetEvent\(", "clock_offset"]:
    print(f"  {name}: {total(calls, name) / messages:.2f} calls, "
          f"{total(inclusive, name) / messages:.0f} instructions a message")
