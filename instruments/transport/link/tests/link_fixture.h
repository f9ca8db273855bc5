#pragma once
// What the link's tests share: the module peer on its loopback address, a
// connection to it on a clock the test advances, and the datagrams as hex.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "instruments/transport/link/qo_connection.h"
#include "instruments/transport/link/qo_connection_buffer.h"
#include "instruments/transport/runtime/observer.h"
#include "instruments/transport/link/tests/temporary_root.h"
#include "outside/module_peer/module_peer.h"
#include "platform/win/debug_output.h"
#include "platform/win/model_clock.h"
#include "platform/win/system_info.h"

namespace link_testing {

// What the connection tells its observers: the module's payloads, in
// order, their buffers given back, and each change of its answering.
class ConnectionWatch : public Observer {
public:
    using Bytes = std::vector<std::uint8_t>;
    explicit ConnectionWatch(QoConnection& connection) : connection_(connection) {
        connection_.Register(this, 0x04);
        connection_.GetAnsweringSubject().Register(this, 0x04);
    }
    ~ConnectionWatch() override {
        connection_.GetAnsweringSubject().Unregister(this);
        connection_.Unregister(this);
    }
    void Update(Subject*, Argument* argument) override {
        std::lock_guard<std::mutex> hold(mutex_);
        if (auto* packet = dynamic_cast<QoConnectionBuffer*>(argument)) {
            payloads_.emplace_back(packet->data, packet->data + packet->length);
            connection_.ReleaseBuffer(packet->data);
        } else if (const auto* change = dynamic_cast<const QoModuleAnswering*>(argument)) {
            answering_.push_back(change->answering);
        }
        changed_.notify_all();
    }
    bool WaitFor(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, bound, [&] { return payloads_.size() >= count; });
    }
    std::vector<Bytes> Payloads() {
        std::lock_guard<std::mutex> hold(mutex_);
        return payloads_;
    }
    // The changes told once `count` came, or when the bound passed.
    std::vector<bool> Answering(std::size_t count = 0) {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait_for(hold, std::chrono::seconds(5), [&] { return answering_.size() >= count; });
        return answering_;
    }

private:
    QoConnection& connection_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Bytes> payloads_;
    std::vector<bool> answering_;
};

// Advances the clock by `step` each time a waiter sleeps on it, `rounds`
// times at most (each bounded).
class Advancer {
public:
    Advancer(CManualClock& clock, int rounds, DWORD step)
        : thread_([&clock, rounds, step] {
              for (int round = 0; round < rounds && clock.WaitForSleepers(1); ++round) clock.Advance(step);
          }) {}
    ~Advancer() { thread_.join(); }

private:
    std::thread thread_;
};

template <class Connection>
class LinkTestOf : public ::testing::Test {
protected:
    LinkTestOf() { quor::win::clear_trace(); }

    int Open() { return peer.Connect(connection, &clock); }
    std::string Datagram(std::size_t index) const {
        EXPECT_TRUE(peer.WaitForDatagrams(index + 1, 5000));
        const auto datagrams = peer.Datagrams();
        return index < datagrams.size() ? ModulePeer::ToHex(datagrams[index]) : "none";
    }
    // The buffer of an acknowledged send with `bytes` as payload.
    std::uint8_t SendPayload(const std::vector<std::uint8_t>& bytes) {
        std::uint32_t room = 0;
        std::uint8_t* payload = connection.AllocateBuffer(room, 7);
        if (!payload) return 0;
        std::copy(bytes.begin(), bytes.end(), payload);
        return connection.SendAcknowledged(payload, static_cast<std::uint32_t>(bytes.size()));
    }
    bool PoolFull() const {
        return connection.GetPool().WaitForFree(PacketBufferPool::kBlockCount, std::chrono::seconds(5));
    }

    TemporaryRoot root;  // before the connection, which reads its settings
    ModulePeer peer;
    CManualClock clock;
    Connection connection;
};
using LinkTest = LinkTestOf<QoConnection>;

// "42 6F" for "Bo".
inline std::string TextHex(const std::string& text) {
    return ModulePeer::ToHex(std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace link_testing
