#!/usr/bin/env python3
"""Writes the order in which the linker lays out the functions that the
start of standard-input mode runs (cmake/start_path.order), after those of
the message path (cmake/message_path.order, bench/stdin_code_order.py).

Sets up a machine root of its own as ./run.sh does, then runs the platform
application of the build under callgrind with one program message on its
standard input, and lists the functions of this build's own programs and
libraries that ran at all and are not on the message path, most
instructions first, by their symbol names. A function the start runs once
(a constructor of a static table, a layer's description, a registration)
touches its page; side by side, the start's code spans a part of each
library instead of nearly all of its pages, which the kernel maps in by 64
KiB around each first touch. Run it again when the start changes much.

Usage: bench/start_code_order.py [build folder] [order file to write]
"""
import collections
import os
import subprocess
import sys
import tempfile

import later_rounds

here = os.path.dirname(os.path.abspath(__file__))
source = os.path.dirname(here)
args = sys.argv[1:]
build = os.path.abspath(args[0] if args else os.path.join(source, "build", "release"))
order = args[1] if len(args) > 1 else os.path.join(source, "cmake", "start_path.order")

root = tempfile.mkdtemp(prefix="quor-start-")
env = dict(os.environ, QUOR_BUILD=build, QUOR_ROOT=root)
subprocess.run([os.path.join(source, "run.sh")], input=b"*IDN?\n", env=env, cwd=source,
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
out = os.path.join(root, "callgrind.out")
env["QUOR_MODULE_DIR"] = os.path.join(build, "lib")
subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no", f"--callgrind-out-file={out}",
                os.path.join(build, "bin", "quor-platform")],
               input=b"*IDN?\n", env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)

costs, _ = later_rounds.self_costs(out)
own = collections.Counter()  # function -> instructions run in it
for obj, fn, _, cost in costs:
    if obj and os.path.abspath(obj).startswith(build + os.sep):
        own[fn] += cost
with open(os.path.join(source, "cmake", "message_path.order")) as file:
    message_path = {line.strip() for line in file}
start = [(n, fn) for fn, n in own.items() if n > 0 and fn not in message_path]
with open(order, "w") as file:
    file.writelines(f"{fn}\n" for n, fn in sorted(start, key=lambda item: (-item[0], item[1])))
print(f"{len(start)} functions of the start written to {os.path.relpath(order)}")
