/*
 * Checks a simulated module from the host's end: what it answers to database payloads, how answers
 * are held back, and how much it stores when the host goes quiet or floods it. Tests on the shared
 * fixture send hex payloads over a connection and take the replies from a queue in order, so a
 * reply left unread would be mistaken for the next one. The other tests build their own peers to
 * look at addresses and the send window. The window test moves time by hand, while the others wait
 * on the real clock.
 */
#include "outside/module_peer/module_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "outside/module_peer/tests/peer_host_end.h"
#include "platform/win/model_clock.h"

namespace {

// The T after the escape is no hexadecimal digit, so \xA7 ends there and gives a single byte.
const std::string kKey = "Application\xA7TimeSync";
// The same key as it travels: its 20 bytes, then the 00 that ends it.
const std::string kKeyHex = "41 70 70 6C 69 63 61 74 69 6F 6E A7 54 69 6D 65 53 79 6E 63 00";

TEST_F(PeerTest, RecordsEveryMessageAndAnswersAsTheModule) {
    ASSERT_EQ(opened, 0);
    // The first case sends an update with 00 01, yet later answers still carry 00 2A: the peer
    // answers from this body, not from what the host sent.
    peer.SetBody(kKey, {0x00, 0x2A});
    const struct {
        std::string sent;
        std::string answer;
    } cases[] = {
        {"C8 " + kKeyHex + " 00 01", "CB " + kKeyHex},          // update
        {"CA " + kKeyHex + " 69", "CB " + kKeyHex},             // user event
        {"CA " + kKeyHex + " 03", "C8 " + kKeyHex + " 00 2A"},  // visible: the module's update
        {"C9 " + kKeyHex, "CC " + kKeyHex + " 00 2A"},          // request
        {"CA " + kKeyHex + " 04", "none"},
        {"CB " + kKeyHex, "none"},
        {"C9 41 00", "none"},  // no body set for the key
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(SendHex(c.sent)) << c.sent;
        // A case that expects silence has to sit out its whole wait, so it gets 100 ms; an
        // expected answer ends the wait as soon as it arrives.
        EXPECT_EQ(Next(c.answer == "none" ? 100 : 5000), c.answer) << c.sent;
    }
    ASSERT_TRUE(peer.WaitForMessages(std::size(cases), 5000));
    const auto messages = peer.Messages();
    // 200 is C8, the first byte of the first payload. Messages that drew no answer are recorded as
    // well, so the indexes match those of the cases.
    EXPECT_EQ(messages[0].operation, 200);
    EXPECT_EQ(messages[0].key, kKey);
    EXPECT_EQ(messages[0].body, (std::vector<std::uint8_t>{0x00, 0x01}));
    EXPECT_EQ(ModulePeer::ToHex(messages[3].bytes), "C9 " + kKeyHex);
    EXPECT_EQ(messages[6].key, "A");
}

TEST_F(PeerTest, AnswersCanBeWithheldOrDelayed) {
    ASSERT_EQ(opened, 0);
    peer.Withhold(ModulePeer::Completed);
    ASSERT_TRUE(SendHex("C8 41 00"));
    EXPECT_EQ(Next(100), "none");
    // A withheld answer is kept, not dropped; the return value is how many went out now.
    EXPECT_EQ(peer.SendWithheld(), 1u);
    EXPECT_EQ(Next(), "CB 41 00");

    // The delay replaces the withholding: this answer comes by itself, without SendWithheld.
    peer.Delay(ModulePeer::Completed, std::chrono::milliseconds(300));
    ASSERT_TRUE(SendHex("C8 42 00"));
    EXPECT_EQ(Next(50), "none") << "not before its delay";
    EXPECT_EQ(Next(), "CB 42 00");

    peer.AnswerAtOnce(ModulePeer::Completed);
    ASSERT_TRUE(SendHex("C8 43 00"));
    EXPECT_EQ(Next(), "CB 43 00");
}

TEST_F(PeerTest, SendsAnyPayloadAndGoesSilent) {
    ASSERT_EQ(opened, 0);
    // These bytes go out as they stand, while the overload below joins operation, key, 00 and body
    // itself.
    EXPECT_TRUE(peer.Send(ModulePeer::FromHex("FF 00 01")));
    EXPECT_EQ(Next(), "FF 00 01");
    EXPECT_TRUE(peer.Send(ModulePeer::Event, "A", {0x02}));
    EXPECT_EQ(Next(), "CA 41 00 02");
    peer.Close();
    EXPECT_FALSE(peer.Send(ModulePeer::FromHex("C8")));
}

TEST(ModulePeer, ParallelPeersTakeTheirOwnAddressAndSession) {
    ModulePeer peer;
    ModulePeer other;
    EXPECT_NE(peer.Address(), other.Address());
    QoConnection connection;
    QoConnection second;
    EXPECT_EQ(peer.Connect(connection), 0);
    EXPECT_EQ(other.Connect(second), 0);
    EXPECT_TRUE(peer.SessionOpen());
    connection.Close(true);
    EXPECT_TRUE(peer.WaitForDatagrams(3, 5000));
}

// A peer told its address takes that one or says which it could not take.
TEST(ModulePeer, AnAddressThatCannotBeTakenIsNamed) {
    // Stays alive through the loop, so its address is still in use when the first case asks for
    // it.
    ModulePeer taken;
    const struct {
        std::string address;
        std::string said;
    } cases[] = {
        {taken.Address(), "ModulePeer: port 1024 of " + taken.Address() + " cannot be taken: Address already in use"},
        {"127.0.0.300", "ModulePeer: \"127.0.0.300\" is no IPv4 address"},
    };
    for (const auto& c : cases) {
        try {
            ModulePeer peer(c.address);
            ADD_FAILURE() << c.address << " taken";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), c.said);
        }
    }
}

}  // namespace

// A host that stops acknowledging: the peer keeps its window in flight and a
// bounded backlog behind it, refuses beyond both, retransmits only the window
// and moves on to the backlog as it gives the window's packets up.
TEST(ModulePeerFlood, AHostThatStopsAcknowledgingMeetsABoundedWindowAndBacklog) {
    using Direction = ModulePeer::Direction;
    // Time passes for the peer when the test advances this clock, so no retransmission comes early
    // on a slow machine. It is declared before the peer, which holds a pointer to it, and so
    // outlives it.
    CManualClock peerClock;
    ModulePeer peer("", &peerClock);
    QoConnection connection;
    ASSERT_EQ(peer.Connect(connection), 0);
    connection.Close(false);  // the module is not told
    constexpr std::size_t kHeld = ModulePeer::kSendWindow + ModulePeer::kBacklog;
    std::size_t accepted = 0;
    // Offers 1000 messages more than fit. Send refuses these at once with false instead of
    // blocking.
    for (std::size_t message = 0; message < kHeld + 1000; ++message)
        accepted += peer.Send(ModulePeer::Completed, "A") ? 1 : 0;
    EXPECT_EQ(accepted, kHeld);
    const std::size_t replies = 2;  // open and parameters
    ASSERT_TRUE(peer.WaitForDatagrams(replies + ModulePeer::kSendWindow, 5000, Direction::ToHost));
    // The first kRetries rounds resend the same window; the last one gives it up and sends the
    // next from the backlog. With the first sending that makes kRetries + 2 windows. Waiting in
    // each round lets the peer act on one advance before the clock moves again.
    for (int round = 1; round <= ModulePeer::kRetries + 1; ++round) {
        peerClock.Advance(ModulePeer::kRetransmission);
        ASSERT_TRUE(peer.WaitForDatagrams(replies + (round + 1) * ModulePeer::kSendWindow, 5000, Direction::ToHost))
            << round;
    }
    const auto sent = peer.Datagrams(Direction::ToHost);
    EXPECT_EQ(sent.size(), replies + (ModulePeer::kRetries + 2) * ModulePeer::kSendWindow);
    // The last window is the backlog's first: numbers 32 to 63.
    const auto number = [](const std::vector<std::uint8_t>& datagram) {
        // Bytes 8 to 11 hold the packet number, high byte first: 00 00 00 20 is 32. The top bytes
        // are widened to unsigned first, so that a set high bit is not shifted into the sign of an
        // int.
        return std::uint32_t{datagram[8]} << 24 | std::uint32_t{datagram[9]} << 16 | datagram[10] << 8 | datagram[11];
    };
    EXPECT_EQ(number(sent[sent.size() - ModulePeer::kSendWindow]), ModulePeer::kSendWindow);
    EXPECT_EQ(number(sent.back()), 2 * ModulePeer::kSendWindow - 1);
    EXPECT_TRUE(peer.Send(ModulePeer::Completed, "A")) << "room again in the backlog";
}

// Junk datagrams in a flood: the peer counts them all and keeps only its
// budget of the newest, and its link goes on working.
TEST_F(PeerTest, AFloodOfJunkDatagramsKeepsABoundedRecord) {
    ASSERT_EQ(opened, 0);
    const int junk = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    ASSERT_GE(junk, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(ModulePeer::kPort);
    ASSERT_EQ(::inet_pton(AF_INET, peer.Address().c_str(), &to.sin_addr), 1);
    constexpr std::size_t kDatagrams = 100'000;
    constexpr std::size_t kStep = 100;  // sent before the peer catches up, within its socket's buffer
    std::vector<std::uint8_t> datagram(200);
    // Connecting has already cost some datagrams, so the flood is counted from here.
    const std::size_t before = peer.DatagramCount();
    for (std::size_t sent = 0; sent < kDatagrams; sent += kStep) {
        for (std::size_t one = 0; one < kStep; ++one) {
            // The pattern moves on by one byte per datagram, so neighbours differ.
            for (std::size_t at = 0; at < datagram.size(); ++at) datagram[at] = static_cast<std::uint8_t>(sent + one + at);
            ASSERT_EQ(::sendto(junk, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                               sizeof to),
                      static_cast<ssize_t>(datagram.size()));
        }
        // Waiting after each 100 datagrams keeps the socket's buffer from overflowing; a datagram
        // dropped there would never be counted and the wait would fail.
        ASSERT_TRUE(peer.WaitForDatagrams(before + sent + kStep, 5000)) << sent;
    }
    ::close(junk);
    std::size_t kept = 0;
    // Each record is charged its bytes plus a fixed overhead, so that many tiny datagrams cannot
    // slip under the budget.
    for (const auto& one : peer.Datagrams()) kept += one.size() + RecordTrail<int>::kOverhead;
    EXPECT_LE(kept, RecordTrail<int>::kBudget);
    EXPECT_GT(kept, RecordTrail<int>::kBudget / 2) << "the newest are kept";
    // The count goes on for datagrams whose records were dropped. It is a lower bound because the
    // link's own traffic may add to it.
    EXPECT_GE(peer.DatagramCount(), before + kDatagrams);
    ASSERT_TRUE(SendHex("C8 " + kKeyHex + " 00 01"));
    EXPECT_EQ(Next(), "CB " + kKeyHex);
}
