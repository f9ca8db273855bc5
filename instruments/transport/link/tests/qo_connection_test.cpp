#include "instruments/transport/link/qo_connection.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "instruments/transport/framework/exceptions.h"
#include "instruments/transport/framework/observer.h"
#include "instruments/transport/link/qo_connection_buffer.h"
#include "platform/win/debug_output.h"
#include "platform/win/thread.h"

namespace {

// Keeps what it is told, gives each buffer back, and throws on request.
class PacketObserver : public Observer {
public:
    explicit PacketObserver(QoConnection& connection) : connection_(connection) {}

    struct Packet {
        std::string bytes;
        int flag;
        std::string thread;
    };
    void Update(Subject*, Argument* argument) override {
        auto* buffer = dynamic_cast<QoConnectionBuffer*>(argument);
        ASSERT_NE(buffer, nullptr);
        const std::string bytes(reinterpret_cast<char*>(buffer->data), buffer->length);
        connection_.ReleaseBuffer(buffer->data);
        {
            std::lock_guard<std::mutex> hold(mutex_);
            packets.push_back({bytes, buffer->flag, quor::win::thread_name(GetCurrentThreadId())});
            receiver = pthread_self();
            receiver_id = GetCurrentThreadId();
        }
        changed_.notify_all();
        if (bytes == "throw") throw ExceptionRuntimeError("refused", "PacketObserver", 7);
    }
    std::vector<Packet> WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait_for(hold, std::chrono::seconds(5), [&] { return packets.size() >= count; });
        return packets;
    }

    std::vector<Packet> packets;
    pthread_t receiver{};
    DWORD receiver_id = 0;

private:
    QoConnection& connection_;
    std::mutex mutex_;
    std::condition_variable changed_;
};

class QoConnectionTest : public ::testing::Test {
protected:
    explicit QoConnectionTest(std::size_t pool = 4) : ends_(MakePair()), connection(ends_[0], pool) {
        quor::win::clear_trace();
    }
    ~QoConnectionTest() override {
        if (module >= 0) ::close(module);
    }

    static std::array<int, 2> MakePair() {
        std::array<int, 2> ends{};
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends.data()), 0);
        return ends;
    }
    void ModuleSends(const std::string& bytes) {
        ASSERT_EQ(::send(module, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }
    std::string ModuleReceives() {
        pollfd fd{module, POLLIN, 0};
        if (::poll(&fd, 1, 5000) != 1) return "none";
        char bytes[4096];
        const ssize_t length = ::recv(module, bytes, sizeof bytes, 0);
        return std::string(bytes, length < 0 ? 0 : length);
    }
    // Sends `text` from a fresh buffer.
    bool HostSends(const std::string& text) {
        std::uint32_t room = 0;
        std::uint8_t* payload = connection.AllocateBuffer(room, 7);
        if (!payload) return false;
        std::copy(text.begin(), text.end(), payload);
        return connection.SendAcknowledged(payload, static_cast<std::uint32_t>(text.size()));
    }

    std::array<int, 2> ends_;
    int module = ends_[1];
    QoConnection connection;
};

TEST_F(QoConnectionTest, HeaderSpaceByLayerMask) {
    const struct {
        std::uint8_t mask;
        std::uint32_t room;
    } cases[] = {{7, 2032}, {15, 2028}, {1, 2044}, {0, 2048}, {0x10, 0}, {0x17, 0}};
    for (const auto& c : cases) EXPECT_EQ(connection.GetHeaderSpace(c.mask), c.room) << int(c.mask);

    std::uint32_t room = 1;
    EXPECT_EQ(connection.AllocateBuffer(room, 0x10), nullptr);
    EXPECT_EQ(room, 0u);
    EXPECT_EQ(connection.GetFreeBufferCount(), 4u) << "no buffer taken for a room of 0";
}

TEST_F(QoConnectionTest, PoolHandsOutItsBuffersAndTakesThemBackOnce) {
    std::uint32_t room = 0;
    std::vector<std::uint8_t*> taken;
    while (std::uint8_t* payload = connection.AllocateBuffer(room, 7)) taken.push_back(payload);
    EXPECT_EQ(taken.size(), 4u);
    EXPECT_EQ(room, 2032u);
    EXPECT_EQ(connection.GetFreeBufferCount(), 0u);
    for (std::size_t i = 1; i < taken.size(); ++i) EXPECT_GE(std::abs(taken[i] - taken[i - 1]), 2048);

    connection.ReleaseBuffer(taken[0]);
    connection.ReleaseBuffer(taken[0]);
    std::uint8_t outside = 0;
    connection.ReleaseBuffer(&outside);
    EXPECT_EQ(connection.GetFreeBufferCount(), 1u);
    EXPECT_TRUE(quor::win::wait_for_trace("QoConnection::ReleaseBuffer(): not a buffer in use, ignored", 0));
    for (std::size_t i = 1; i < taken.size(); ++i) connection.ReleaseBuffer(taken[i]);
    EXPECT_EQ(connection.GetFreeBufferCount(), 4u);
}

TEST_F(QoConnectionTest, SendCarriesExactlyThePayloadAndAlwaysGivesTheBufferBack) {
    EXPECT_TRUE(HostSends("hello"));
    EXPECT_EQ(ModuleReceives(), "hello");
    EXPECT_TRUE(HostSends(""));
    EXPECT_EQ(ModuleReceives(), "");
    EXPECT_EQ(connection.GetFreeBufferCount(), 4u);

    std::uint32_t room = 0;
    std::uint8_t* payload = connection.AllocateBuffer(room, 7);
    EXPECT_FALSE(connection.SendAcknowledged(payload, room + 1)) << "beyond the buffer";
    EXPECT_EQ(connection.GetFreeBufferCount(), 4u);
    EXPECT_TRUE(connection.IsOpen());

    ::close(module);
    module = -1;
    EXPECT_FALSE(HostSends("lost")) << "the module's end is gone";
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_FALSE(HostSends("again"));
    EXPECT_EQ(connection.GetFreeBufferCount(), 4u);
}

TEST_F(QoConnectionTest, ReceivedPacketsAreToldOnTheReceiveThread) {
    PacketObserver observer(connection);
    connection.Register(&observer, 0x04);
    ModuleSends("first");
    ModuleSends("throw");
    ModuleSends("");
    ModuleSends(std::string(2032, 'x'));
    const auto packets = observer.WaitFor(4);
    ASSERT_EQ(packets.size(), 4u);
    EXPECT_EQ(packets[0].bytes, "first");
    EXPECT_EQ(packets[0].flag, 0);
    EXPECT_EQ(packets[0].thread, "Module Link Receive");
    EXPECT_EQ(packets[2].bytes, "") << "delivered after the observer's failure";
    EXPECT_EQ(packets[3].bytes.size(), 2032u);
    EXPECT_TRUE(quor::win::wait_for_trace("WARNING: PacketObserver(7): refused from the module link's receive thread", 0));

    ModuleSends(std::string(2033, 'x'));
    EXPECT_TRUE(quor::win::wait_for_trace("received packet of 2033 bytes exceeds a buffer, dropped", 5000));
    connection.Unregister(&observer);
    quor::win::clear_trace();
    ModuleSends("nobody listens");
    ModuleSends(std::string(2033, 'y'));
    EXPECT_TRUE(quor::win::wait_for_trace("received packet of 2033 bytes exceeds a buffer, dropped", 5000));
    EXPECT_EQ(connection.GetFreeBufferCount(), 4u);
}

TEST_F(QoConnectionTest, APacketWithNoFreeBufferIsDropped) {
    PacketObserver observer(connection);
    connection.Register(&observer, 0x04);
    std::uint32_t room = 0;
    std::vector<std::uint8_t*> taken;
    while (std::uint8_t* payload = connection.AllocateBuffer(room, 7)) taken.push_back(payload);
    ModuleSends("dropped");
    EXPECT_TRUE(quor::win::wait_for_trace("QoConnection: no free buffer, received packet dropped", 5000));
    for (std::uint8_t* payload : taken) connection.ReleaseBuffer(payload);
    ModuleSends("kept");
    const auto packets = observer.WaitFor(1);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].bytes, "kept");
    connection.Unregister(&observer);
}

std::atomic<int> interruptions{0};
void CountInterruption(int) { ++interruptions; }

// SIGUSR1 counted by a handler without SA_RESTART while it lives.
class InterruptingSignal {
public:
    InterruptingSignal() {
        struct sigaction handled {};
        handled.sa_handler = CountInterruption;
        sigemptyset(&handled.sa_mask);
        installed_ = ::sigaction(SIGUSR1, &handled, &previous_) == 0;
    }
    ~InterruptingSignal() {
        if (installed_) ::sigaction(SIGUSR1, &previous_, nullptr);
    }
    bool Installed() const { return installed_; }

private:
    struct sigaction previous_ {};
    bool installed_ = false;
};

// Whether the thread `id` of this process waits in poll, as the kernel says.
bool WaitsInPoll(DWORD id) {
    std::ifstream file("/proc/self/task/" + std::to_string(id) + "/syscall");
    long number = -1;
    file >> number;
    return number == SYS_poll || number == SYS_ppoll;
}

template <class Condition>
bool WithinFiveSeconds(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::yield();
    }
    return true;
}

// A handler without SA_RESTART makes the signal fail the receive thread's
// poll with EINTR; the link must keep receiving.
TEST_F(QoConnectionTest, ASignalToTheReceiveThreadDoesNotEndTheLink) {
    const InterruptingSignal interrupting;
    ASSERT_TRUE(interrupting.Installed());
    PacketObserver observer(connection);
    connection.Register(&observer, 0x04);
    ModuleSends("before");
    ASSERT_EQ(observer.WaitFor(1).size(), 1u);

    const int before = interruptions;
    ASSERT_TRUE(WithinFiveSeconds([&] { return WaitsInPoll(observer.receiver_id); }));
    ASSERT_EQ(::pthread_kill(observer.receiver, SIGUSR1), 0);
    ASSERT_TRUE(WithinFiveSeconds([&] { return interruptions > before; }));
    ModuleSends("after");
    const auto packets = observer.WaitFor(2);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[1].bytes, "after");
    connection.Unregister(&observer);
}

}  // namespace
