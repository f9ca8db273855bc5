#include "instruments/transport/link/udp_channel.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <mutex>

#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/link/packet_buffer_pool.h"
#include "instruments/transport/link/qo_socket_udp.h"
#include "platform/win/debug_output.h"
#include "platform/win/system_info.h"

namespace {

// The module's end: a plain UDP socket on the loopback.
class ModuleEnd {
public:
    ModuleEnd() {
        socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local);
        socklen_t size = sizeof address_;
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address_), &size);
    }
    ~ModuleEnd() { ::close(socket_); }
    std::uint32_t Address() const { return address_.sin_addr.s_addr; }
    std::uint16_t Port() const { return ntohs(address_.sin_port); }
    bool SendTo(std::uint16_t port, std::size_t length, std::uint8_t fill = 0x5A) {
        const std::vector<std::uint8_t> bytes(length, fill);
        sockaddr_in to = address_;
        to.sin_port = htons(port);
        return ::sendto(socket_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
               static_cast<ssize_t>(length);
    }

private:
    int socket_ = -1;
    sockaddr_in address_{};
};

// The lengths the receive handler was given; it throws on a first byte of 0xEE.
struct Received {
    PacketBufferPool* pool = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::uint32_t> lengths;

    static std::uint8_t Handle(void* context, std::uint8_t* data, std::uint32_t length) {
        auto* self = static_cast<Received*>(context);
        const bool fail = data[0] == 0xEE;
        self->pool->Release(data);
        {
            std::lock_guard<std::mutex> hold(self->mutex);
            self->lengths.push_back(length);
        }
        self->changed.notify_all();
        if (fail) throw ExceptionRuntimeError("refused", "observer.cpp", 12);
        return 1;
    }
    bool WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> hold(mutex);
        return changed.wait_for(hold, std::chrono::seconds(5), [&] { return lengths.size() >= count; });
    }
};

// The context switches of the thread "UdpChannel" so far, or -1 without one.
// A line of the channel thread's /proc status ("State", "voluntary_ctxt_switches"),
// empty when there is no such thread.
std::string ChannelThreadStatus(std::string_view field) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || name != "UdpChannel") continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
                return line.substr(field.size() + 1);
    }
    return {};
}

// The times the channel thread went to sleep; -1 without the thread. Being
// preempted is not counted: on a loaded machine that happens to any thread.
long ChannelThreadSwitches() {
    const std::string count = ChannelThreadStatus("voluntary_ctxt_switches");
    return count.empty() ? -1 : std::stol(count);
}

// Waits (2 s at most) until the channel thread sleeps, so that its start-up
// is over before its sleeps are counted.
bool ChannelThreadAsleep() {
    for (int i = 0; i < 200; ++i) {
        if (ChannelThreadStatus("State").find('S') != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class ChannelTest : public ::testing::Test {
protected:
    ChannelTest() {
        quor::win::clear_trace();
        received.pool = &pool;
    }
    PacketBufferPool pool;
    ModuleEnd module;
    Received received;
};

}  // namespace

TEST_F(ChannelTest, DeliversUpTo1520BytesAndCountsALongerOneAsAFailure) {
    CUdpChannel channel(&pool, module.Address(), module.Port());
    ASSERT_TRUE(channel.Open());
    channel.SetReceiveHandler(&Received::Handle, &received);
    ASSERT_TRUE(module.SendTo(channel.GetLocalPort(), 1521));
    ASSERT_TRUE(module.SendTo(channel.GetLocalPort(), 1520));
    ASSERT_TRUE(received.WaitFor(1));
    EXPECT_EQ(received.lengths, std::vector<std::uint32_t>{1520});
    EXPECT_EQ(channel.m_receiveFailures, 1u);
    EXPECT_EQ(pool.GetFreeCount(), PacketBufferPool::kBlockCount);
}

TEST_F(ChannelTest, AnObserversExceptionIsTracedAndTheNextDatagramArrives) {
    CUdpChannel channel(&pool, module.Address(), module.Port());
    ASSERT_TRUE(channel.Open());
    channel.SetReceiveHandler(&Received::Handle, &received);
    module.SendTo(channel.GetLocalPort(), 8, 0xEE);
    module.SendTo(channel.GetLocalPort(), 9);
    ASSERT_TRUE(received.WaitFor(2));
    EXPECT_TRUE(quor::win::wait_for_trace("WARNING: observer.cpp(12) ExceptionRuntimeError: refused from UDP Rx thread", 0));
}

TEST_F(ChannelTest, CloseEndsAWaitingReceiveAtOnce) {
    CUdpChannel channel(&pool, module.Address(), module.Port());
    ASSERT_TRUE(channel.Open());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(channel.Close());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

TEST_F(ChannelTest, ARefusedSendAnswersFalseAndGivesTheBlockBack) {
    CUdpChannel channel(&pool, module.Address(), module.Port());
    ASSERT_TRUE(channel.Open());
    std::uint8_t* block = pool.Allocate();
    EXPECT_FALSE(channel.Send(block, 70000)) << "over what a datagram holds";
    EXPECT_EQ(channel.m_sendFailures, 1u);
    EXPECT_EQ(pool.GetFreeCount(), PacketBufferPool::kBlockCount);
}

TEST_F(ChannelTest, ASocketNotEnabledDropsBothWays) {
    CQoSocketUDP socket(&pool, module.Address(), module.Port());
    ASSERT_TRUE(socket.Open());
    EXPECT_EQ(socket.Type(), 3);
    socket.Register(&Received::Handle, &received, 2, 0, 0, 0);
    EXPECT_EQ(socket.SendEntry(pool.Allocate(), 4), 0);
    module.SendTo(socket.GetChannel()->GetLocalPort(), 10);
    // Taken off the socket (and dropped) before the flag is set.
    for (int i = 0; i < 500 && socket.GetChannel()->m_received == 0; ++i) Sleep(10);
    socket.SetEnabled(true);
    module.SendTo(socket.GetChannel()->GetLocalPort(), 11);
    ASSERT_TRUE(received.WaitFor(1));
    EXPECT_EQ(received.lengths, std::vector<std::uint32_t>{11});
    // Counted once the handler has returned.
    for (int i = 0; i < 500 && socket.GetChannel()->m_received < 2; ++i) Sleep(10);
    EXPECT_EQ(socket.GetChannel()->m_received, 2u);
    EXPECT_EQ(pool.GetFreeCount(), PacketBufferPool::kBlockCount);
    EXPECT_TRUE(socket.Close());
    EXPECT_EQ(socket.Channel(), nullptr);
}

// The socket has its port from the open on, so the receive thread sleeps in
// its poll instead of failing receives until the first send.
TEST_F(ChannelTest, TheReceiveThreadStaysAsleepBeforeTheFirstSend) {
    CUdpChannel channel(&pool, module.Address(), module.Port());
    ASSERT_TRUE(channel.Open());
    channel.SetReceiveHandler(&Received::Handle, &received);
    ASSERT_TRUE(ChannelThreadAsleep());
    const long before = ChannelThreadSwitches();
    ASSERT_GE(before, 0);
    // An observation span, not a wait: a receive woken by time-outs would switch over it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ChannelThreadSwitches(), before);
    EXPECT_EQ(channel.m_receiveFailures, 0u);
    ASSERT_TRUE(module.SendTo(channel.GetLocalPort(), 8));
    ASSERT_TRUE(received.WaitFor(1));
    // The handler runs on the thread before it sleeps again, which is when its count goes up.
    long after = before;
    for (int i = 0; i < 200 && after == before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        after = ChannelThreadSwitches();
    }
    EXPECT_GT(after, before);
}
