// The object database between the host and the module peer, over the module
// link's datagram socket pair.
//
// Update: the host's Update of an owned object until the peer's 203 is back,
// for a typical object (nine members, shaped as a layer's injection object)
// and a statistics object (one error and three alarm records), beside the
// same bytes ping-ponged over a socket pair of the same kind without the
// database, a round of each in turn. Receive: the peer's 200 until a type-0x40 observer has run on the
// notification thread, beside the same ping-pong. Counters: p50 and p99 in
// microseconds and their ratios over the bare ping-pong ("x_bare_p50",
// "x_bare_p99"), and updates per second.
//
// Fan-out: one change told to 1, 16 and 256 observers of type 1 (in the
// caller's thread) and of type 0x40 (on the notification thread), per
// observer, beside a plain loop of the same virtual calls ("x_virtual"):
// for type 0x40 the loop runs on a thread of its own, woken for each change
// while the caller waits for the last call, as the database's caller does.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "instruments/transport/database/alarm_container.h"
#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/database/db_data.h"
#include "instruments/transport/link/db_host_platform_specific.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/database/error_container.h"
#include "instruments/transport/link/qo_connection.h"
#include "outside/module_peer/module_peer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 4000;

class Injection : public DbObject {
public:
    Injection() : DbObject(DbObjectIdentifier("Layer", "Injection"), false) {
        for (DbDataBase* member : std::initializer_list<DbDataBase*>{&enabled, &type, &mode, &rate, &rate_value,
                                                                      &count, &burst, &continuous, &state})
            AddMember(*member);
    }
    void SetDefaults() override {}
    DbData<bool> enabled{DbDataIdentifier("Enabled")};
    DbData<std::uint8_t> type{DbDataIdentifier("Type")};
    DbData<std::uint8_t> mode{DbDataIdentifier("Mode")};
    DbData<std::uint32_t> rate{DbDataIdentifier("Rate")};
    DbData<double> rate_value{DbDataIdentifier("RateValue")};
    DbData<std::uint16_t> count{DbDataIdentifier("Count")};
    DbData<std::uint32_t> burst{DbDataIdentifier("Burst")};
    DbData<bool> continuous{DbDataIdentifier("Continuous")};
    DbData<std::uint8_t> state{DbDataIdentifier("State")};
};

class Statistics : public DbObject {
public:
    Statistics() : DbObject(DbObjectIdentifier("Layer", "Statistics"), false) {
        for (DbDataBase* member : std::initializer_list<DbDataBase*>{&errors, &loss, &ais, &rdi}) AddMember(*member);
    }
    void SetDefaults() override {}
    DbData<ErrorContainer> errors{DbDataIdentifier("Errors")};
    DbData<AlarmContainer> loss{DbDataIdentifier("Loss")};
    DbData<AlarmContainer> ais{DbDataIdentifier("Ais")};
    DbData<AlarmContainer> rdi{DbDataIdentifier("Rdi")};
};

// Counts what it is told and wakes whoever waits for a count.
class Counter : public Observer {
public:
    void Update(Subject*, Argument*) override {
        told.fetch_add(1, std::memory_order_release);
        told.notify_all();
    }
    void WaitFor(std::uint64_t count) {
        for (std::uint64_t now = told.load(std::memory_order_acquire); now < count; now = told.load())
            told.wait(now);
    }
    std::atomic<std::uint64_t> told{0};
};

struct Percentiles {
    double p50, p99;
};
Percentiles Of(std::vector<double> microseconds) {
    std::sort(microseconds.begin(), microseconds.end());
    return {microseconds[microseconds.size() / 2], microseconds[microseconds.size() * 99 / 100]};
}

// One round of each, taken in turn so that both meet the same machine, then
// their samples in microseconds.
template <class Database, class Bare>
std::pair<std::vector<double>, std::vector<double>> TimeSideBySide(Database&& database, Bare&& bare) {
    for (int i = 0; i < kRounds / 10; ++i) {  // warm-up
        database();
        bare();
    }
    std::pair<std::vector<double>, std::vector<double>> samples;
    samples.first.reserve(kRounds);
    samples.second.reserve(kRounds);
    auto time = [](auto& round, std::vector<double>& into) {
        const auto start = Clock::now();
        round();
        into.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    };
    for (int i = 0; i < kRounds; ++i) {
        time(database, samples.first);
        time(bare, samples.second);
    }
    return samples;
}

// The bare ping-pong: `out` bytes one way, `back` bytes the other, over a
// datagram socket pair with an echoing thread, as the link and the peer use it.
class PingPong {
public:
    PingPong(std::size_t out, std::size_t back) : message_(out, 'm'), buffer_(4096) {
        ::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends_);
        echo_ = std::thread([this, back] {
            std::vector<char> buffer(4096), answer(back, 'a');
            for (;;) {
                const ssize_t length = ::recv(ends_[1], buffer.data(), buffer.size(), 0);
                if (length <= 0) return;
                ::send(ends_[1], answer.data(), answer.size(), 0);
            }
        });
    }
    ~PingPong() {
        ::send(ends_[0], "", 0, 0);  // ends the echo
        echo_.join();
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
    void operator()() {
        ::send(ends_[0], message_.data(), message_.size(), 0);
        ::recv(ends_[0], buffer_.data(), buffer_.size(), 0);
    }

private:
    int ends_[2] = {-1, -1};
    std::vector<char> message_, buffer_;
    std::thread echo_;
};

void Report(benchmark::State& state, const std::pair<std::vector<double>, std::vector<double>>& samples) {
    const auto& [database, bare] = samples;
    const Percentiles db = Of(database), plain = Of(bare);
    state.counters["p50_us"] = db.p50;
    state.counters["p99_us"] = db.p99;
    state.counters["bare_p50_us"] = plain.p50;
    state.counters["bare_p99_us"] = plain.p99;
    state.counters["x_bare_p50"] = db.p50 / plain.p50;
    state.counters["x_bare_p99"] = db.p99 / plain.p99;
    double total = 0;
    for (const double sample : database) total += sample;
    state.counters["per_second"] = database.size() / total * 1e6;
}

// The host's database with the peer at the other end of the link.
struct Link {
    explicit Link(DbObject& object) : object(object) {
        manager.Register(&object, true);
        object.RegisterOwner(&owner);
    }
    ~Link() {
        object.UnregisterOwner(&owner);
        manager.Unregister(&object);
        manager.Stop();
    }
    // The bytes of the object's update and of the peer's answer.
    std::size_t UpdateSize() {
        object.Update();
        peer.WaitForMessages(1, 5000);
        return peer.Messages().back().bytes.size();
    }
    std::size_t AnswerSize() const { return 2 + object.GetIdentifier().GetFullName().size(); }

    ModulePeer peer;
    QoConnection connection;
    const int opened = peer.Connect(connection);
    DbHostPlatformSpecific platform{&connection};
    DbManager manager{&platform};
    DbObject& object;
    DbOwner owner;
};

template <class Object>
void BM_UpdateRoundTrip(benchmark::State& state) {
    Object object;
    Link link(object);
    const std::size_t out = link.UpdateSize(), back = link.AnswerSize();
    PingPong bare(out, back);
    for (auto _ : state) Report(state, TimeSideBySide([&] { benchmark::DoNotOptimize(object.Update()); }, bare));
    state.counters["bytes"] = static_cast<double>(out);
}
BENCHMARK(BM_UpdateRoundTrip<Injection>)->Name("BM_UpdateRoundTrip/injection")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateRoundTrip<Statistics>)->Name("BM_UpdateRoundTrip/statistics")->Iterations(1)->Unit(benchmark::kMillisecond);

template <class Object>
void BM_ReceivedUpdate(benchmark::State& state) {
    Object object;
    Link link(object);
    const std::size_t out = link.UpdateSize();
    const auto message = link.peer.Messages().back();  // the same bytes, sent by the peer this time
    object.UnregisterOwner(&link.owner);
    Counter counter;
    object.Register(&counter, 0x40);
    std::uint64_t expected = 0;
    PingPong bare(out, 0);
    auto round = [&] {
        link.peer.Send(message.bytes);
        counter.WaitFor(++expected);
    };
    for (auto _ : state) Report(state, TimeSideBySide(round, bare));
    object.Unregister(&counter);
    object.RegisterOwner(&link.owner);
    state.counters["bytes"] = static_cast<double>(out);
}
BENCHMARK(BM_ReceivedUpdate<Injection>)->Name("BM_ReceivedUpdate/injection")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceivedUpdate<Statistics>)->Name("BM_ReceivedUpdate/statistics")->Iterations(1)->Unit(benchmark::kMillisecond);

// A thread that runs `work` once for each Post, taking each from a locked
// count and a condition as the notification thread takes each change.
class HandOff {
public:
    explicit HandOff(std::function<void()> work) : work_(std::move(work)), worker_([this] { Run(); }) {}
    ~HandOff() {
        {
            std::lock_guard hold(lock_);
            stopping_ = true;
        }
        posted_.notify_one();
        worker_.join();
    }
    void Post() {
        {
            std::lock_guard hold(lock_);
            ++pending_;
        }
        posted_.notify_one();
    }

private:
    void Run() {
        std::unique_lock hold(lock_);
        for (;;) {
            posted_.wait(hold, [this] { return stopping_ || pending_ > 0; });
            if (stopping_) return;
            --pending_;
            hold.unlock();
            work_();
            hold.lock();
        }
    }
    std::function<void()> work_;
    std::mutex lock_;
    std::condition_variable posted_;
    int pending_ = 0;
    bool stopping_ = false;
    std::thread worker_;
};

// One change told to range(0) observers of type range(1), per observer,
// beside the plain loop of the same virtual calls, on a thread of its own
// for the observers of the notification thread.
void BM_FanOut(benchmark::State& state) {
    const int observers = static_cast<int>(state.range(0));
    const auto type = static_cast<BYTE>(state.range(1));
    DbPlatformSpecific platform;
    DbManager manager(&platform);
    Injection object;
    manager.Register(&object, true);
    std::vector<std::unique_ptr<Counter>> counters;
    for (int i = 0; i < observers; ++i) {
        counters.push_back(std::make_unique<Counter>());
        object.Register(counters.back().get(), type);
    }
    std::uint64_t rounds = 0;
    auto notify = [&] {
        object.notifyClientOfChanges(0, 0xFF);
        counters.back()->WaitFor(++rounds);  // the last one told
    };
    const int passes = std::max(1, 20000 / observers);
    auto start = Clock::now();
    for (int i = 0; i < passes; ++i) notify();
    const double database = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    auto calls = [&] {
        for (auto& counter : counters) static_cast<Observer*>(counter.get())->Update(&object, nullptr);
    };
    std::unique_ptr<HandOff> hand_off = type == 0x40 ? std::make_unique<HandOff>(calls) : nullptr;
    start = Clock::now();
    for (int i = 0; i < passes; ++i) {
        if (!hand_off) {
            calls();
            continue;
        }
        hand_off->Post();
        counters.back()->WaitFor(++rounds);
    }
    const double plain = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    for (auto _ : state) benchmark::DoNotOptimize(rounds);
    state.counters["ns_per_observer"] = database / passes / observers;
    state.counters["virtual_ns_per_observer"] = plain / passes / observers;
    state.counters["x_virtual"] = database / plain;
    for (auto& counter : counters) object.Unregister(counter.get());
    manager.Unregister(&object);
    manager.Stop();
}
BENCHMARK(BM_FanOut)->ArgsProduct({{1, 16, 256}, {0x01, 0x40}})->ArgNames({"observers", "type"})->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
