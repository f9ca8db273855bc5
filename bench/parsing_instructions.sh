#!/bin/sh
# Instructions, allocations, lock round trips and atomic read-modify-writes
# per message of one row of the message-parsing benchmark, ours beside the
# peer's (callgrind).
#
# The row runs twice, for two lengths; the difference of the two runs
# divided by the difference of their messages (counted by the queue's
# Append) leaves the set-up out. In rows with the peer, the peer's share is
# what its input, error clear, pop and translation take; ours is the rest of
# the row's loop. Allocations, locks and atomic operations (the runs of
# lock-prefixed instructions and of exchanges with memory, found with
# objdump) count the whole row, both sides; the peer makes none of them.
# Usage: bench/parsing_instructions.sh ROW [path of bench_message_parsing_bench]
#   e.g. bench/parsing_instructions.sh ParameterFailureQueued
set -eu
row=$1
bench=${2:-build/release/bench/bench_message_parsing_bench}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

for length in 0.01 0.3; do
    valgrind --tool=callgrind --dump-instr=yes --callgrind-out-file="$dir/$length" "$bench" \
        --benchmark_filter="^$row/" --benchmark_min_time=$length >/dev/null 2>&1
    callgrind_annotate --inclusive=yes --threshold=100 "$dir/$length" >"$dir/$length.text"
done

python3 - "$dir" <<'EOF'
import re, subprocess, sys

def run(base):
    inclusive, calls, names, callee = {}, {}, {}, None
    for line in open(base + ".text"):
        m = re.match(r"^\s*([\d,]+)\s+\([^)]*\)\s+(.*)$", line)
        if m:
            inclusive.setdefault(m.group(2), int(m.group(1).replace(",", "")))
    for line in open(base):
        # Names are given once, at their first fn= or cfn= line.
        m = re.match(r"^(c?)fn=\((\d+)\)(?: (.*))?$", line.strip())
        if m:
            if m.group(3):
                names[m.group(2)] = m.group(3)
            if m.group(1):
                callee = names[m.group(2)]
        elif line.startswith("calls=") and callee:
            calls[callee] = calls.get(callee, 0) + int(line[6:].split()[0])
    return inclusive, calls

def atomic_runs(path):
    """Executions of atomic read-modify-write instructions in one run."""
    objects, runs, obj, address, call = {}, {}, None, 0, False
    for line in open(path):
        m = re.match(r"^ob=\((\d+)\)(?: (.*))?$", line.strip())
        if m:
            objects.setdefault(m.group(1), m.group(2))
            obj = objects[m.group(1)]
            continue
        m = re.match(r"^cob=\((\d+)\)(?: (.*))?$", line.strip())
        if m:
            objects.setdefault(m.group(1), m.group(2))
            continue
        if line.startswith("calls="):
            call = True
            continue
        m = re.match(r"^(0x[0-9a-f]+|[+-]\d+|\*)((?:\s+(?:[+-]?\d+|\*))+)$", line.strip())
        if not m:
            continue
        step = m.group(1)
        address = int(step, 16) if step.startswith("0x") else address + int(step) if step != "*" else address
        if call:  # the call line's cost is its callee's
            call = False
            continue
        runs[(obj, address)] = runs.get((obj, address), 0) + int(m.group(2).split()[-1])
    return runs

def atomic_addresses(objects):
    found = set()
    for obj in objects:
        if not obj or not obj.startswith("/"):
            continue
        listing = subprocess.run(["objdump", "-d", "--no-show-raw-insn", obj], capture_output=True, text=True).stdout
        for line in listing.splitlines():
            m = re.match(r"^\s*([0-9a-f]+):\s+(lock |xchg\s+\S*\()", line)
            if m:
                found.add((obj, int(m.group(1), 16)))
    return found

def total(table, pattern):
    return sum(v for k, v in table.items() if re.search(pattern, k))

(short_cost, short_calls), (long_cost, long_calls) = run(sys.argv[1] + "/0.01"), run(sys.argv[1] + "/0.3")
append = r"CKvMessageQueue::Append\("
messages = total(long_calls, append) - total(short_calls, append)
if messages <= 0:
    sys.exit("the two runs gave the same number of messages")
per = lambda table_long, table_short, pattern: (total(table_long, pattern) - total(table_short, pattern)) / messages
loop = per(long_cost, short_cost, r":\(anonymous namespace\)::Run\(")
peer = per(long_cost, short_cost, r"\?\?\?:SCPI_(Input|ErrorClear|ErrorPop|ErrorTranslate) ")
short_runs, long_runs = atomic_runs(sys.argv[1] + "/0.01"), atomic_runs(sys.argv[1] + "/0.3")
atomic = atomic_addresses({obj for obj, _ in long_runs})
atomics = sum(long_runs.get(a, 0) - short_runs.get(a, 0) for a in atomic) / messages
print(f"messages {messages}: ours {loop - peer:.0f} instructions", end="")
print(f", the peer {peer:.0f}, peer / ours {peer / (loop - peer):.3f}" if peer else "")
print(f"allocations {per(long_calls, short_calls, r'^operator new'):.2f}, "
      f"lock round trips {per(long_calls, short_calls, r'^(pthread_mutex_lock|EnterCriticalSection)'):.2f}, "
      f"atomic read-modify-writes {atomics:.2f} a message")
EOF
