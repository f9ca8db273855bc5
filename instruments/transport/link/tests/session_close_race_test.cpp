// Closing the session while the module's data arrives: the receive thread
// must never reach the session's record once the close has taken it away.
// Meant for the address and thread sanitizers as much as for its own checks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "instruments/transport/link/session_layer.h"
#include "instruments/transport/link/tests/link_fixture.h"

namespace {

constexpr int kCycles = 1000;

using SessionCloseRaceTest = link_testing::LinkTest;

}  // namespace

TEST_F(SessionCloseRaceTest, ClosingUnderTheModulesTrafficLeavesTheReceiveThreadAlone) {
    std::atomic<bool> done{false};
    std::atomic<unsigned> sent{0};
    std::thread module([&] {
        while (!done) {
            if (peer.Send(ModulePeer::Update, "Application\xA7TimeSync", {0x00, 0x01}))
                ++sent;
            else
                std::this_thread::yield();
        }
    });
    int opened = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        // The system's clock: the open's waits end on the module's replies.
        opened += peer.Connect(connection) == QoConnection::kOpened ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::microseconds(200 + cycle * 37 % 600));
        connection.Close(cycle % 2 == 0);
    }
    done = true;
    module.join();
    EXPECT_EQ(opened, kCycles);
    EXPECT_GT(sent.load(), 0u);
    EXPECT_TRUE(PoolFull());
    EXPECT_EQ(connection.GetPool().GetErrorFlags(), 0u);
    // The link still works after it all.
    ASSERT_EQ(peer.Connect(connection), QoConnection::kOpened);
    EXPECT_EQ(SendPayload({0xCB, 0x01, 0x00}), 1);
}

// A client that asks for buffers and sends while the connection is closed
// and opened anew (a module lost and found again): a buffer request never
// reads the layers while an open or a close changes them. Shown by the
// thread sanitizer; here the requests see either the layers or none.
TEST_F(SessionCloseRaceTest, BuffersAskedForWhileTheConnectionOpensAnewAreOrderedWithTheOpen) {
    std::atomic<bool> done{false};
    std::atomic<unsigned> given{0};
    std::thread client([&] {
        while (!done) {
            std::uint32_t room = 0;
            std::uint8_t* payload = connection.AllocateBuffer(room, 7);
            if (!payload) {
                EXPECT_EQ(room, 0u) << "no layers, no room";
                std::this_thread::yield();
                continue;
            }
            EXPECT_EQ(room, 2032u);
            ++given;
            payload[0] = 0xCB;
            payload[1] = 0x01;
            payload[2] = 0x00;
            connection.SendAcknowledged(payload, 3);
        }
    });
    std::thread module([&] {
        while (!done)
            if (!peer.Send(ModulePeer::Update, "Application\xA7TimeSync", {0x00, 0x01})) std::this_thread::yield();
    });
    for (int cycle = 0; cycle < 200; ++cycle) {
        EXPECT_EQ(peer.Connect(connection), QoConnection::kOpened);
        connection.Close(cycle % 2 == 0);
    }
    done = true;
    client.join();
    module.join();
    EXPECT_GT(given.load(), 0u);
    EXPECT_TRUE(PoolFull());
    EXPECT_EQ(connection.GetPool().GetErrorFlags(), 0u);
}
