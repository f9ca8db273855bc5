#include "instruments/transport/link/qo_connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "instruments/transport/framework/exceptions.h"
#include "instruments/transport/framework/trace.h"
#include "instruments/transport/link/qo_connection_buffer.h"
#include "platform/win/handle.h"
#include "platform/win/thread.h"

namespace {

// Header bytes of each layer, by its bit in a layer mask.
struct LayerHeader {
    std::uint8_t bit;
    std::uint32_t bytes;
};
constexpr LayerHeader kHeaders[] = {
    {QoConnection::kSocketLayer, 4},
    {QoConnection::kProtocolIdLayer, 4},
    {QoConnection::kSessionLayer, 8},
    {QoConnection::kSessionCommandLayer, 4},
};

// Where received packets are put: after the headers a database packet carries.
constexpr std::uint8_t kReceiveMask = QoConnection::kSocketLayer | QoConnection::kProtocolIdLayer |
                                      QoConnection::kSessionLayer;

// A send that a handled signal interrupted sent nothing of the datagram: it
// goes again rather than close the link.
bool SendDatagram(int socket, const std::uint8_t* payload, std::uint32_t length) {
    ssize_t written = 0;
    do {
        written = ::send(socket, payload, length, MSG_NOSIGNAL);
    } while (written < 0 && errno == EINTR);
    return written == static_cast<ssize_t>(length);
}

}  // namespace

QoConnection::QoConnection(int socket, std::size_t pool_size)
    : socket_(socket), pool_size_(pool_size), pool_(std::make_unique<std::uint8_t[]>(pool_size * kBufferSize)),
      in_use_(pool_size, false) {
    for (std::size_t i = pool_size; i-- > 0;) free_.push_back(i);
    if (::pipe2(stop_, O_CLOEXEC | O_NONBLOCK) != 0) open_ = false;
    thread_ = quor::win::start_thread("Module Link Receive", [this] { return Receive(); });
}

QoConnection::~QoConnection() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(stop_[1], &byte, 1);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    ::close(stop_[0]);
    ::close(stop_[1]);
    ::close(socket_);
}

std::uint32_t QoConnection::GetHeaderSpace(std::uint8_t layerMask) const {
    std::uint32_t room = kBufferSize;
    std::uint8_t known = 0;
    for (const LayerHeader& header : kHeaders) {
        known |= header.bit;
        if (layerMask & header.bit) room -= header.bytes;
    }
    return layerMask & ~known ? 0 : room;
}

std::uint8_t* QoConnection::AllocateBuffer(std::uint32_t& room, std::uint8_t layerMask) {
    room = GetHeaderSpace(layerMask);
    if (room == 0) return nullptr;
    std::lock_guard<std::mutex> hold(pool_mutex_);
    if (free_.empty()) return nullptr;
    const std::size_t index = free_.back();
    free_.pop_back();
    in_use_[index] = true;
    return pool_.get() + index * kBufferSize + (kBufferSize - room);
}

std::ptrdiff_t QoConnection::IndexOf(const std::uint8_t* address) const {
    const std::uint8_t* base = pool_.get();
    if (address < base || address >= base + pool_size_ * kBufferSize) return -1;
    return (address - base) / kBufferSize;
}

void QoConnection::ReleaseBuffer(std::uint8_t* payload) {
    const std::ptrdiff_t index = IndexOf(payload);
    std::lock_guard<std::mutex> hold(pool_mutex_);
    if (index < 0 || !in_use_[index]) {
        TraceError("QoConnection::ReleaseBuffer(): not a buffer in use, ignored");
        return;
    }
    in_use_[index] = false;
    free_.push_back(static_cast<std::size_t>(index));
}

std::size_t QoConnection::GetFreeBufferCount() const {
    std::lock_guard<std::mutex> hold(pool_mutex_);
    return free_.size();
}

bool QoConnection::SendAcknowledged(std::uint8_t* payload, std::uint32_t length) {
    const std::ptrdiff_t index = IndexOf(payload);
    bool sent = false;
    if (index >= 0 && payload + length <= pool_.get() + (index + 1) * kBufferSize) {
        std::lock_guard<std::mutex> hold(send_mutex_);
        if (open_) {
            sent = SendDatagram(socket_, payload, length);
            if (!sent) open_ = false;
        }
    } else {
        TraceError("QoConnection::SendAcknowledged(): %u bytes do not fit the buffer, not sent", length);
    }
    if (index >= 0) ReleaseBuffer(payload);
    return sent;
}

DWORD QoConnection::Receive() {
    for (;;) {
        pollfd fds[2] = {{stop_[0], POLLIN, 0}, {socket_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        // A handled signal ends the wait early; only the stop or a failure ends the link.
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || fds[0].revents) return 0;
        if (!(fds[1].revents & POLLIN)) continue;
        std::uint32_t room = 0;
        std::uint8_t* payload = AllocateBuffer(room, kReceiveMask);
        if (!payload) {
            // Taken off the socket all the same, so that the loop does not spin.
            std::uint8_t spill[kBufferSize];
            if (::recv(socket_, spill, sizeof spill, MSG_DONTWAIT) >= 0)
                TraceError("QoConnection: no free buffer, received packet dropped");
            continue;
        }
        const ssize_t length = ::recv(socket_, payload, room, MSG_DONTWAIT | MSG_TRUNC);
        if (length < 0 || static_cast<std::size_t>(length) > room) {
            ReleaseBuffer(payload);
            if (length > 0) TraceError("QoConnection: received packet of %zd bytes exceeds a buffer, dropped", length);
            continue;
        }
        Deliver(payload, static_cast<std::uint32_t>(length));
    }
}

// The observers own the buffer once told; a failure of theirs is traced and
// the next packet is delivered.
void QoConnection::Deliver(std::uint8_t* payload, std::uint32_t length) {
    if (!GetObserverMask()) {
        ReleaseBuffer(payload);
        return;
    }
    QoConnectionBuffer buffer(payload, length);
    try {
        Notify(&buffer, 0xFF);
    } catch (const ExceptionBase& failure) {
        TraceError("WARNING: %s(%d): %s from the module link's receive thread", failure.GetFile(), failure.GetLine(),
                   failure.what());
    } catch (const std::exception& failure) {
        TraceError("ERROR: %s from the module link's receive thread", failure.what());
    } catch (...) {
        TraceError("ERROR: Unknown software exception catched in the module link's receive thread");
    }
}
