// The module peer's scripted network, each direction, against the real
// connection: what the host makes of lost, late, doubled, reordered,
// damaged and cut datagrams, and a module that is silent for data only.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <vector>

#include "instruments/transport/link/session_layer.h"
#include "instruments/transport/link/tests/link_fixture.h"

namespace {

using Direction = ModulePeer::Direction;
using Fault = ModulePeer::Fault;

class PeerNetworkTest : public link_testing::LinkTest {
protected:
    CSessionLayer& Session() { return *connection.GetSessionLayer(); }
};

// A damaged acknowledgement of the host's first send, and whether the
// host's send needs its retransmission to get through.
struct AckFault {
    const char* name;
    Fault fault;
    unsigned argument;
    bool retransmits;
};

const AckFault kAckFaults[] = {
    {"lost", Fault::Drop, 0, true},
    {"cut inside the session header", Fault::Cut, 10, true},
    {"for another sequence number", Fault::Corrupt, 15, true},
    {"twice", Fault::Duplicate, 0, false},
};

}  // namespace

TEST_F(PeerNetworkTest, AnAcknowledgementTheNetworkSpoilsCostsOneRetransmission) {
    ASSERT_EQ(Open(), 0);
    for (const AckFault& ack : kAckFaults) {
        const std::uint32_t before = Session().m_retransmissions;
        peer.Script(Direction::ToHost, ack.fault, 1, ack.argument);
        const link_testing::Advancer advance(clock, ack.retransmits ? 1 : 0, 5000);
        EXPECT_EQ(SendPayload({0xCB, 0x41, 0x00}), 1) << ack.name;
        EXPECT_EQ(Session().m_retransmissions - before, ack.retransmits ? 1u : 0u) << ack.name;
    }
    EXPECT_TRUE(PoolFull());
}

TEST_F(PeerNetworkTest, TheHostsDataLateOrTwiceIsDeliveredOnceAndAcknowledgedEachTime) {
    ASSERT_EQ(Open(), 0);
    peer.Script(Direction::FromHost, Fault::Duplicate, 1);
    EXPECT_EQ(SendPayload({ModulePeer::Update, 0x41, 0x00}), 1);
    ASSERT_TRUE(peer.WaitForMessages(1, 5000));
    // Two acknowledgements of packet 0 and the answer, whose acknowledgement the peer waits for.
    EXPECT_TRUE(peer.WaitForDatagrams(3, 5000, Direction::ToHost));
    EXPECT_EQ(peer.Messages().size(), 1u);
    const auto sent = peer.Datagrams();
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const auto& datagram) { return datagram[1] == 4; }), 1)
        << "recorded once, as the host sent it";
}

TEST_F(PeerNetworkTest, ThePeersDataReorderedIsHeldAndDeliveredInOrder) {
    ASSERT_EQ(Open(), 0);
    peer.Script(Direction::ToHost, Fault::Reorder, 1);
    ASSERT_TRUE(peer.Send(ModulePeer::Completed, "A"));
    ASSERT_TRUE(peer.Send(ModulePeer::Completed, "B"));
    // Two acknowledgements, 0 before 1, after the open and parameters commands.
    ASSERT_TRUE(peer.WaitForDatagrams(4, 5000));
    const auto sent = peer.Datagrams();
    EXPECT_EQ(ModulePeer::ToHex(sent[2]).substr(12), "0C 00 80 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(ModulePeer::ToHex(sent[3]).substr(12), "0C 00 80 00 00 00 00 01 00 00 00 01");
    EXPECT_EQ(Session().m_lost, 0u);
    EXPECT_EQ(Session().GetSession()->nextExpectedSequence, 2u);
}

// A module that took none of a send's transmissions is taken as gone: the
// sends after it fail at once, not after three waits each, until it is heard.
TEST_F(PeerNetworkTest, AModuleThatAnswersNoTransmissionFailsTheNextSendsAtOnceUntilItIsHeard) {
    link_testing::ConnectionWatch watch(connection);
    ASSERT_EQ(Open(), 0);
    peer.SetSilent(true, false);
    {
        const link_testing::Advancer advance(clock, 3, 5000);
        EXPECT_EQ(SendPayload({0xCB, 0x41, 0x00}), 0);
    }
    EXPECT_EQ(watch.Answering(), std::vector<bool>{false});
    EXPECT_FALSE(connection.IsModuleAnswering());
    const std::size_t transmitted = peer.DatagramCount();
    auto sends = std::async(std::launch::async, [&] {
        int failed = 0;
        for (int send = 0; send < 3; ++send) failed += SendPayload({0xCB, 0x41, 0x00}) == 0 ? 1 : 0;
        return failed;
    });
    const bool atOnce = sends.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    for (int round = 0; !atOnce && round < 9 && clock.WaitForSleepers(1); ++round) clock.Advance(5000);
    EXPECT_TRUE(atOnce) << "the sends waited for the module";
    EXPECT_EQ(sends.get(), 3);
    EXPECT_EQ(peer.DatagramCount(), transmitted) << "nothing sent";
    EXPECT_EQ(Session().m_retransmissions, 2u);

    peer.SetSilent(false);
    ASSERT_TRUE(peer.Send(ModulePeer::Completed, "A"));
    EXPECT_EQ(watch.Answering(2), (std::vector<bool>{false, true}));
    EXPECT_EQ(SendPayload({0xCB, 0x41, 0x00}), 1);
    EXPECT_TRUE(PoolFull());
}

TEST_F(PeerNetworkTest, AModuleSilentForDataStillAnswersCommands) {
    peer.SetSilent(true, false);
    ASSERT_EQ(Open(), 0) << "open and parameters answered";
    const link_testing::Advancer advance(clock, 3, 5000);
    EXPECT_EQ(SendPayload({0xCB, 0x41, 0x00}), 0);
    EXPECT_EQ(Session().m_retransmissions, 2u);
}

// The peer retransmits its own data when its clock says so, not before.
TEST(PeerClock, ThePeerRetransmitsItsLostDataOnItsOwnClock) {
    CManualClock peerClock;
    ModulePeer peer("", &peerClock);
    QoConnection connection;
    ASSERT_EQ(peer.Connect(connection), 0);
    peer.Script(Direction::ToHost, Fault::Drop, 1);
    ASSERT_TRUE(peer.Send(ModulePeer::Completed, "A"));
    ASSERT_TRUE(peerClock.WaitForSleepers(1));
    EXPECT_EQ(peer.Datagrams().size(), 2u) << "nothing to acknowledge yet";
    peerClock.Advance(ModulePeer::kRetransmission);
    ASSERT_TRUE(peer.WaitForDatagrams(3, 5000)) << "the host acknowledges the retransmission";
    EXPECT_EQ(connection.GetSessionLayer()->GetSession()->nextExpectedSequence, 1u);
    const auto sent = peer.Datagrams(Direction::ToHost);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(sent[2].begin() + 4, sent[2].end()),
              std::vector<std::uint8_t>(sent[3].begin() + 4, sent[3].end()));
}
