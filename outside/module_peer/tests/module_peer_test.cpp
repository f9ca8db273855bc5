#include "outside/module_peer/module_peer.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const std::string kKey = "Application\xA7TimeSync";
const std::string kKeyHex = "41 70 70 6C 69 63 61 74 69 6F 6E A7 54 69 6D 65 53 79 6E 63 00";

// The host's end, read with a bound.
class PeerTest : public ::testing::Test {
protected:
    ~PeerTest() override { ::close(host); }

    void SendHex(const std::string& hex) {
        const auto bytes = ModulePeer::FromHex(hex);
        ASSERT_EQ(::send(host, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }
    // The next datagram, or "none" when nothing came within `milliseconds`.
    std::string Next(int milliseconds = 5000) {
        pollfd fd{host, POLLIN, 0};
        if (::poll(&fd, 1, milliseconds) != 1) return "none";
        std::vector<std::uint8_t> bytes(4096);
        const ssize_t length = ::recv(host, bytes.data(), bytes.size(), 0);
        bytes.resize(length < 0 ? 0 : length);
        return ModulePeer::ToHex(bytes);
    }

    ModulePeer peer;
    int host = peer.TakeHostSocket();
};

TEST_F(PeerTest, RecordsEveryMessageAndAnswersAsTheModule) {
    peer.SetBody(kKey, {0x00, 0x2A});
    const struct {
        std::string sent;
        std::string answer;
    } cases[] = {
        {"C8 " + kKeyHex + " 00 01", "CB " + kKeyHex},        // update
        {"CA " + kKeyHex + " 69", "CB " + kKeyHex},           // user event
        {"CA " + kKeyHex + " 03", "C8 " + kKeyHex + " 00 2A"},  // visible: the module's update
        {"C9 " + kKeyHex, "CC " + kKeyHex + " 00 2A"},        // request
        {"CA " + kKeyHex + " 04", "none"},
        {"CB " + kKeyHex, "none"},
        {"C9 41 00", "none"},  // no body set for the key
    };
    for (const auto& c : cases) {
        SendHex(c.sent);
        EXPECT_EQ(Next(c.answer == "none" ? 100 : 5000), c.answer) << c.sent;
    }
    ASSERT_TRUE(peer.WaitForMessages(std::size(cases), 5000));
    const auto messages = peer.Messages();
    EXPECT_EQ(messages[0].operation, 200);
    EXPECT_EQ(messages[0].key, kKey);
    EXPECT_EQ(messages[0].body, (std::vector<std::uint8_t>{0x00, 0x01}));
    EXPECT_EQ(ModulePeer::ToHex(messages[3].bytes), "C9 " + kKeyHex);
    EXPECT_EQ(messages[6].key, "A");
}

TEST_F(PeerTest, MalformedDatagramsAreRecordedAsTheyCame) {
    SendHex("");
    SendHex("C8 41 42");
    ASSERT_TRUE(peer.WaitForMessages(2, 5000));
    const auto messages = peer.Messages();
    EXPECT_EQ(messages[0].operation, 0);
    EXPECT_TRUE(messages[0].bytes.empty());
    EXPECT_EQ(messages[1].key, "AB");
    EXPECT_TRUE(messages[1].body.empty());
    EXPECT_EQ(Next(), "CB 41 42 00") << "an update is acknowledged with the key it named";
}

TEST_F(PeerTest, AnswersCanBeWithheldOrDelayed) {
    peer.Withhold(ModulePeer::Completed);
    SendHex("C8 41 00");
    ASSERT_TRUE(peer.WaitForMessages(1, 5000));
    EXPECT_EQ(Next(100), "none");
    EXPECT_EQ(peer.SendWithheld(), 1u);
    EXPECT_EQ(Next(), "CB 41 00");

    peer.Delay(ModulePeer::Completed, std::chrono::milliseconds(300));
    SendHex("C8 42 00");
    ASSERT_TRUE(peer.WaitForMessages(2, 5000));
    EXPECT_EQ(Next(50), "none") << "not before its delay";
    EXPECT_EQ(Next(), "CB 42 00");

    peer.AnswerAtOnce(ModulePeer::Completed);
    SendHex("C8 43 00");
    EXPECT_EQ(Next(), "CB 43 00");
}

TEST_F(PeerTest, SendsAnyBytesAndClosesItsEnd) {
    EXPECT_TRUE(peer.Send(ModulePeer::FromHex("FF 00 01")));
    EXPECT_EQ(Next(), "FF 00 01");
    EXPECT_TRUE(peer.Send(ModulePeer::Event, "A", {0x02}));
    EXPECT_EQ(Next(), "CA 41 00 02");
    peer.Close();
    EXPECT_FALSE(peer.Send(ModulePeer::FromHex("C8")));
    EXPECT_LT(::send(host, "x", 1, MSG_NOSIGNAL), 0) << "the host's sends are refused";
}

}  // namespace
