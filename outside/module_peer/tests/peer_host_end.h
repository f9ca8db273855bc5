#pragma once
// The host's end of the link to a module peer, for the peer's tests: sends
// database payloads acknowledged and keeps what the peer sends, read with a
// bound.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "instruments/transport/runtime/observer.h"
#include "instruments/transport/link/qo_connection.h"
#include "instruments/transport/link/qo_connection_buffer.h"
#include "outside/module_peer/module_peer.h"

class PeerTest : public ::testing::Test, public Observer {
protected:
    PeerTest() {
        opened = peer.Connect(connection);
        connection.Register(this, 0x04);
    }
    ~PeerTest() override { connection.Unregister(this); }

    void Update(Subject*, Argument* argument) override {
        auto* packet = static_cast<QoConnectionBuffer*>(argument);
        const std::vector<std::uint8_t> bytes(packet->data, packet->data + packet->length);
        connection.ReleaseBuffer(packet->data);
        std::lock_guard<std::mutex> hold(mutex_);
        received_.push_back(ModulePeer::ToHex(bytes));
        changed_.notify_all();
    }
    bool SendBytes(const std::vector<std::uint8_t>& bytes) {
        std::uint32_t room = 0;
        std::uint8_t* payload = connection.AllocateBuffer(room, 7);
        if (!payload || bytes.size() > room) return false;
        std::copy(bytes.begin(), bytes.end(), payload);
        return connection.SendAcknowledged(payload, static_cast<std::uint32_t>(bytes.size())) != 0;
    }
    bool SendHex(const std::string& hex) { return SendBytes(ModulePeer::FromHex(hex)); }
    // The next payload of the peer, or "none" when nothing came within `milliseconds`.
    std::string Next(int milliseconds = 5000) {
        std::unique_lock<std::mutex> hold(mutex_);
        if (!changed_.wait_for(hold, std::chrono::milliseconds(milliseconds), [&] { return !received_.empty(); }))
            return "none";
        std::string next = received_.front();
        received_.pop_front();
        return next;
    }

    ModulePeer peer;
    QoConnection connection;
    int opened = -1;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> received_;
};
