// The module's data against the session layer's receive window: each packet
// delivered once, in the order of its numbers, and acknowledged only once it
// is delivered; numbers far from the expected one change nothing, and a run
// of them has the session opened anew.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "instruments/transport/runtime/observer.h"
#include "instruments/transport/link/qo_connection_buffer.h"
#include "instruments/transport/link/qo_socket_udp.h"
#include "instruments/transport/link/session_layer.h"
#include "instruments/transport/link/tests/link_fixture.h"
#include "instruments/transport/link/wire.h"

namespace {

using Direction = ModulePeer::Direction;
using Fault = ModulePeer::Fault;
using Bytes = std::vector<std::uint8_t>;

using Recorder = link_testing::ConnectionWatch;

// Message `index` of a run: an operation the peer does not answer, and the index.
Bytes Numbered(unsigned index) {
    return {0xCB, 'n', static_cast<std::uint8_t>(index >> 8), static_cast<std::uint8_t>(index)};
}

// Moves a clock on by `step` every `period` until stopped (bounded).
class Ticker {
public:
    Ticker(CManualClock& clock, DWORD step, std::chrono::milliseconds period)
        : thread_([this, &clock, step, period] {
              for (int round = 0; round < 20000 && !done_; ++round) {
                  std::this_thread::sleep_for(period);
                  clock.Advance(step);
              }
          }) {}
    ~Ticker() {
        done_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

class SessionWindowTest : public link_testing::LinkTest {
protected:
    CSessionLayer& Session() { return *connection.GetSessionLayer(); }
    // A data packet of session 0 as the module would send it, asking for an acknowledgement.
    void Raw(std::uint32_t sequence, std::uint8_t marker) {
        Bytes datagram = ModulePeer::FromHex("04 04 00 00 0C 00 40 00 00 00 00 00 00 00 00 00 CB 72 00");
        quor::link::PutBe32(datagram.data() + 8, sequence);
        datagram.back() = marker;
        peer.SendRaw(datagram);
    }
    // The sequence numbers the host acknowledged, in order.
    std::vector<std::uint32_t> Acknowledged() {
        std::vector<std::uint32_t> numbers;
        for (const auto& datagram : peer.Datagrams())
            if (datagram.size() == 16 && datagram[1] == quor::link::kDataProtocol && datagram[6] == 0x80)
                numbers.push_back(quor::link::GetBe32(datagram.data() + 12));
        return numbers;
    }
    // Waits until the host has taken `count` datagrams of the module in all.
    bool Through(std::uint32_t count) {
        const auto& received = static_cast<CQoSocketUDP*>(connection.GetSocketLayer())->GetChannel()->m_received;
        for (int i = 0; i < 5000 && received < count; ++i) Sleep(1);
        return received >= count;
    }
    Recorder recorder{connection};
};

}  // namespace

TEST_F(SessionWindowTest, AheadOfTheExpectedNumberIsHeldThenDeliveredInOrderAndAcknowledgedThen) {
    ASSERT_EQ(Open(), 0);
    Raw(2, 'c');
    Raw(1, 'b');
    Raw(2, 'c');  // a copy of one held: kept once
    ASSERT_TRUE(Through(5));
    EXPECT_TRUE(Acknowledged().empty()) << "nothing delivered yet";
    Raw(0, 'a');
    ASSERT_TRUE(recorder.WaitFor(3));
    ASSERT_TRUE(peer.WaitForDatagrams(5, 5000));
    EXPECT_EQ(Acknowledged(), (std::vector<std::uint32_t>{0, 1, 2}));
    const auto payloads = recorder.Payloads();
    ASSERT_EQ(payloads.size(), 3u);
    EXPECT_EQ(payloads[0].back(), 'a');
    EXPECT_EQ(payloads[1].back(), 'b');
    EXPECT_EQ(payloads[2].back(), 'c');
    Raw(1, 'b');  // delivered before: acknowledged again, not delivered
    ASSERT_TRUE(peer.WaitForDatagrams(6, 5000));
    EXPECT_EQ(Acknowledged().back(), 1u);
    EXPECT_EQ(recorder.Payloads().size(), 3u);
    EXPECT_EQ(Session().GetSession()->nextExpectedSequence, 3u);
    EXPECT_EQ(Session().m_lost, 0u);
    EXPECT_TRUE(PoolFull());
}

TEST_F(SessionWindowTest, ANumberFarOutsideTheWindowIsDroppedAndMovesNothing) {
    ASSERT_EQ(Open(), 0);
    Raw(0x7FFFFFFF, 'x');
    Raw(CSessionLayer::kReceiveWindow, 'x');
    ASSERT_TRUE(Through(4));
    EXPECT_TRUE(quor::win::wait_for_trace("sequence number 2147483647 is outside the window of 32 at 0", 0));
    EXPECT_EQ(Session().GetSession()->nextExpectedSequence, 0u);
    for (unsigned index = 0; index < 5; ++index) ASSERT_TRUE(peer.Send(Numbered(index)));
    ASSERT_TRUE(recorder.WaitFor(5));
    ASSERT_TRUE(peer.WaitForDatagrams(7, 5000));
    EXPECT_EQ(recorder.Payloads().size(), 5u) << "no stray delivery";
    EXPECT_EQ(Acknowledged(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Session().m_outOfWindow, 2u);
}

// The module sends a packet at most three times, 5 s apart: a number still
// missing 15 s after the first packet behind it was held will not come.
TEST_F(SessionWindowTest, AGapIsGivenUpOnceTheModulesRetransmissionsAreOver) {
    ASSERT_EQ(Open(), 0);
    Raw(1, 'b');
    ASSERT_TRUE(Through(3));
    clock.Advance(14999);
    Raw(2, 'c');
    ASSERT_TRUE(Through(4));
    EXPECT_TRUE(recorder.Payloads().empty());
    clock.Advance(1);
    Raw(3, 'd');
    ASSERT_TRUE(recorder.WaitFor(3));
    ASSERT_TRUE(peer.WaitForDatagrams(5, 5000));
    EXPECT_TRUE(quor::win::wait_for_trace("Session Process: Lost a sequence number received 1 expected 0", 0));
    EXPECT_EQ(Session().m_lost, 1u);
    Raw(0, 'a');  // too late: the module has given it up, so has the host
    ASSERT_TRUE(Through(6));
    EXPECT_EQ(recorder.Payloads().size(), 3u);
    EXPECT_EQ(Acknowledged(), (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_TRUE(PoolFull());
}

// Junk from the module's address, much of it shaped as its data: the next
// send of the host opens the session anew, and the module's data flows again.
TEST_F(SessionWindowTest, ARunOfJunkHasTheSessionOpenedAnewAtTheNextSend) {
    ASSERT_EQ(Open(), 0);
    std::mt19937 random(67);
    for (int datagram = 0; datagram < 20000; ++datagram) {
        Bytes junk(random() % 40);
        for (auto& byte : junk) byte = static_cast<std::uint8_t>(random());
        if (datagram % 2 == 0 && junk.size() >= 16) {
            junk[0] = 4;
            junk[1] = quor::link::kAcknowledgedProtocol;
            junk[4] = 0x0C;
            junk[5] = 0;
            junk[6] = 0x40;
        }
        peer.SendRaw(junk);
        // Paced, so that the host's socket never has more than it holds.
        if (datagram % 100 == 99) {
            ASSERT_TRUE(Through(datagram + 3));
        }
    }
    EXPECT_GE(Session().m_outOfWindow, CSessionLayer::kOutOfWindowRun);
    EXPECT_EQ(SendPayload({0xCB, 0x01, 0x00}), 1);
    EXPECT_TRUE(quor::win::wait_for_trace("the session is opened anew", 0));
    const std::size_t before = recorder.Payloads().size();
    for (unsigned index = 0; index < 5; ++index) ASSERT_TRUE(peer.Send(Numbered(index)));
    ASSERT_TRUE(recorder.WaitFor(before + 5));
    const auto payloads = recorder.Payloads();
    for (unsigned index = 0; index < 5; ++index) EXPECT_EQ(payloads[before + index], Numbered(index)) << index;
    EXPECT_TRUE(PoolFull());
}

// Every kind of fault of the peer's network in both directions, 1000
// messages each way: each arrives once, in order. The peer retransmits on a
// clock that runs fast, and often enough that none of its packets is lost
// outright; so does the host.
TEST(SessionWindowFaults, EveryMessageOfBothDirectionsArrivesOnceInOrder) {
    constexpr unsigned kMessages = 1000;
    link_testing::TemporaryRoot root;
    CManualClock peerClock;
    CManualClock hostClock;
    ModulePeer peer("", &peerClock);
    QoConnection connection;
    Recorder recorder(connection);
    connection.GetSessionLayer()->m_retryCount = 30;
    ASSERT_EQ(peer.Connect(connection, &hostClock), 0);
    peer.SetRetries(30);
    for (const Direction direction : {Direction::ToHost, Direction::FromHost}) {
        for (int round = 0; round < 400; ++round) {
            peer.Script(direction, Fault::Drop, 1);
            peer.Script(direction, Fault::Delay, 1, 1500);
            peer.Script(direction, Fault::Duplicate, 1);
            peer.Script(direction, Fault::Reorder, 1);
            peer.Script(direction, Fault::Corrupt, 1, 8);  // the sequence number's top byte
        }
        peer.DropShare(direction, 5, 73);
    }
    {
        const Ticker peerTime(peerClock, ModulePeer::kRetransmission, std::chrono::milliseconds(10));
        for (unsigned index = 0; index < kMessages; ++index) ASSERT_TRUE(peer.Send(Numbered(index)));
        ASSERT_TRUE(recorder.WaitFor(kMessages, std::chrono::seconds(60)));
        const Ticker hostTime(hostClock, 5000, std::chrono::milliseconds(25));
        int acknowledged = 0;
        for (unsigned index = 0; index < kMessages; ++index) {
            std::uint32_t room = 0;
            std::uint8_t* payload = connection.AllocateBuffer(room, 7);
            ASSERT_NE(payload, nullptr);
            const Bytes bytes = Numbered(index);
            std::copy(bytes.begin(), bytes.end(), payload);
            acknowledged += connection.SendAcknowledged(payload, static_cast<std::uint32_t>(bytes.size()));
        }
        EXPECT_EQ(acknowledged, static_cast<int>(kMessages));
        ASSERT_TRUE(peer.WaitForMessages(kMessages, 10000));
    }
    const auto toHost = recorder.Payloads();
    const auto toModule = peer.Messages();
    ASSERT_EQ(toHost.size(), kMessages);
    ASSERT_EQ(toModule.size(), kMessages);
    for (unsigned index = 0; index < kMessages; ++index) {
        EXPECT_EQ(toHost[index], Numbered(index)) << index;
        EXPECT_EQ(toModule[index].bytes, Numbered(index)) << index;
    }
    EXPECT_EQ(connection.GetSessionLayer()->m_lost, 0u);
}
