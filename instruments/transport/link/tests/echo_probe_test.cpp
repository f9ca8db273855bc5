/*
 * Checks the bytes of the echo request and the codes that ProbeModule and Open return for each
 * outcome on the network. In the table of cases a scripted network replaces the real one: Send
 * records the request and queues the answer the case calls for, and Receive hands the queue out in
 * order. The last test uses the system's own sockets and expects what this process's permissions
 * allow.
 */
#include "instruments/transport/link/echo_probe.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <memory>

#include "instruments/transport/link/tests/link_fixture.h"

namespace {

// A network that answers the probe as a case says.
class ScriptedNetwork : public CEchoNetwork {
public:
    enum class Answer { Reply, OtherIdentifierFirst, ReplyFromElsewhere, ErrorQuoting, Silent, SendTimeOut, Refuse };

    ScriptedNetwork(Answer answer, std::vector<std::uint8_t>* sent) : answer_(answer), sent_(sent) {}

    bool Open(std::string& refusal) override {
        refusal = "no ICMP here";
        return answer_ != Answer::Refuse;
    }
    SendResult Send(const std::vector<std::uint8_t>& request, std::uint32_t address) override {
        // Recorded before the time-out check, so a send that times out leaves its request too;
        // each send overwrites the last.
        if (sent_) *sent_ = request;
        if (answer_ == Answer::SendTimeOut) return SendResult::TimedOut;
        std::vector<std::uint8_t> reply = request;
        // Type 8, echo request, becomes type 0, echo reply; the checksum stays the request's and
        // is not recomputed.
        reply[0] = 0;
        if (answer_ == Answer::OtherIdentifierFirst) {
            std::vector<std::uint8_t> other = reply;
            // Bytes 4 and 5 hold the identifier. Flipping one makes a reply to some other request,
            // queued ahead of the right one, so the probe has to pass over it and read on.
            other[4] ^= 0xFF;
            queue_.push_back({other, address});
        }
        if (answer_ == Answer::ErrorQuoting) {
            // Destination unreachable, host unreachable: 8 header bytes, a 20-byte IPv4 header
            // (0x45 is version 4, five 32-bit words), then the request's first 8 bytes, which
            // carry its identifier; 36 bytes in all.
            std::vector<std::uint8_t> error = {3, 1, 0, 0, 0, 0, 0, 0, 0x45};
            error.resize(8 + 20, 0);
            error.insert(error.end(), request.begin(), request.begin() + 8);
            queue_.push_back({error, address});
        } else if (answer_ != Answer::Silent) {
            queue_.push_back({reply, answer_ == Answer::ReplyFromElsewhere ? address + 1 : address});
        }
        return SendResult::Sent;
    }
    bool Receive(std::vector<std::uint8_t>& message, std::uint32_t& source, CModelClock&,
                 unsigned long long) override {
        // An empty queue answers at once and leaves the clock alone, so silence costs no waiting
        // here.
        if (queue_.empty()) return false;
        message = queue_.front().first;
        source = queue_.front().second;
        queue_.pop_front();
        return true;
    }

private:
    Answer answer_;
    std::vector<std::uint8_t>* sent_;
    std::deque<std::pair<std::vector<std::uint8_t>, std::uint32_t>> queue_;
};

class ProbeTest : public link_testing::LinkTest {
protected:
    void UseNetwork(ScriptedNetwork::Answer answer) {
        connection.SetTransport(QoConnection::kUdpTransport, peer.Address().c_str());
        connection.SetUserName("Borel");
        connection.SetPassword("Borel");
        connection.SetClock(&clock);
        connection.SetEchoNetwork(std::make_unique<ScriptedNetwork>(answer, &request));
    }

    std::vector<std::uint8_t> request;
};

bool CanOpenIcmp() {
    // On Linux the two socket types depend on different permissions, so either one opening is
    // enough.
    for (const int type : {SOCK_DGRAM, SOCK_RAW}) {
        const int probe = ::socket(AF_INET, type, IPPROTO_ICMP);
        if (probe >= 0) {
            ::close(probe);
            return true;
        }
    }
    return false;
}

}  // namespace

TEST(EchoRequest, IsTheFortyFourBytesWithAValidChecksum) {
    const std::vector<std::uint8_t> request = quor::link::EchoRequest(0x1234);
    ASSERT_EQ(request.size(), 44u);
    EXPECT_EQ(request[0], 8);
    EXPECT_EQ(request[1], 0);
    std::uint16_t identifier = 0;
    std::memcpy(&identifier, &request[4], 2);
    EXPECT_EQ(identifier, 0x1234) << "in host order";
    EXPECT_EQ(ModulePeer::ToHex({request.begin() + 6, request.begin() + 12}), "00 00 00 00 00 00");
    for (std::size_t i = 12; i < 44; ++i) EXPECT_EQ(request[i], 0x45);
    // Summed over a message that already contains its checksum, the result is zero.
    EXPECT_EQ(quor::link::InternetChecksum(request.data(), request.size()), 0) << "RFC 1071";
}

TEST_F(ProbeTest, TheFirstAnswerToTheRequestDecides) {
    using Answer = ScriptedNetwork::Answer;
    const struct {
        Answer answer;
        int probe;
        int open;
    } cases[] = {
        {Answer::Reply, 0, 0},
        {Answer::OtherIdentifierFirst, 0, 0},
        {Answer::ReplyFromElsewhere, 3, -1},
        {Answer::ErrorQuoting, 3, -1},
        {Answer::Silent, 2, 3},
        {Answer::SendTimeOut, 1, -1},
        {Answer::Refuse, 4, -1},
    };
    for (const auto& c : cases) {
        UseNetwork(c.answer);
        connection.CreateLayers();
        EXPECT_EQ(connection.ProbeModule(), c.probe) << int(c.answer);
        // A new network starts with an empty queue, so no answer left over from the probe can
        // reach the open.
        UseNetwork(c.answer);
        EXPECT_EQ(connection.Open(), c.open) << int(c.answer);
        connection.Close(true);
    }
    EXPECT_EQ(request.size(), 44u);
    // Only the two opens that the module answered sent anything to it.
    EXPECT_EQ(peer.Datagrams().size(), 2u * 3u);
}

TEST_F(ProbeTest, WithoutASocketTheProbeAnswersFive) {
    connection.SetTransport(QoConnection::kUdpTransport, "not an address");
    connection.SetUserName("Borel");
    connection.SetPassword("Borel");
    connection.CreateLayers();
    EXPECT_EQ(connection.ProbeModule(), 5);
    EXPECT_EQ(connection.Open(), -1);
}

// The kernel's own sockets, as this process may open them.
TEST_F(ProbeTest, TheSystemProbeOfTheLoopbackAnswersOrRefusesClearly) {
    connection.SetTransport(QoConnection::kUdpTransport, "127.0.0.1");
    connection.CreateLayers();
    if (CanOpenIcmp()) {
        EXPECT_EQ(connection.ProbeModule(), 0);
    } else {
        EXPECT_EQ(connection.ProbeModule(), 4);
        // With a wait of 0 the line must already be in the trace when ProbeModule returns.
        EXPECT_TRUE(quor::win::wait_for_trace(
            "ICMP echo is not permitted for this user (net.ipv4.ping_group_range)", 0));
    }
}
