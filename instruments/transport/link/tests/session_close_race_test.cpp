// Closing the session while the module's data arrives: the receive thread
// must never reach the session's record once the close has taken it away.
// Meant for the address and thread sanitizers as much as for its own checks.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "instruments/transport/link/qo_socket_udp.h"
#include "instruments/transport/link/session_layer.h"
#include "instruments/transport/link/tests/link_fixture.h"

namespace {

constexpr int kCycles = 1000;

using SessionCloseRaceTest = link_testing::LinkTest;

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

}  // namespace

// The race met every time: a datagram reaches the socket once its receive
// thread runs and before the layers are wired, and the open waits until
// the thread has handled it. The socket must drop it: passed on, it walks
// the socket's table while the wiring writes it, and finds no handler there.
TEST_F(SessionCloseRaceTest, ADatagramThatComesBeforeTheWiringStopsAtTheSocket) {
    const int module = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(module, 0);
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(module, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(module, reinterpret_cast<sockaddr*>(&address), &size), 0);
    QoConnection early;
    early.SetTransport(QoConnection::kUdpTransport, "127.0.0.1", ntohs(address.sin_port));
    bool handled = false;
    early.SetBeforeWiring([&] {
        auto* socket = dynamic_cast<CQoSocketUDP*>(early.GetSocketLayer());
        ASSERT_TRUE(socket && socket->GetChannel());
        CUdpChannel& channel = *socket->GetChannel();
        const sockaddr_in host = Loopback(channel.GetLocalPort());
        const std::uint8_t datagram[] = {4, 1, 0, 0, 0xCB, 0x01, 0x00};
        ASSERT_EQ(::sendto(module, datagram, sizeof datagram, 0, reinterpret_cast<const sockaddr*>(&host), sizeof host),
                  static_cast<ssize_t>(sizeof datagram));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (channel.m_received == 0 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
        handled = channel.m_received > 0;
    });
    quor::win::clear_trace();
    early.CreateLayers();
    EXPECT_TRUE(handled);
    EXPECT_FALSE(quor::win::wait_for_trace("no handler to invoke", 0));
    EXPECT_EQ(early.GetFreeBufferCount(), early.GetBufferCount());
    early.Close(false);
    ::close(module);
}

TEST_F(SessionCloseRaceTest, ClosingUnderTheModulesTrafficLeavesTheReceiveThreadAlone) {
    std::atomic<bool> done{false};
    std::atomic<unsigned> sent{0};
    std::thread module([&] {
        while (!done) {
            if (peer.Send(ModulePeer::Update, "Application\xA7TimeSync", {0x00, 0x01}))
                ++sent;
            else
                std::this_thread::yield();
        }
    });
    int opened = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        // The system's clock: the open's waits end on the module's replies.
        opened += peer.Connect(connection) == QoConnection::kOpened ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::microseconds(200 + cycle * 37 % 600));
        connection.Close(cycle % 2 == 0);
    }
    done = true;
    module.join();
    EXPECT_EQ(opened, kCycles);
    EXPECT_GT(sent.load(), 0u);
    EXPECT_TRUE(PoolFull());
    EXPECT_EQ(connection.GetPool().GetErrorFlags(), 0u);
    // The link still works after it all.
    ASSERT_EQ(peer.Connect(connection), QoConnection::kOpened);
    EXPECT_EQ(SendPayload({0xCB, 0x01, 0x00}), 1);
}

// A client that asks for buffers and sends while the connection is closed
// and opened anew (a module lost and found again): a buffer request never
// reads the layers while an open or a close changes them. Shown by the
// thread sanitizer; here the requests see either the layers or none.
TEST_F(SessionCloseRaceTest, BuffersAskedForWhileTheConnectionOpensAnewAreOrderedWithTheOpen) {
    std::atomic<bool> done{false};
    std::atomic<unsigned> given{0};
    std::thread client([&] {
        while (!done) {
            std::uint32_t room = 0;
            std::uint8_t* payload = connection.AllocateBuffer(room, 7);
            if (!payload) {
                EXPECT_EQ(room, 0u) << "no layers, no room";
                std::this_thread::yield();
                continue;
            }
            EXPECT_EQ(room, 2032u);
            ++given;
            payload[0] = 0xCB;
            payload[1] = 0x01;
            payload[2] = 0x00;
            connection.SendAcknowledged(payload, 3);
        }
    });
    std::thread module([&] {
        while (!done)
            if (!peer.Send(ModulePeer::Update, "Application\xA7TimeSync", {0x00, 0x01})) std::this_thread::yield();
    });
    for (int cycle = 0; cycle < 200; ++cycle) {
        EXPECT_EQ(peer.Connect(connection), QoConnection::kOpened);
        connection.Close(cycle % 2 == 0);
    }
    done = true;
    client.join();
    module.join();
    EXPECT_GT(given.load(), 0u);
    EXPECT_TRUE(PoolFull());
    EXPECT_EQ(connection.GetPool().GetErrorFlags(), 0u);
}
