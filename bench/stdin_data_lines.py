#!/usr/bin/env python3
"""Data lines that standard-input messages touch (valgrind's lackey).

Runs the standard-input row of bench_scpi_access_bench under
`valgrind --tool=lackey --trace-mem=yes` and reads its trace through a
small filter (compiled here: the trace of the whole row is many gigabytes,
too much for Python): from the first instruction of LaterRoundsBegin to the
first of LaterRoundsEnd, the 64-byte data lines loaded or stored at least as
often as there were messages, as stdin_instructions.py counts code lines.
Gives them in all and by mapping of the process at that moment (heap and
thread stacks are anonymous memory under valgrind; a library's read-only
data holds its vtables and relocated constants, its writable data its
statics), with the 4-KiB pages they lie on.

Usage: bench/stdin_data_lines.py [bench_scpi_access_bench] [messages=150]
(150: the row's three later rounds of 50 lines.)
"""
import collections
import os
import subprocess
import sys
import tempfile

bench = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release/bench/bench_scpi_access_bench")
messages = int(sys.argv[2]) if len(sys.argv) > 2 else 150
# Valgrind loads a position-independent main program at this address.
PROGRAM_BASE = 0x108000

FILTER = r"""
#include <stdio.h>
#include <stdlib.h>
#define SLOTS (1u << 22)
static unsigned long keys[SLOTS];
static unsigned counts[SLOTS];
static void add(unsigned long line) {
    unsigned long h = (line * 0x9E3779B97F4A7C15ul) >> 42;
    for (;; ++h) {
        h &= SLOTS - 1;
        if (keys[h] == line || keys[h] == 0) { keys[h] = line; counts[h]++; return; }
    }
}
int main(int argc, char** argv) {
    unsigned long begin = strtoul(argv[1], 0, 16), end = strtoul(argv[2], 0, 16);
    unsigned least = (unsigned)atoi(argv[3]);
    char text[256];
    int on = 0, ended = 0;
    while (fgets(text, sizeof text, stdin)) {
        if (text[0] == 'I') {
            unsigned long at = strtoul(text + 3, 0, 16);
            if (!on && at == begin) on = 1;
            else if (on && at == end) { ended = 1; break; }
        } else if (on && text[0] == ' ' && (text[1] == 'L' || text[1] == 'S' || text[1] == 'M')) {
            char* comma;
            unsigned long at = strtoul(text + 3, &comma, 16), size = strtoul(comma + 1, 0, 10);
            for (unsigned long line = at >> 6; line <= (at + size - 1) >> 6; ++line) add(line);
        }
    }
    if (!ended) return 1;
    char copy[160];
    snprintf(copy, sizeof copy, "cp /proc/%s/maps %s", argv[4], argv[5]);
    if (system(copy) != 0) return 1;
    for (unsigned i = 0; i < SLOTS; ++i)
        if (keys[i] && counts[i] >= least) printf("%lx\n", keys[i] << 6);
    return 0;
}
"""


def marker(name):
    symbols = subprocess.run(["nm", "-C", bench], capture_output=True, text=True, check=True).stdout
    for line in symbols.splitlines():
        if line.endswith(f"{name}()"):
            return PROGRAM_BASE + int(line.split()[0], 16)
    sys.exit(f"{name} not found in {bench}: is the row marked?")


work = tempfile.mkdtemp()
source, program, trace, maps = (os.path.join(work, n) for n in ("filter.c", "filter", "trace", "maps"))
with open(source, "w") as out:
    out.write(FILTER)
subprocess.run(["cc", "-O2", source, "-o", program], check=True)
os.mkfifo(trace)
valgrind = subprocess.Popen(["valgrind", "--tool=lackey", "--trace-mem=yes", f"--log-file={trace}", bench,
                             "--benchmark_filter=StandardInputIdentification/1"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
with open(trace) as stream:
    hot = subprocess.run([program, f"{marker('LaterRoundsBegin'):x}", f"{marker('LaterRoundsEnd'):x}",
                          str(messages), str(valgrind.pid), maps], stdin=stream, capture_output=True, text=True)
valgrind.kill()
valgrind.wait()
if hot.returncode != 0:
    sys.exit("the filter did not see the later rounds end")

mappings = []
for line in open(maps):
    fields = line.split(None, 5)
    low, high = (int(x, 16) for x in fields[0].split("-"))
    path = fields[5].strip() if len(fields) > 5 else ""
    mappings.append((low, high, f"{os.path.basename(path) or '[anonymous]'} {fields[1]}"))
lines = collections.Counter()
pages = collections.defaultdict(set)
for text in hot.stdout.split():
    address = int(text, 16)
    name = next((n for low, high, n in mappings if low <= address < high), "?")
    lines[name] += 1
    pages[name].add(address >> 12)
print(f"data lines a message touches: {sum(lines.values())}, on {sum(len(p) for p in pages.values())} pages")
for name, count in lines.most_common():
    print(f"  {name}: lines {count}, pages {len(pages[name])}")
