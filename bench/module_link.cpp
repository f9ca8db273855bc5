// The module link's costs beside their baselines, measured in the same run:
//   - SendAcknowledged of 64- and 2032-byte payloads to the module peer over
//     UDP loopback (sends per second, round trip p50/p99), beside a bare UDP
//     ping-pong of the same datagrams (headers included) between two plain
//     sockets;
//   - a pool Allocate/Release pair beside a mutex-guarded free list.
// Aim: each within twice its baseline.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "instruments/transport/link/packet_buffer_pool.h"
#include "instruments/transport/link/qo_connection.h"
#include "outside/module_peer/module_peer.h"

namespace {

using Clock = std::chrono::steady_clock;

void ReportTrips(benchmark::State& state, std::vector<double>& trips) {
    if (trips.empty()) return;
    std::sort(trips.begin(), trips.end());
    state.counters["p50_us"] = trips[trips.size() / 2];
    state.counters["p99_us"] = trips[trips.size() * 99 / 100];
    state.counters["sends_per_s"] = benchmark::Counter(static_cast<double>(trips.size()), benchmark::Counter::kIsRate);
}

// Completions, which the peer acknowledges without a database answer.
void BM_SendAcknowledged(benchmark::State& state) {
    ModulePeer peer;
    peer.KeepRecords(false);  // a long run would otherwise keep every datagram
    QoConnection connection;
    if (peer.Connect(connection) != 0) {
        state.SkipWithError("no session with the peer");
        return;
    }
    const auto size = static_cast<std::uint32_t>(state.range(0));
    std::vector<double> trips;
    for (auto _ : state) {
        std::uint32_t room = 0;
        std::uint8_t* payload = connection.AllocateBuffer(room, 7);
        std::fill(payload, payload + size, 0);
        payload[0] = ModulePeer::Completed;
        const auto start = Clock::now();
        if (!connection.SendAcknowledged(payload, size)) state.SkipWithError("not acknowledged");
        trips.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    ReportTrips(state, trips);
}
BENCHMARK(BM_SendAcknowledged)->Arg(64)->Arg(2032)->UseRealTime();

// The same datagrams, headers included, to a plain socket that echoes a
// 20-byte acknowledgement.
void BM_BareUdpPingPong(benchmark::State& state) {
    const int host = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int module = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(module, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(module, reinterpret_cast<sockaddr*>(&address), &length);
    ::connect(host, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    std::atomic<bool> stop{false};
    std::thread echo([&] {
        std::uint8_t datagram[4096];
        while (!stop) {
            pollfd entry{module, POLLIN, 0};
            if (::poll(&entry, 1, 50) != 1) continue;
            sockaddr_in from{};
            socklen_t size = sizeof from;
            if (::recvfrom(module, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &size) > 0)
                ::sendto(module, datagram, 20, 0, reinterpret_cast<const sockaddr*>(&from), size);
        }
    });
    const std::vector<std::uint8_t> datagram(static_cast<std::size_t>(state.range(0)) + 16, 0xCB);
    std::vector<double> trips;
    std::uint8_t answer[64];
    for (auto _ : state) {
        const auto start = Clock::now();
        ::send(host, datagram.data(), datagram.size(), 0);
        ::recv(host, answer, sizeof answer, 0);
        trips.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    stop = true;
    echo.join();
    ::close(host);
    ::close(module);
    ReportTrips(state, trips);
}
BENCHMARK(BM_BareUdpPingPong)->Arg(64)->Arg(2032)->UseRealTime();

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
