"""The standard-input row of bench_scpi_access_bench under callgrind,
counted only over its rounds after the first (the bench marks them; see
LaterRoundsBegin): what runs once a process or a session, or on its first
message, stays out, however often its loops turn."""
import collections
import glob
import os
import re
import subprocess
import sys
import tempfile


def callgrind(bench, *options):
    """The callgrind output of the later rounds of `bench`, run with `options`."""
    base = os.path.join(tempfile.mkdtemp(), "callgrind.out")
    subprocess.run(["valgrind", "--tool=callgrind", *options, f"--callgrind-out-file={base}",
                    "--zero-before=*LaterRoundsBegin*", "--dump-before=*LaterRoundsEnd*", bench,
                    "--benchmark_filter=StandardInputIdentification/1"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    out = base + ".1"  # the part from the second round to the end of input
    if not os.path.exists(out):
        sys.exit(f"no part was dumped ({glob.glob(base + '*')}): is the bench's row marked?")
    return out


def self_costs(out):
    """The self costs of the callgrind output `out`: a list of (object,
    function, position, cost), the position being the first column (the
    address with --dump-instr=yes, else the line), and a Counter of the calls
    made to each function. A call's line is followed by its inclusive cost
    and, at the call's own position ("*"), by a line whose cost is not the
    times the call ran (it can be thousands for a call made a few times):
    neither is a self cost."""
    names = {"ob": {}, "fn": {}}
    costs, calls = [], collections.Counter()
    columns = 1
    obj = fn = callee = None
    position, after_call = 0, 0
    for line in open(out):
        line = line.rstrip("\n")
        if line.startswith("positions:"):
            columns = len(line.split()) - 1
        elif m := re.match(r"^(c?)(ob|fn)=\((\d+)\)(?: (.*))?$", line):
            table = names[m.group(2)]
            if m.group(4):
                table[m.group(3)] = m.group(4)
            name = table[m.group(3)]
            if m.group(1) and m.group(2) == "fn":
                callee = name
            elif not m.group(1):
                obj, fn = (name, fn) if m.group(2) == "ob" else (obj, name)
        elif line.startswith("calls="):
            calls[callee] += int(line[6:].split()[0])
            after_call = 1
        elif line[:1] in "0123456789+-*" and line:
            fields = line.split()
            a = fields[0]
            position = (position if a == "*" else position + int(a[1:], 0) if a[0] == "+"
                        else position - int(a[1:], 0) if a[0] == "-" else int(a, 0))
            if after_call == 1:
                after_call = 2  # the call's inclusive cost
            elif after_call == 2 and a == "*":
                after_call = 0  # the line at the call's own position
            else:
                after_call = 0
                if len(fields) > columns:
                    costs.append((obj, fn, position, int(fields[columns])))
    return costs, calls
