// Acknowledgements that race the end of the sender's wait: the clock is
// advanced past the deadline as soon as the sender waits, while the module's
// acknowledgement is on its way. Meant for the thread sanitizer as much as
// for its own checks.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "instruments/transport/link/session_layer.h"
#include "instruments/transport/link/tests/link_fixture.h"

namespace {

constexpr int kRacingSends = 200;
using AckRaceTest = link_testing::LinkTest;

}  // namespace

TEST_F(AckRaceTest, AcknowledgementsRacingTheEndOfTheWaitLoseNothing) {
    ASSERT_EQ(Open(), 0);
    std::atomic<bool> done{false};
    std::thread racer([&] {
        while (!done)
            if (clock.WaitForSleepers(1, std::chrono::milliseconds(20))) clock.Advance(5000);
    });
    int acknowledged = 0;
    for (int send = 0; send < kRacingSends; ++send)
        acknowledged += SendPayload({0xCB, static_cast<std::uint8_t>(send), 0x00});
    done = true;
    racer.join();
    // Every acknowledged send reached the module. One whose three waits all
    // ended first is the only kind that may fail, and the sends after it
    // fail at once, unsent, until its late acknowledgement is heard.
    EXPECT_GT(acknowledged, 0);
    EXPECT_TRUE(peer.WaitForMessages(static_cast<std::size_t>(acknowledged), 5000));
    EXPECT_LE(peer.MessageCount(), static_cast<std::size_t>(kRacingSends));
    EXPECT_TRUE(PoolFull());
    EXPECT_EQ(connection.GetPool().GetErrorFlags(), 0u);
    EXPECT_EQ(SendPayload({0xCB, 0xFF, 0x00}), 1) << "the link goes on";
}
