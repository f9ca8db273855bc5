#!/bin/sh
# System calls and thread switches per call of the remoting benchmark, over
# every process and thread it runs (Linux perf, with tracepoints readable).
#
# Calls across processes (BM_RemoteOverLocal): both sides send each frame
# with one sendmsg(2), so each side is counted on its own. A call is the
# calling thread's sendmsg on a socket and its polls and receives until
# its next sendmsg or another system call. A peer thread belongs to the
# socket after whose sendmsg it receives; another thread of a peer process
# belongs to that peer. Only what happens while the calling thread is in
# its calls is counted, so that the set-up (the server's start, the
# child's fork) stays out. The threads of the calling process other than
# the calling thread are the remoting's own (its watchman) and are shown
# apart, per call across processes.
#
# The network link (BM_NetworkLink): only the bare ping-pong over plain TCP
# uses send(2), one on each end a round trip; the bare round trips' own
# system calls are taken off, eight (a send and a receive on each end, over
# plain TCP and over TLS); their thread switches (about two a round trip)
# stay in. Warm-up runs count on both sides alike.
# Usage: bench/remoting_syscalls.sh [path of bench_remoting_bench]
set -eu
bench=${1:-build/release/bench/bench_remoting_bench}
data=$(mktemp)
text=$(mktemp)
trap 'rm -f "$data" "$text"' EXIT

record() {
    perf record -q -o "$data" -e raw_syscalls:sys_enter -e sched:sched_switch -- \
        "$bench" --benchmark_filter="$1" >/dev/null 2>&1
    perf script -i "$data" -F comm,pid,tid,event,trace 2>/dev/null >"$text"
}

record BM_RemoteOverLocal
# Fields: comm, pid/tid, event, then for a system call "NR", its number and
# "(first argument,".
awk '
    function ids(field) { split(field, part, "/"); pid = part[1]; tid = part[2] }
    NR == FNR { if ($3 ~ /sys_enter/ && ($5 == 44 || $5 == 46)) { ids($2); sends[tid]++ } next }
    FNR == 1 { for (t in sends) if (sends[t] > sends[caller]) caller = t }
    {
        ids($2)
        entry = $3 ~ /sys_enter/
        if (tid == caller) {
            own = pid
            if (entry) {
                if ($5 == 44 || $5 == 46) { socket = $6; gsub(/[(,]/, "", socket); on = 1; calls[socket]++ }
                else if ($5 != 7 && $5 != 45) on = 0
                if (on) own_calls[socket]++
            } else if (on) own_switches[socket]++
            next
        }
        if (!on) next
        process[tid] = pid; name[tid] = $1
        if (entry) { calls_of[tid]++; if ($5 == 45) votes[tid, socket]++ }
        else switches_of[tid]++
    }
    END {
        for (key in votes) {
            split(key, k, SUBSEP)
            if (votes[key] > best[k[1]]) { best[k[1]] = votes[key]; side[k[1]] = k[2] }
        }
        for (t in process) if (!(t in side)) for (u in side) if (process[u] == process[t]) side[t] = side[u]
        for (t in process) {
            if (t in side) {
                peer_calls[side[t]] += calls_of[t]; peer_switches[side[t]] += switches_of[t]
                if (process[t] != own) peer[side[t]] = name[t]
            } else if (process[t] == own) { rest_calls += calls_of[t]; rest_switches += switches_of[t] }
        }
        for (s in calls) {
            if (calls[s] < 100) continue
            n = calls[s]
            printf "BM_RemoteOverLocal, socket %s to %s: %d calls; per call: caller %.2f system calls, %.2f switches; peer %.2f system calls, %.2f switches\n",
                   s, peer[s], n, own_calls[s] / n, own_switches[s] / n, peer_calls[s] / n, peer_switches[s] / n
            if (peer[s] ~ /probe/) remote = n
        }
        if (remote) printf "BM_RemoteOverLocal, the calling process'"'"'s other threads: per call across processes %.3f system calls, %.3f switches\n",
                           rest_calls / remote, rest_switches / remote
    }' "$text" "$text"

record BM_NetworkLink
awk -v bare=8 '
    /sys_enter/ { syscalls++; if ($5 == 44) sends++ }
    /sched_switch/ { switches++ }
    END {
        n = sends / 2
        if (n == 0) { print "BM_NetworkLink: no round trips seen"; exit 1 }
        printf "BM_NetworkLink: %d calls; per call %.2f system calls, %.2f thread switches (%d bare system calls taken off)\n",
               n, syscalls / n - bare, switches / n, bare
    }' "$text"
