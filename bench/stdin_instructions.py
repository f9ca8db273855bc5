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

With --symbols LIBRARY, prints instead the mangled names of LIBRARY's
functions that hold such an instruction, in the order of their addresses:
the list that the library's link orders its code by (lld's
--symbol-ordering-file), so that the code a message runs shares few pages.

Usage: bench/stdin_instructions.py [--symbols LIBRARY] [bench_scpi_access_bench] [callgrind output to reuse]
"""
import collections
import glob
import os
import re
import subprocess
import sys
import tempfile

args = sys.argv[1:]
symbols_of = None
if args[:1] == ["--symbols"]:
    symbols_of, args = args[1], args[2:]
bench = args[0] if args else "build/release/bench/bench_scpi_access_bench"
out = args[1] if len(args) > 1 else None
if out is None:
    base = os.path.join(tempfile.mkdtemp(), "callgrind.out")
    subprocess.run(["valgrind", "--tool=callgrind", "--dump-instr=yes", f"--callgrind-out-file={base}",
                    "--zero-before=*LaterRoundsBegin*", "--dump-before=*LaterRoundsEnd*", bench,
                    "--benchmark_filter=StandardInputIdentification/1"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    out = base + ".1"  # the part from the second round to the end of input
    if not os.path.exists(out):
        sys.exit(f"no part was dumped ({glob.glob(base + '*')}): is the bench's row marked?")

names, objects, calls = {}, {}, collections.Counter()
executions = collections.Counter()  # (object, address) -> times run
function_at = {}  # (object, address) -> the function it belongs to
callee, obj, function, last, call_line = None, None, None, 0, False
for line in open(out):
    line = line.rstrip("\n")
    if m := re.match(r"^(c?)ob=\((\d+)\)(?: (.*))?$", line):
        if m.group(3):
            objects[m.group(2)] = m.group(3)
        if not m.group(1):
            obj = m.group(2)
    elif m := re.match(r"^(c?)fn=\((\d+)\)(?: (.*))?$", line):
        if m.group(3):
            names[m.group(2)] = m.group(3)
        if m.group(1):
            callee = names[m.group(2)]
        else:
            function = names[m.group(2)]
    elif line.startswith("calls="):
        calls[callee] += int(line[6:].split()[0])
        call_line = True  # the next cost line is the call's, not its own
    elif line and line[0] in "0123456789+-*":
        fields = line.split()
        a = fields[0]
        last = last if a == "*" else last + int(a[1:], 0) if a[0] == "+" else last - int(a[1:], 0) if a[0] == "-" else int(a, 0)
        if not call_line and len(fields) > 2:
            executions[(obj, last)] += int(fields[2])
            function_at[(obj, last)] = function
        call_line = False


def total(table, pattern):
    return sum(v for k, v in table.items() if re.search(pattern, k))


messages = total(calls, r"CKvParser::HandleNextUnit\(")
hot = [key for key, n in executions.items() if n >= messages]


def library(o):
    return os.path.basename(objects.get(o, o))


if symbols_of:
    # The demangled names callgrind gives, back to the library's own.
    listed = subprocess.run(["nm", "--defined-only", symbols_of], capture_output=True, text=True, check=True)
    plain = subprocess.run(["nm", "--defined-only", "-C", symbols_of], capture_output=True, text=True, check=True)
    mangled = {}
    for raw, readable in zip(listed.stdout.splitlines(), plain.stdout.splitlines()):
        if len(raw.split(None, 2)) == 3 and raw.split()[1] in "tTwWiu":
            mangled.setdefault(readable.split(None, 2)[2], raw.split(None, 2)[2])
    first = {}
    for o, a in hot:
        if library(o) == os.path.basename(symbols_of):
            first[function_at[(o, a)]] = min(a, first.get(function_at[(o, a)], a))
    for name in sorted(first, key=first.get):
        if (symbol := mangled.get(re.sub(r"'\d+$", "", name))):
            print(symbol)
    sys.exit(0)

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
for name in ["find_handle", "WaitForMultipleObjects", r"SetEvent\(", r"ResetEvent\(", "clock_offset"]:
    print(f"  {name}: {total(calls, name) / messages:.2f} calls, "
          f"{total(inclusive, name) / messages:.0f} instructions a message")
