// The first packets of a session, byte for byte, between the instrument's
// connection and the module peer on a clock the test advances.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "instruments/transport/link/protocol_id.h"
#include "instruments/transport/link/qo_pirrow_connection.h"
#include "instruments/transport/link/qo_socket_udp.h"
#include "instruments/transport/link/session_layer.h"
#include "instruments/transport/link/tests/link_fixture.h"
#include "platform/win/registry.h"

namespace {

using link_testing::TextHex;

// Compares the host's datagrams as hex text, by index in the order sent. An open that succeeds
// takes indexes 0 and 1 (the open and the parameters), so a test's own traffic starts at 2. Bytes
// 2 and 3 hold the host's packet counter, which therefore matches the index until a test sets it.
class WireTest : public link_testing::LinkTestOf<QoPirrowConnection> {
protected:
    // The open command the instrument's connection sends for "Borel".
    std::string OpenCommand(const char* retransmission) const {
        const std::string computer = connection.GetComputerName();
        // The strings follow a 32-byte header back to back, each with its closing zero: two of 6
        // bytes at 32 (0x20) and 38 (0x26), the computer's name at 44 (0x2C), and the last at 44 +
        // c + 1. A name of 4 letters gives the length 00 05 and the last offset 00 31.
        const std::size_t c = computer.size();
        char lengths[64];
        std::snprintf(lengths, sizeof lengths, "%02X %02X 00 2C 00 07 %02X %02X", unsigned((c + 1) >> 8),
                      unsigned((c + 1) & 0xFF), unsigned((45 + c) >> 8), unsigned((45 + c) & 0xFF));
        return std::string("00 01 ") + retransmission + " 00 06 00 20 00 06 00 26 00 01 " + lengths +
               " 01 00 00 02 58 00 00 00 00 00 00 " + TextHex("Borel") + " 00 47 6A 77 60 69 00 " +
               TextHex(computer) + " 00 " + TextHex("Pirrow") + " 00";
    }
    // The host's local (address, port), for datagrams from elsewhere.
    sockaddr_in HostEnd() const {
        // Needs an open connection: the port is read from the live channel.
        auto* socket = static_cast<CQoSocketUDP*>(connection.GetSocketLayer());
        sockaddr_in host{};
        host.sin_family = AF_INET;
        host.sin_port = htons(socket->GetChannel()->GetLocalPort());
        ::inet_pton(AF_INET, "127.0.0.1", &host.sin_addr);
        return host;
    }
};

}  // namespace

TEST_F(WireTest, OpenSessionParametersDataAndClose) {
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ(Datagram(0), "04 01 00 00 " + OpenCommand("00"));
    EXPECT_EQ(Datagram(1), "04 01 00 01 05 00 00 00 00 00 00 00 00 00 00 00 09 00 00 02 00 00 13 88");
    // Completions, which the module does not answer.
    EXPECT_EQ(SendPayload({0xCB, 0x41, 0x00}), 1);
    EXPECT_EQ(Datagram(2), "04 04 00 02 0C 00 40 00 00 00 00 00 00 00 00 00 CB 41 00");
    EXPECT_EQ(SendPayload({0xCB, 0x42, 0x00}), 1);
    // The packet counter counts every packet, the sequence number in bytes 8 to 11 only the data:
    // this second payload is packet 3 but number 1.
    EXPECT_EQ(Datagram(3), "04 04 00 03 0C 00 40 00 00 00 00 01 00 00 00 00 CB 42 00");
    connection.Close(true);
    // The strings start behind a 12-byte header here, hence the offsets 00 0C and 00 12 (12 + 6).
    EXPECT_EQ(Datagram(4), "04 01 00 04 02 01 00 00 06 00 0C 00 06 00 12 00 " + TextHex("Borel") +
                               " 00 47 6A 77 60 69 00");
}

TEST_F(WireTest, AnUnansweredOpenIsSentThreeTimesOver15Seconds) {
    peer.DropNext(3);
    // In place before the open, which blocks this thread on the test's clock: each step of 5000
    // ends one wait.
    const link_testing::Advancer advance(clock, 3, 5000);
    EXPECT_EQ(Open(), QoConnection::kRefused);
    EXPECT_EQ(clock.Now(), 15000u);
    // A repeat is a new packet with its own counter; within the command only the third byte
    // changes, from 00 to 01.
    EXPECT_EQ(Datagram(1), "04 01 00 01 " + OpenCommand("01"));
    EXPECT_EQ(Datagram(2), "04 01 00 02 " + OpenCommand("01"));
    EXPECT_FALSE(connection.LayersBuilt());
}

TEST_F(WireTest, RefusedOpenRepliesOpenNoSession) {
    const struct {
        std::uint8_t status;
        std::uint8_t id;
    } replies[] = {{2, 0}, {4, 0}, {3, 10}, {1, 0}};
    // One connection serves all the rounds, so each refusal must also leave it fit to be opened
    // again.
    for (const auto& reply : replies) {
        peer.SetOpenReply(reply.status, reply.id);
        EXPECT_EQ(Open(), QoConnection::kRefused) << int(reply.status) << " " << int(reply.id);
        EXPECT_EQ(connection.GetSession(), nullptr);
        EXPECT_FALSE(connection.LayersBuilt()) << "mask 99 is gone";
    }
    // The same status 3 was refused above with id 10, so the id is checked as well; an accepted
    // one becomes the session's own.
    peer.SetOpenReply(3, 7);
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ(connection.GetSession()->SessionId, 7);
}

TEST_F(WireTest, LoginWordsTheCommandCannotCarryRefuseTheOpenUnsent) {
    for (const std::string& word : {std::string(), std::string(28, 'w')}) {
        QoConnection plain;
        plain.SetTransport(QoConnection::kUdpTransport, peer.Address().c_str());
        plain.SetUserName(word.c_str());
        plain.SetPassword(word.c_str());
        plain.SetEchoNetwork(peer.EchoNetwork());
        EXPECT_EQ(plain.Open(), QoConnection::kRefused) << word.size();
    }
    // The refusals alone would not show this, since the peer's answer to a wrong word also ends in
    // a refusal.
    EXPECT_TRUE(peer.Datagrams().empty());
}

TEST_F(WireTest, AnUnacknowledgedSendRetriesTwiceThenFails) {
    ASSERT_EQ(Open(), 0);
    // Set after the open, whose own packets would otherwise use up the drops.
    peer.DropNext(3);
    const link_testing::Advancer advance(clock, 3, 5000);
    EXPECT_EQ(SendPayload({0xC8, 0x41, 0x00}), 0);
    // The open's waits ended on replies and left the clock at 0, so this is the send alone: three
    // sendings, 5 s of waiting after each.
    EXPECT_EQ(clock.Now(), 15000u);
    EXPECT_TRUE(quor::win::wait_for_trace("SessionLayer Send: Retrying(1) to send packet 0", 0));
    EXPECT_TRUE(quor::win::wait_for_trace("SessionLayer Send: Retrying(2) to send packet 0", 0));
    // A failed send must give its buffer back too, or repeated failures would drain the pool.
    EXPECT_EQ(connection.GetFreeBufferCount(), connection.GetBufferCount());
}

TEST_F(WireTest, TheModulesDataIsAcknowledgedAndDeliveredOnce) {
    ASSERT_EQ(Open(), 0);
    CSessionLayer* session = connection.GetSessionLayer();
    // The sequence argument fills the lowest byte of the big-endian number, the id the session
    // byte.
    const auto data = [&](const char* sequence, const char* id = "00") {
        peer.SendRaw(ModulePeer::FromHex(std::string("04 04 00 00 0C ") + id + " 40 00 00 00 00 " + sequence +
                                         " 00 00 00 00 C8 41 00"));
    };
    data("00");
    EXPECT_EQ(Datagram(2), "04 02 00 02 0C 00 80 00 00 00 00 00 00 00 00 00");
    data("00");  // a retransmission
    // A copy is acknowledged again, in a new packet with the old number: the module repeats itself
    // when the first acknowledgement was lost.
    EXPECT_EQ(Datagram(3), "04 02 00 03 0C 00 80 00 00 00 00 00 00 00 00 00");
    EXPECT_TRUE(quor::win::wait_for_trace("Invalid sequence number (duplicate) received 0 expected 1", 5000));
    data("02");  // ahead of 1: held, acknowledged once delivered
    data("01");
    // Had 2 been acknowledged on arrival, its number would stand here; 1 comes first because
    // delivery sets the order.
    EXPECT_EQ(Datagram(4), "04 02 00 04 0C 00 80 00 00 00 00 01 00 00 00 01");
    EXPECT_EQ(Datagram(5), "04 02 00 05 0C 00 80 00 00 00 00 02 00 00 00 02");
    // Number 6 lies within the receive window at 3, so only the session id can turn this packet
    // away.
    data("06", "03");
    EXPECT_TRUE(quor::win::wait_for_trace("pSessionHeader->SessionId (3) != hSession->SessionId (0)", 5000));
    data("06", "0A");
    EXPECT_TRUE(quor::win::wait_for_trace("Session Layer ERROR: [", 5000));
    // Id 10 is rejected as invalid before it is compared with the session's, so the foreign count
    // below stays at 1. Waiting for this last trace also lets the receive thread get through the
    // earlier packets before the counters are read.
    EXPECT_TRUE(quor::win::wait_for_trace("SessionLayer Process: Invalid session Id 10", 5000));
    EXPECT_EQ(session->m_duplicates, 1u);
    EXPECT_EQ(session->m_lost, 0u);
    EXPECT_EQ(session->m_foreignSession, 1u);
    EXPECT_EQ(session->GetSession()->nextExpectedSequence, 3u);
}

TEST_F(WireTest, KeepAliveComesBackAndTheCounterWraps) {
    ASSERT_EQ(Open(), 0);
    ASSERT_TRUE(peer.SendKeepAlive());
    EXPECT_EQ(Datagram(2), "04 01 00 02 04 11 12 13 14 15 16 17 18 19 1A 1B");
    connection.GetProtocolIdLayer()->SetCounter(65535);
    EXPECT_EQ(SendPayload({0x01}), 1);
    EXPECT_EQ(SendPayload({0x02}), 1);
    // Eleven characters are the first four bytes, up to the 16-bit counter: after 65535 it goes on
    // at 0.
    EXPECT_EQ(Datagram(3).substr(0, 11), "04 04 FF FF");
    EXPECT_EQ(Datagram(4).substr(0, 11), "04 04 00 00");
}

// Datagrams of another local socket never reach the connected socket.
TEST_F(WireTest, ForgedPacketsFromAnotherSocketChangeNothing) {
    ASSERT_EQ(Open(), 0);
    const sockaddr_in host = HostEnd();
    const int forger = ::socket(AF_INET, SOCK_DGRAM, 0);
    // Number 0 of session 0 is just what the host expects next, so if it got in, the expected
    // number would move to 1.
    const auto forged = ModulePeer::FromHex("04 04 00 00 0C 00 40 00 00 00 00 00 00 00 00 00 C8 41 00");
    ASSERT_EQ(::sendto(forger, forged.data(), forged.size(), 0, reinterpret_cast<const sockaddr*>(&host), sizeof host),
              static_cast<ssize_t>(forged.size()));
    ::close(forger);
    EXPECT_EQ(SendPayload({0xCB, 0x41, 0x00}), 1);  // its acknowledgement comes after anything sent before it
    EXPECT_EQ(connection.GetSessionLayer()->GetSession()->nextExpectedSequence, 0u);
    EXPECT_EQ(connection.GetProtocolIdLayer()->m_received, 3u) << "open and parameters replies, one ack";
}

TEST_F(WireTest, TheLoginWordComesFromTheSettings) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, QoPirrowConnection::kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char word[] = "Tessel";
    // The size takes in the closing zero, as a REG_SZ value requires.
    RegSetValueExA(key, QoPirrowConnection::kLoginWordValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(word),
                   sizeof word);
    RegCloseKey(key);
    QoPirrowConnection configured;
    configured.SetTransport(QoConnection::kUdpTransport, peer.Address().c_str());
    configured.SetEchoNetwork(peer.EchoNetwork());
    // This refusal shows that the stored word replaced the default; the same connection then opens
    // once the peer's word agrees.
    EXPECT_EQ(configured.Open(), QoConnection::kRefused) << "the peer knows \"Borel\"";
    peer.SetLoginWord("Tessel");
    EXPECT_EQ(configured.Open(), 0);
    EXPECT_FALSE(quor::win::wait_for_trace("Tessel", 0)) << "never traced";
}

// The module's acknowledgements are lost; one forged from another local
// socket while the host waits does not end the wait.
TEST_F(WireTest, AForgedAcknowledgementFromAnotherSocketIsNotTaken) {
    ASSERT_EQ(Open(), 0);
    peer.Script(ModulePeer::Direction::ToHost, ModulePeer::Fault::Drop, 3);
    const sockaddr_in host = HostEnd();
    const int forger = ::socket(AF_INET, SOCK_DGRAM, 0);
    const auto forged = ModulePeer::FromHex("04 02 00 00 0C 00 80 00 00 00 00 00 00 00 00 00");
    // A reference, so that the loop below sees the receive thread's count move; the channel must
    // outlive the forging thread.
    const auto& received = static_cast<CQoSocketUDP*>(connection.GetSocketLayer())->GetChannel()->m_received;
    std::thread forge([&] {
        // Each round starts once the send sleeps on the clock, so that the forgery, which names
        // the awaited number 0, falls within the wait.
        for (int round = 0; round < 3 && clock.WaitForSleepers(1); ++round) {
            ::sendto(forger, forged.data(), forged.size(), 0, reinterpret_cast<const sockaddr*>(&host), sizeof host);
            // The module's marker behind it: once it is through, so is the forgery, had it come in.
            const std::uint32_t before = received;
            peer.SendRaw(ModulePeer::FromHex("04 09 00 00"));
            for (int i = 0; i < 5000 && received == before; ++i) Sleep(1);
            // Ends this wait and brings on the next sending; three rounds cover all three.
            clock.Advance(5000);
        }
    });
    EXPECT_EQ(SendPayload({0xCB, 0x41, 0x00}), 0);
    forge.join();
    ::close(forger);
    // A forgery let in would raise this count even if the session layer then ignored it.
    EXPECT_EQ(connection.GetProtocolIdLayer()->m_received, 5u) << "open and parameters replies, three markers";
}
