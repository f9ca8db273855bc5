// Bytes per second of one large response leaving the RS-232 channel over a
// pseudo-terminal pair, the far end drained by a thread of its own: the
// channel's write path (2048-byte writes, then the end-of-string sequence)
// and the serial layer below it. A pseudo-terminal ignores the baud rate, so
// the figure is the software's own; "line_limit" is what a real line at
// the configured 115200 baud, 8N1 (10 bits a byte), could carry, and
// "x_line" the measured rate divided by it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/fresh_root.h"
#include "platform/win/tests/pty_pair.h"
#include "remote/exchange/kv_comm_rs232.h"
#include "remote/exchange/tests/fake_monitor.h"
#include "remote/exchange/tests/fake_rs232_settings.h"
#include "remote/exchange/tests/loopback_channel.h"

namespace {

using namespace quor::remote;
using namespace quor::remote::testing;

constexpr double kLineLimit = 115200.0 / 10;

// A fresh machine root with COM1 linked to a pseudo-terminal whose master a
// thread reads and counts.
class SerialLine {
public:
    SerialLine() {
        if (!root_.ok()) return;
        pty_.link_as(root_.path(), "COM1");
        drain_ = std::thread([this] {
            while (running_) {
                const std::size_t got = pty_.read_available(std::chrono::milliseconds(20)).size();
                if (got == 0) std::this_thread::yield();
                received_ += got;
            }
        });
    }
    ~SerialLine() {
        running_ = false;
        if (drain_.joinable()) drain_.join();
    }
    std::size_t received() const { return received_; }

private:
    quor::bench::FreshRoot root_;
    quor::win::testing::PtyPair pty_;
    std::atomic<bool> running_{true};
    std::atomic<std::size_t> received_{0};
    std::thread drain_;
};

void BM_LargeResponseOverPty(benchmark::State& state) {
    SerialLine line;
    auto settings = FakeRs232Settings::Create();
    auto monitor = FakeMonitor::Create();
    RecordingOwner owner;
    CKvCommRs232 channel;
    if (channel.InitiateCommunication(settings->GetUnknown(), monitor, &owner) != S_OK) {
        state.SkipWithError("the channel did not open");
        return;
    }
    const std::string response(static_cast<std::size_t>(state.range(0)), 'x');
    const std::size_t per_response = response.size() + 2;  // with "\r\n"
    std::size_t expected = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        channel.SendResponse(static_cast<ULONG>(response.size()), reinterpret_cast<const BYTE*>(response.data()),
                             false);
        channel.SendResponse(0, nullptr, true);
        expected += per_response;
        while (line.received() < expected) std::this_thread::yield();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    channel.TerminateCommunication();
    state.SetBytesProcessed(static_cast<int64_t>(expected));
    state.counters["line_limit"] = kLineLimit;
    state.counters["x_line"] = static_cast<double>(expected) / elapsed.count() / kLineLimit;
}
BENCHMARK(BM_LargeResponseOverPty)->Arg(64 << 10)->Arg(1 << 20)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
