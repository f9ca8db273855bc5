/*
 * Runs a QoConnection against a module peer and checks what must hold around a session: the room
 * for headers, who owns a buffer, which observers hear of a packet and what stays registered after
 * a close. Buffers come from the connection's own pool and go back through a send or
 * ReleaseBuffer, so a full pool at the end shows that none was lost. Open builds the layers and
 * Close takes part of them down, so a send needs an Open before it, also after a close.
 */
#include "instruments/transport/link/qo_connection.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "instruments/transport/runtime/observer.h"
#include "instruments/transport/link/protocol_id.h"
#include "instruments/transport/link/qo_connection_buffer.h"
#include "instruments/transport/link/qo_socket.h"
#include "instruments/transport/link/session_layer.h"
#include "instruments/transport/link/tests/link_fixture.h"

namespace {

// Counts the packets it is told and gives each buffer back.
class CountingObserver : public Observer {
public:
    explicit CountingObserver(QoConnection& connection) : connection_(connection) {}
    // Gives the buffer back before it counts, so once WaitFor has returned, the buffers of the
    // counted packets are released. Each observer does this for itself, also when two are told of
    // the same packet.
    void Update(Subject*, Argument* argument) override {
        auto* packet = static_cast<QoConnectionBuffer*>(argument);
        connection_.ReleaseBuffer(packet->data);
        std::lock_guard<std::mutex> hold(mutex_);
        ++count_;
        changed_.notify_all();
    }
    bool WaitFor(int count) {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, std::chrono::seconds(5), [&] { return count_ >= count; });
    }
    int Count() {
        std::lock_guard<std::mutex> hold(mutex_);
        return count_;
    }

private:
    QoConnection& connection_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

class ConnectionTest : public link_testing::LinkTest {};

}  // namespace

TEST_F(ConnectionTest, HeaderSpaceByMaskBeforeAndAfterTheLayersAreBuilt) {
    // Each layer in the mask takes its header from the 2048 bytes: 4 for mask 2, 12 for mask 4,
    // none for mask 1, so 7 leaves 2048 - 4 - 12 = 2032. Before the layers are built, a mask with
    // bit 1 or 2 gives 0, while 4 already has its room.
    const struct {
        std::uint8_t mask;
        std::uint32_t before;
        std::uint32_t after;
    } cases[] = {{7, 0, 2032}, {1, 0, 2048}, {2, 0, 2044}, {4, 2036, 2036}, {8, 2048, 2048}, {16, 2048, 2048}};
    for (const auto& c : cases) EXPECT_EQ(connection.GetHeaderSpace(c.mask), c.before) << int(c.mask);
    ASSERT_EQ(Open(), 0);
    for (const auto& c : cases) EXPECT_EQ(connection.GetHeaderSpace(c.mask), c.after) << int(c.mask);
    std::uint32_t room = 0;
    std::uint8_t* payload = connection.AllocateBuffer(room, 7);
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(room, 2032u);
    // The payload starts behind the 4 + 12 header bytes, which the layers fill in on the way down.
    EXPECT_EQ(payload - connection.GetPool().BlockOf(payload), 16);
    connection.ReleaseBuffer(payload);
}

TEST_F(ConnectionTest, WithoutASessionASendReleasesItsBufferAndSendsNothing) {
    connection.SetTransport(QoConnection::kUdpTransport, peer.Address().c_str());
    connection.CreateLayers();
    EXPECT_EQ(SendPayload({0xC8, 0x41, 0x00}), 0);
    EXPECT_TRUE(PoolFull());
    EXPECT_TRUE(peer.Datagrams().empty());
}

TEST_F(ConnectionTest, CallersBuffersAreChecked) {
    ASSERT_EQ(Open(), 0);
    std::uint32_t room = 0;
    std::uint8_t* payload = connection.AllocateBuffer(room, 7);
    // 16 header bytes and 2033 of payload would make 2049, one more than the block. The refused
    // send still takes the buffer back, as the full pool at the end shows.
    EXPECT_EQ(connection.SendAcknowledged(payload, room + 1), 0) << "a length past its block";
    EXPECT_TRUE(quor::win::wait_for_trace("do not fit the buffer's block, not sent", 0));
    std::uint8_t outside[32];
    EXPECT_EQ(connection.SendAcknowledged(outside + 16, 4), 0);
    connection.ReleaseBuffer(outside);
    EXPECT_TRUE(quor::win::wait_for_trace("QoConnection::ReleaseBuffer(): not a buffer in use, ignored", 0));
    EXPECT_EQ(connection.GetPool().GetErrorFlags() & PacketBufferPool::kOutsidePool, PacketBufferPool::kOutsidePool);
    EXPECT_TRUE(PoolFull());
}

TEST_F(ConnectionTest, AcknowledgedDataReachesEveryObserverAndUnacknowledgedIsDropped) {
    ASSERT_EQ(Open(), 0);
    CountingObserver database(connection);
    CountingObserver other(connection);
    CountingObserver outsideMask(connection);
    connection.Register(&database, 0x04);
    connection.Register(&other, 0x80);
    // Protocol id 4, then 2: the module's numbered data, no acknowledgement asked.
    peer.SendRaw(ModulePeer::FromHex("04 04 00 00 0C 00 00 00 00 00 00 00 00 00 00 00 C8 41 00"));
    ASSERT_TRUE(database.WaitFor(1));
    ASSERT_TRUE(other.WaitFor(1));
    // Sequence 1 follows the 0 of the first packet, so it is dropped for its protocol id and not
    // as a duplicate. The trace shows that it was handled before the count is read.
    peer.SendRaw(ModulePeer::FromHex("04 02 00 01 0C 00 00 00 00 00 00 01 00 00 00 00 C8 41 00"));
    EXPECT_TRUE(quor::win::wait_for_trace("callback.h: no handler to invoke, cannot release buffer", 5000));
    EXPECT_TRUE(PoolFull());
    EXPECT_EQ(database.Count(), 1);
    // The observers are locals of this test, so they are taken off the connection before they go.
    connection.Unregister(&database);
    connection.Unregister(&other);
}

TEST_F(ConnectionTest, CloseLeavesNoRegistrationAndAReopenBuildsAgain) {
    ASSERT_EQ(Open(), 0);
    const std::uint32_t ownEntries = connection.CountRegistered();
    EXPECT_EQ(ownEntries, 4u) << "its own two and the session layer's two sends";
    EXPECT_EQ(connection.Close(true), 0);
    EXPECT_FALSE(connection.LayersBuilt());
    EXPECT_EQ(connection.GetSocketLayer(), nullptr);
    EXPECT_EQ(connection.GetProtocolIdLayer(), nullptr);
    EXPECT_EQ(connection.CountRegistered(), 2u);
    // The session layers outlive a close, unlike the socket and protocol id layers; what the
    // others had registered with them must be gone.
    EXPECT_EQ(connection.GetSessionLayer()->CountRegistered(), 3u) << "only its own entry points";
    EXPECT_EQ(connection.GetSessionCommandLayer()->CountRegistered(), 1u);
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ(SendPayload({0xC8, 0x41, 0x00}), 1);
}

TEST_F(ConnectionTest, OpenAndCloseCyclesLeaveNothingBehind) {
    for (int cycle = 0; cycle < 1000; ++cycle) {
        ASSERT_EQ(Open(), 0) << cycle;
        // Even cycles close with true, odd ones with false, so a block lost by either way would be
        // missing at the end.
        ASSERT_EQ(connection.Close(cycle % 2 == 0), 0);
    }
    EXPECT_TRUE(PoolFull());
    EXPECT_EQ(connection.GetPool().GetErrorFlags(), 0u);
}
