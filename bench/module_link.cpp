// The module link's costs beside their baselines, measured in the same run:
//   - SendAcknowledged of 64- and 2032-byte payloads to the module peer over
//     UDP loopback, on one CPU and on two (round trip p50/p99 and mean, the
//     calling thread's CPU per send), beside a bare UDP ping-pong of the same
//     datagrams (headers included) between two plain sockets, in alternating
//     batches; aims 1.3 (p50), 2 (p99) and 1.5 (CPU);
//   - a pool Allocate/Release pair beside a mutex-guarded free list, within
//     twice it.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <numeric>
#include <thread>
#include <utility>
#include <vector>

#include "bench/round_timing.h"
#include "instruments/transport/link/packet_buffer_pool.h"
#include "instruments/transport/link/qo_connection.h"
#include "outside/module_peer/module_peer.h"
#include "platform/win/futex.h"

namespace {

// The CPUs the run may take, from the first one allowed: the bench's
// threads, the link's and the peer's are made after it, so they all share them.
class PinnedTo {
public:
    explicit PinnedTo(int count) {
        ::sched_getaffinity(0, sizeof before_, &before_);
        cpu_set_t chosen;
        CPU_ZERO(&chosen);
        for (int cpu = 0; cpu < CPU_SETSIZE && taken_ < count; ++cpu)
            if (CPU_ISSET(cpu, &before_)) {
                CPU_SET(cpu, &chosen);
                ++taken_;
            }
        ::sched_setaffinity(0, sizeof chosen, &chosen);
    }
    ~PinnedTo() { ::sched_setaffinity(0, sizeof before_, &before_); }
    int Taken() const { return taken_; }

private:
    cpu_set_t before_;
    int taken_ = 0;
};

// A plain socket that echoes a 20-byte acknowledgement from a thread of its
// own, as the module peer answers from its socket's thread, and two host
// sockets connected to it: one whose caller receives the answer itself, and
// one read by a receive thread that hands each answer to the caller as the
// link's receive thread does (the caller gives up its CPU once, then waits).
class BareUdpEcho {
public:
    BareUdpEcho() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(module_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(module_, reinterpret_cast<sockaddr*>(&address), &length);
        for (const int host : {host_, relayed_})
            ::connect(host, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        echo_ = std::thread([this] { Echo(); });
        relay_ = std::thread([this] { Relay(); });
    }
    ~BareUdpEcho() {
        stop_ = true;
        ::shutdown(relayed_, SHUT_RDWR);
        relay_.join();
        echo_.join();
        for (const int socket : {host_, relayed_, module_}) ::close(socket);
    }
    void RoundTrip(const std::vector<std::uint8_t>& datagram) {
        std::uint8_t answer[64];
        ::send(host_, datagram.data(), datagram.size(), 0);
        ::recv(host_, answer, sizeof answer, 0);
    }
    // The caller marks the word before it sleeps on it, as the link's sender does.
    void RelayedRoundTrip(const std::vector<std::uint8_t>& datagram) {
        answer_.store(kAwaited);
        ::send(relayed_, datagram.data(), datagram.size(), 0);
        if (answer_.load() != kAnswered) sched_yield();
        for (;;) {
            std::uint32_t seen = kAwaited;
            if (!answer_.compare_exchange_strong(seen, kSleeping) && seen == kAnswered) return;
            quor::win::futex_wait(answer_, kSleeping);
        }
    }

private:
    void Echo() {
        std::uint8_t datagram[4096];
        while (!stop_) {
            pollfd entry{module_, POLLIN, 0};
            if (::poll(&entry, 1, 50) != 1) continue;
            sockaddr_in from{};
            socklen_t size = sizeof from;
            if (::recvfrom(module_, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &size) > 0)
                ::sendto(module_, datagram, 20, 0, reinterpret_cast<const sockaddr*>(&from), size);
        }
    }
    void Relay() {
        std::uint8_t answer[64];
        while (::recv(relayed_, answer, sizeof answer, 0) > 0 && !stop_)
            if (answer_.exchange(kAnswered) == kSleeping) quor::win::futex_wake_one(answer_);
    }

    const int host_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int relayed_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int module_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    std::atomic<bool> stop_{false};
    enum : std::uint32_t { kAwaited, kSleeping, kAnswered };
    std::atomic<std::uint32_t> answer_{kAwaited};
    std::thread echo_, relay_;
};

// What one side's round trips took: each trip's wall time, and the calling
// thread's CPU time over all of them.
struct Side {
    std::vector<double> trips;
    double cpu_us = 0;

    template <class Trip>
    void Batch(int count, Trip&& trip) {
        const auto cpu = quor::bench::ThreadCpuClock::now();
        for (int i = 0; i < count; ++i) trips.push_back(quor::bench::RoundMicros(trip));
        cpu_us += std::chrono::duration<double, std::micro>(quor::bench::ThreadCpuClock::now() - cpu).count();
    }
    double Mean() const { return std::accumulate(trips.begin(), trips.end(), 0.0) / static_cast<double>(trips.size()); }
    double CpuPerTrip() const { return cpu_us / static_cast<double>(trips.size()); }
};

// SendAcknowledged of completions, which the peer acknowledges without a
// database answer, beside the bare ping-pong of the same datagrams (the
// link's 16 bytes of headers included), in alternating batches on the same
// CPUs (one, or two): the bare loop's caller waits in its own receive
// ("x_bare_*"); the relayed one's waits, as the link's does, for a receive
// thread to hand the answer on, a thread switch more a trip ("x_relayed_*").
void BM_SendAcknowledgedBesideBareUdp(benchmark::State& state) {
    PinnedTo pinned(static_cast<int>(state.range(1)));
    if (pinned.Taken() < state.range(1)) {
        state.SkipWithError("fewer CPUs allowed than the row runs on");
        return;
    }
    ModulePeer peer;
    peer.KeepRecords(false);  // a long run would otherwise keep every datagram
    QoConnection connection;
    if (peer.Connect(connection) != 0) {
        state.SkipWithError("no session with the peer");
        return;
    }
    BareUdpEcho bare;
    const auto size = static_cast<std::uint32_t>(state.range(0));
    const std::vector<std::uint8_t> datagram(size + 16, 0xCB);
    constexpr int kBatch = 50;
    Side link, plain, relayed;
    bool acknowledged = true;
    for (auto _ : state) {
        link.Batch(kBatch, [&] {
            std::uint32_t room = 0;
            std::uint8_t* payload = connection.AllocateBuffer(room, 7);
            std::fill(payload, payload + size, 0);
            payload[0] = ModulePeer::Completed;
            acknowledged = connection.SendAcknowledged(payload, size) && acknowledged;
        });
        plain.Batch(kBatch, [&] { bare.RoundTrip(datagram); });
        relayed.Batch(kBatch, [&] { bare.RelayedRoundTrip(datagram); });
    }
    if (!acknowledged) state.SkipWithError("not acknowledged");
    const auto ours = quor::bench::PercentilesOf(link.trips);
    const auto floor = quor::bench::PercentilesOf(plain.trips);
    const auto handed = quor::bench::PercentilesOf(relayed.trips);
    const std::pair<const char*, double> figures[] = {
        {"p50_us", ours.p50},
        {"p99_us", ours.p99},
        {"cpu_us", link.CpuPerTrip()},
        {"bare_p50_us", floor.p50},
        {"bare_p99_us", floor.p99},
        {"bare_cpu_us", plain.CpuPerTrip()},
        {"x_bare_p50", ours.p50 / floor.p50},
        {"x_bare_p99", ours.p99 / floor.p99},
        {"x_bare_mean", link.Mean() / plain.Mean()},
        {"x_bare_cpu", link.CpuPerTrip() / plain.CpuPerTrip()},
        {"x_relayed_p50", ours.p50 / handed.p50},
        {"x_relayed_p99", ours.p99 / handed.p99},
        {"x_relayed_cpu", link.CpuPerTrip() / relayed.CpuPerTrip()},
        // The least the link can reach beside the bare loop while its
        // receive thread takes every acknowledgement.
        {"floor_x_bare_p50", handed.p50 / floor.p50},
        {"floor_x_bare_p99", handed.p99 / floor.p99},
        {"floor_x_bare_cpu", relayed.CpuPerTrip() / plain.CpuPerTrip()},
    };
    for (const auto& [name, value] : figures) state.counters[name] = value;
}
BENCHMARK(BM_SendAcknowledgedBesideBareUdp)
    ->ArgNames({"bytes", "cpus"})
    ->ArgsProduct({{64, 2032}, {1, 2}})
    ->Iterations(100)
    ->UseRealTime();

void BM_PoolAllocateRelease(benchmark::State& state) {
    PacketBufferPool pool;
    for (auto _ : state) {
        std::uint8_t* block = pool.Allocate();
        benchmark::DoNotOptimize(block);
        pool.Release(block);
    }
}
BENCHMARK(BM_PoolAllocateRelease);

void BM_MutexFreeList(benchmark::State& state) {
    std::vector<std::uint8_t> memory(PacketBufferPool::kBlockCount * PacketBufferPool::kBlockSize);
    std::vector<std::uint8_t*> free;
    for (std::size_t i = 0; i < PacketBufferPool::kBlockCount; ++i) free.push_back(&memory[i * PacketBufferPool::kBlockSize]);
    std::mutex lock;
    for (auto _ : state) {
        std::uint8_t* block = nullptr;
        {
            std::lock_guard<std::mutex> hold(lock);
            block = free.back();
            free.pop_back();
        }
        benchmark::DoNotOptimize(block);
        std::lock_guard<std::mutex> hold(lock);
        free.push_back(block);
    }
}
BENCHMARK(BM_MutexFreeList);

}  // namespace

BENCHMARK_MAIN();
