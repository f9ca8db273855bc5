// The link's receive thread, hit by a signal without SA_RESTART while it
// waits for a datagram: the next datagram of the module and the next
// acknowledgement still arrive.
#include <gtest/gtest.h>

#include "instruments/transport/link/tests/link_fixture.h"
#include "platform/com/tests/interrupting_signal.h"

using InterruptedReceiveTest = link_testing::LinkTest;

TEST_F(InterruptedReceiveTest, TheUdpReceiveThreadGoesOnAfterAnInterruptedReceive) {
    ASSERT_EQ(Open(), 0);
    const quor::testing::InterruptingSignal signal;
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(signal.HitOtherThreads().count("UdpChannel"), 1u) << round;
        EXPECT_EQ(SendPayload({0xCB, static_cast<std::uint8_t>(round), 0x00}), 1) << "acknowledged, " << round;
        ASSERT_TRUE(peer.Send(ModulePeer::Completed, "A"));
        const std::size_t acknowledged = static_cast<std::size_t>(round) + 1;
        for (int wait = 0; wait < 5000 && peer.AcknowledgementsReceived() < acknowledged; ++wait) Sleep(1);
        EXPECT_EQ(peer.AcknowledgementsReceived(), acknowledged) << "the module's datagram is acknowledged, " << round;
    }
}
