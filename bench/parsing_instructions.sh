#!/bin/sh
# Instructions, allocations and lock round trips per message of one row of
# the message-parsing benchmark, ours beside the peer's (callgrind).
#
# The row runs twice, for two lengths; the difference of the two runs
# divided by the difference of their messages (counted by the queue's
# Append) leaves the set-up out. In rows with the peer, the peer's share is
# what its input, error clear, pop and translation take; ours is the rest of
# the row's loop. Allocations and locks count the whole row, both sides.
# Usage: bench/parsing_instructions.sh ROW [path of bench_message_parsing_bench]
#   e.g. bench/parsing_instructions.sh ParameterFailureQueued
set -eu
row=$1
bench=${2:-build/release/bench/bench_message_parsing_bench}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

for length in 0.01 0.3; do
    valgrind --tool=callgrind --callgrind-out-file="$dir/$length" "$bench" \
        --benchmark_filter="^$row/" --benchmark_min_time=$length >/dev/null 2>&1
    callgrind_annotate --inclusive=yes --threshold=100 "$dir/$length" >"$dir/$length.text"
done

python3 - "$dir" <<'EOF'
import re, sys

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
print(f"messages {messages}: ours {loop - peer:.0f} instructions", end="")
print(f", the peer {peer:.0f}, peer / ours {peer / (loop - peer):.3f}" if peer else "")
print(f"allocations {per(long_calls, short_calls, r'^operator new'):.2f}, "
      f"lock round trips {per(long_calls, short_calls, r'^(pthread_mutex_lock|EnterCriticalSection)'):.2f} a message")
EOF
