/*
 * Carries datagrams to and from one peer over a connected UDP socket, with a thread of its own for
 * receiving. Open creates the socket and starts the thread, which copies each datagram into a
 * block of the shared pool and passes it to the registered handler. Send goes out on the caller's
 * thread and gives its block back to the pool. The handler is changed and called under one mutex,
 * so once SetReceiveHandler returns the previous handler is no longer running. Close removes the
 * handler, so it has to be set again after a reopening.
 */
#include "instruments/transport/link/udp_channel.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <future>
#include <string>
#include <typeinfo>

#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/link/packet_buffer_pool.h"
#include "instruments/transport/link/receive_step.h"
#include "instruments/transport/link/wire.h"

namespace {

// Ends the thread from its loop.
struct EndTask {};

}  // namespace

CUdpChannel::CUdpChannel(PacketBufferPool* pool, std::uint32_t address, std::uint16_t port)
    : pool_(pool), address_(address), port_(port) {}

CUdpChannel::~CUdpChannel() { Close(); }

// An open channel is left as it is and reports success. A failure at any later step goes through
// Close, which also clears the handler.
bool CUdpChannel::Open() {
    if (socket_ >= 0) return true;
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (socket_ < 0) return false;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    // address_ is used as it stands and so must already be in network byte order, whereas port_ is
    // in host order and is converted.
    remote.sin_addr.s_addr = address_;
    remote.sin_port = htons(port_);
    // Connecting a UDP socket sends nothing; it fixes the peer, so send needs no address and
    // datagrams from other senders are not delivered.
    bool ready = ::connect(socket_, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0;
    // Reset before the thread starts, since an earlier Close leaves it true and the receive loop
    // would end at once.
    stopping_ = false;
    if (ready) {
        try {
            std::promise<void> running;
            std::future<void> started = running.get_future();
            thread_ = std::thread([this, &running] {
                pthread_setname_np(pthread_self(), "UdpChannel");
                running.set_value();
                Run();
            });
            started.wait();
        } catch (const std::system_error&) {
            ready = false;  // a thread that cannot start fails the open
        }
    }
    if (!ready) Close();
    return ready;
}

// Must not be called from the handler: that runs on the receiving thread with handler_mutex_ held,
// and this takes the mutex and joins the thread. A second call finds nothing left to do.
bool CUdpChannel::Close() {
    SetReceiveHandler(nullptr, nullptr);
    if (thread_.joinable()) {
        // Set before the shutdown, so that the recv it wakes finds the flag and the loop ends.
        stopping_ = true;
        ::shutdown(socket_, SHUT_RDWR);
        thread_.join();
    }
    // Closed only after the join; otherwise the number could be reused for another file while the
    // thread still reads from it.
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    return true;
}

void CUdpChannel::SetReceiveHandler(LinkHandler handler, void* context) {
    std::lock_guard<std::mutex> hold(handler_mutex_);
    handler_ = handler;
    context_ = context;
}

std::uint16_t CUdpChannel::GetLocalPort() const {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (socket_ < 0 || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &size) != 0) return 0;
    return ntohs(local.sin_port);
}

// Takes over the block: it goes back to the pool whether or not the send worked, so the caller
// must not touch data afterwards.
bool CUdpChannel::Send(std::uint8_t* data, std::uint32_t length) {
    ssize_t sent = -1;
    if (socket_ >= 0) {
        do {
            // With MSG_DONTWAIT a full socket buffer counts as a failed send instead of holding up
            // the caller; only an interrupted call is repeated.
            sent = ::send(socket_, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        } while (sent < 0 && errno == EINTR);
    }
    pool_->Release(data);
    const bool whole = sent == static_cast<ssize_t>(length);
    if (!whole) ++m_sendFailures;
    return whole;
}

void CUdpChannel::Run() {
    try {
        while (!stopping_) ReceiveOne();
    } catch (const EndTask&) {
    }
}

void CUdpChannel::ReceiveOne() {
    std::uint8_t datagram[quor::link::kMaximumDatagram];
    // MSG_TRUNC makes recv return the datagram's real length even when it exceeds the buffer,
    // which is how the test below recognises one that was cut.
    const ssize_t length = ::recv(socket_, datagram, sizeof datagram, MSG_TRUNC);
    if (stopping_ || (length < 0 && errno == EINTR)) return;
    if (length < 0 || length > static_cast<ssize_t>(sizeof datagram)) {
        ++m_receiveFailures;
        if (length > 0) TraceError("CUdpChannel: datagram of %zd bytes is over %u, dropped", length,
                                   quor::link::kMaximumDatagram);
        return;
    }
    // Counted once handled, so that a count seen means the datagram is through.
    struct CountOnExit {
        // Declared before the lock and so destroyed after it: the count rises once the mutex is
        // free. It also rises when no handler or no block was available and when EndTask is
        // thrown, but not for the failures above.
        std::atomic<std::uint32_t>& count;
        ~CountOnExit() { ++count; }
    } counted{m_received};
    std::lock_guard<std::mutex> hold(handler_mutex_);
    if (!handler_) return;
    // Taken only when a handler is there, because the block passes to the handler and is not
    // released here.
    std::uint8_t* block = pool_->Allocate();
    if (!block) {
        TraceError("CUdpChannel: no free packet buffer, datagram dropped");
        return;
    }
    std::memcpy(block, datagram, static_cast<std::size_t>(length));
    // A false result means the thread is to end. The exception leaves through Run, releasing the
    // lock on its way.
    if (!quor::link::RunReceiveStep("UDP Rx thread",
                                    [&] { handler_(context_, block, static_cast<std::uint32_t>(length)); }))
        throw EndTask{};
}
