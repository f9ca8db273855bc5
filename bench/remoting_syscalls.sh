#!/bin/sh
# System calls and thread switches per call of the remoting benchmark, over
# every process and thread it runs (Linux perf, with tracepoints readable).
# Only the bare ping-pongs over plain sockets use send(2): each of their
# round trips is one send on each end. The bare round trips' own system
# calls are taken off: across processes six (the caller's send, poll and
# receive; the peer's epoll wait, receive and send, as a call's), for the
# network link eight (a send and a receive on each end, over plain TCP and
# over TLS); their thread switches (about two a round trip) stay in.
# Warm-up runs count on both sides alike.
# Usage: bench/remoting_syscalls.sh [path of bench_remoting_bench]
set -eu
bench=${1:-build/release/bench/bench_remoting_bench}
data=$(mktemp)
trap 'rm -f "$data"' EXIT
for side in BM_RemoteOverLocal:6 BM_NetworkLink:8; do
    filter=${side%:*}
    bare=${side#*:}
    perf record -q -o "$data" -e raw_syscalls:sys_enter -e sched:sched_switch -- \
        "$bench" --benchmark_filter="$filter" >/dev/null 2>&1
    perf script -i "$data" -F event,trace 2>/dev/null | awk -v name="$filter" -v bare="$bare" '
        /sys_enter/ { syscalls++; if ($3 == 44) sends++ }
        /sched_switch/ { switches++ }
        END {
            n = sends / 2
            if (n == 0) { print name ": no round trips seen"; exit 1 }
            printf "%s: %d calls; per call %.2f system calls, %.2f thread switches (%d bare system calls taken off)\n",
                   name, n, syscalls / n - bare, switches / n, bare
        }'
done
