#!/usr/bin/env python3
"""Writes the order in which the linker lays out the functions that a
standard-input message runs through (cmake/message_path.order).

Runs the standard-input row of bench_scpi_access_bench under callgrind,
counting only its rounds after the first (see LaterRoundsBegin), and lists
the functions of this build's own programs and libraries that ran at least
one instruction a message, most instructions first, by their symbol names.
lld puts the listed functions of each program or library side by side, at
the front of its code: after each 10-ms pause of the parser the message's
code is cold again, and side by side it spans a few pages instead of one or
two in each of the files it was compiled from. Names a library does not
define are left to the others; a function renamed since only falls back to
its place among the rest. Run it again when the message path changes much.

Usage: bench/stdin_code_order.py [bench_scpi_access_bench] [order file to write]
"""
import collections
import os
import sys

import later_rounds

args = sys.argv[1:]
bench = os.path.abspath(args[0] if args else "build/release/bench/bench_scpi_access_bench")
order = args[1] if len(args) > 1 else os.path.join(os.path.dirname(__file__), "..", "cmake", "message_path.order")
build = os.path.dirname(os.path.dirname(bench))

out = later_rounds.callgrind(bench, "--demangle=no")

costs, calls = later_rounds.self_costs(out)
own = collections.Counter()  # (object, function) -> instructions run in it
for obj, fn, _, cost in costs:
    own[(obj, fn)] += cost

messages = sum(n for name, n in calls.items() if "9CKvParser14HandleNextUnitE" in name)
if messages == 0:
    sys.exit("no message was handled")
hot = [(n, fn) for (o, fn), n in own.items() if n >= messages and os.path.abspath(o).startswith(build + os.sep)]
with open(order, "w") as file:
    file.writelines(f"{fn}\n" for n, fn in sorted(hot, key=lambda item: (-item[0], item[1])))
print(f"{len(hot)} functions of {messages} messages written to {os.path.relpath(order)}")
