#pragma once
// The connection to the module as the object database uses it: a pool of
// packet buffers, an acknowledged send of one payload, and the received
// database packets told to its observers on its receive thread.
//
// The transport is one end of a Unix datagram socket pair whose other end is
// the module (in tests and benchmarks the module peer). A datagram carries
// exactly the payload; the headers of the link's layers are only reserved in
// each buffer. An acknowledged send therefore means that the module's socket
// took the datagram: a local datagram socket neither loses nor reorders.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "instruments/transport/framework/subject.h"
#include "platform/win/wintypes.h"

class QoConnection : public Subject {
public:
    static constexpr std::uint32_t kBufferSize = 2048;
    static constexpr std::size_t kPoolSize = 1024;
    // Layer bits of the header masks.
    enum : std::uint8_t { kSocketLayer = 0x01, kProtocolIdLayer = 0x02, kSessionLayer = 0x04, kSessionCommandLayer = 0x08 };

    // Takes `socket` and starts the receive thread; the connection is open.
    explicit QoConnection(int socket, std::size_t pool_size = kPoolSize);
    // Ends the receive thread and closes the socket. Observers must have
    // unregistered and given back their buffers.
    ~QoConnection() override;

    // Payload bytes left in a buffer after the headers of the layers in the
    // mask; 0 when the mask names a layer that does not exist.
    std::uint32_t GetHeaderSpace(std::uint8_t layerMask) const;
    // The payload area of a free buffer, with its room; null when the pool is
    // empty or the room would be 0.
    std::uint8_t* AllocateBuffer(std::uint32_t& room, std::uint8_t layerMask);
    // Sends `length` bytes of the payload; the buffer goes back to the pool
    // whatever happens. False on a closed link, for a length beyond the
    // buffer, or when the module refused the datagram, which closes the link.
    bool SendAcknowledged(std::uint8_t* payload, std::uint32_t length);
    // Gives back a buffer named by any address in it; an address outside
    // the pool or a buffer already free is traced and ignored.
    void ReleaseBuffer(std::uint8_t* payload);

    bool IsOpen() const { return open_; }
    std::size_t GetBufferCount() const { return pool_size_; }
    std::size_t GetFreeBufferCount() const;

private:
    // The index of the pool buffer holding `address`, or -1.
    std::ptrdiff_t IndexOf(const std::uint8_t* address) const;
    DWORD Receive();
    void Deliver(std::uint8_t* payload, std::uint32_t length);

    int socket_;
    int stop_[2] = {-1, -1};
    std::size_t pool_size_;
    std::unique_ptr<std::uint8_t[]> pool_;
    mutable std::mutex pool_mutex_;
    std::vector<std::size_t> free_;
    std::vector<bool> in_use_;
    std::mutex send_mutex_;
    std::atomic<bool> open_{true};
    HANDLE thread_ = nullptr;
};
