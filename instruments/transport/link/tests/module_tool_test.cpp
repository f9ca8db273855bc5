// quor-module link against a module that dies mid-session: the program
// gives up after the link's bound for one update, says so, sends nothing
// more and exits 1.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "instruments/transport/link/tests/link_fixture.h"
#include "outside/module_peer/peer_settings.h"

namespace {

// The hex escape ends at the T, which is no hex digit, so a single byte A7 stands between the two
// words.
const std::string kTimeKey = "Application\xA7TimeSync";

// The host's session data packets that carry an update of the time object.
std::size_t TimeUpdates(const std::vector<std::vector<std::uint8_t>>& datagrams) {
    // The operation is byte 16 and the key starts at byte 17, hence the size check first. Each
    // datagram counts, so a retransmitted update is counted again.
    std::size_t count = 0;
    for (const auto& datagram : datagrams)
        if (datagram.size() > 17 && datagram[1] == 4 && datagram[16] == ModulePeer::Update &&
            std::string(datagram.begin() + 17, datagram.end()).rfind(kTimeKey, 0) == 0)
            ++count;
    return count;
}

}  // namespace

TEST(ModuleTool, AModuleThatDiesMidSessionIsGivenUpAfterTheLinksBound) {
    link_testing::TemporaryRoot root;
    ModulePeer peer;
    ApplyModulePeerSettings(peer, QUOR_PEER_CONFIG);
    std::atomic<int> updates{0};
    // The counter moves only for updates of the time key, because it is the last operand; the peer
    // closes on the tenth, which makes the eleventh the first to go without an acknowledgement.
    peer.SetReaction([&](const ModulePeer::Message& message) {
        if (message.operation == ModulePeer::Update && message.key == kTimeKey && ++updates == 10) peer.Close();
    });
    // The process id keeps test processes that run at the same time from sharing the file.
    const std::string said = ::testing::TempDir() + "quor-module-said-" + std::to_string(::getpid()) + ".txt";
    const std::string command = std::string("'") + QUOR_MODULE + "' link " + peer.Address() + " </dev/null >'" +
                                said + "' 2>&1";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const auto spent = std::chrono::steady_clock::now() - start;
    std::ostringstream text;
    text << std::ifstream(said).rdbuf();
    std::remove(said.c_str());
    // The exit code on the next line has a meaning only if the program ended by itself and not by
    // a signal.
    ASSERT_TRUE(WIFEXITED(status)) << text.str();
    EXPECT_EQ(WEXITSTATUS(status), 1) << text.str();
    EXPECT_NE(text.str().find("update 11 was not acknowledged in 3 transmissions over 15000 ms: the module is lost; "
                              "10 updates before it acknowledged and answered, the rest not sent"),
              std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find("session given up without a logout"), std::string::npos) << text.str();
    // One lost update takes 15 s, which leaves 10 s for the rest of the run; waiting out a second
    // one would take 30 s and fail.
    EXPECT_LT(spent, std::chrono::seconds(25)) << "one update's bound, not one per update";
    const auto datagrams = peer.Datagrams();
    // The peer still records what arrives after its Close, so the three unanswered transmissions
    // are counted: 13 in all.
    EXPECT_EQ(TimeUpdates(datagrams), 10u + 3u) << "ten answered, then three transmissions of the eleventh";
    for (const auto& datagram : datagrams)
        EXPECT_FALSE(datagram.size() > 4 && datagram[1] == 1 && datagram[4] == 2) << "no logout";
}
