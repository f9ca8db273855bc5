#!/bin/sh
# Thread switches and system calls per exchange of bench_automation_relay
# at 5 bytes, in each process it runs (Linux perf, with tracepoints
# readable). Uvarin and the responder serve only the relay's exchanges:
# their figures are per exchange. The probe server serves the echo and one
# get of each round, the bench process makes all five calls of a round
# (the relay's three, the echo, the get): theirs are per call. A round is
# one exchange of each row; the 5-byte run has 5 iterations of 200 rounds.
# Pin it as the bench is pinned: taskset -c 3 bench/relay_switches.sh
# Usage: bench/relay_switches.sh [path of bench_automation_relay]
set -eu
bench=${1:-build/release/bench/bench_automation_relay}
rounds=1000
data=$(mktemp)
trap 'rm -f "$data"' EXIT
perf record -q -o "$data" -e raw_syscalls:sys_enter -e sched:sched_switch -- \
    "$bench" --benchmark_filter='/5/' 2>/dev/null | grep -o 'design_ratio=[0-9.]*'
# Fields: comm (which may hold spaces), pid/tid, event, then for a system
# call "NR" and its number.
perf script -i "$data" -F comm,pid,tid,event,trace 2>/dev/null | awk -v rounds="$rounds" '
    {
        for (at = 1; at < NF && $at !~ /^[0-9]+\/[0-9]+$/; at++) {}
        split($at, id, "/"); pid = id[1]
        if (at == 2) name[pid] = $1
        if ($(at + 1) ~ /sys_enter/) {
            calls[pid]++
            number = $(at + 3)
            if (number == 7 || number == 202 || number == 232) waits[pid, number]++
        } else if ($(at + 1) ~ /sched_switch/) switches[pid]++
    }
    END {
        for (p in name) {
            n = name[p] ~ /^Uvarin|^relay_test/ ? rounds : name[p] ~ /probe/ ? 2 * rounds : name[p] ~ /^bench/ ? 5 * rounds : 0
            if (!n || calls[p] < rounds) continue
            printf "%-16s per %-8s %5.2f switches, %5.2f system calls (poll %.2f, futex %.2f, epoll_wait %.2f)\n",
                   name[p], n == rounds ? "exchange" : "call", switches[p] / n, calls[p] / n,
                   waits[p, 7] / n, waits[p, 202] / n, waits[p, 232] / n
        }
    }' | sort
