#!/bin/sh
# System calls and thread switches per call of the remoting benchmark, over
# every process and thread it runs (Linux perf, with tracepoints readable).
# Only the bare ping-pong over plain sockets uses send(2): each of its round
# trips is one send and one receive on each end. Every bare round trip (one
# for calls across processes; plain TCP and TLS for the network link) is
# four system calls, which are taken off; their thread switches (about two a
# round trip) stay in. Warm-up runs count on both sides alike.
# Usage: bench/remoting_syscalls.sh [path of bench_remoting_bench]
set -eu
bench=${1:-build/release/bench/bench_remoting_bench}
data=$(mktemp)
trap 'rm -f "$data"' EXIT
for side in BM_RemoteOverLocal:1 BM_NetworkLink:2; do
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
            printf "%s: %d calls; per call %.2f system calls, %.2f thread switches (with %d bare round trips'"'"')\n",
                   name, n, syscalls / n - 4 * bare, switches / n, bare
        }'
done
