#pragma once
// What the link's tests share: the module peer on its loopback address, a
// connection to it on a clock the test advances, and the datagrams as hex.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "instruments/transport/link/qo_connection.h"
#include "instruments/transport/link/tests/temporary_root.h"
#include "outside/module_peer/module_peer.h"
#include "platform/win/debug_output.h"
#include "platform/win/model_clock.h"
#include "platform/win/system_info.h"

namespace link_testing {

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
