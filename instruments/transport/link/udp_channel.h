#pragma once
// The UDP transport of the module link: one socket connected to the module's
// (address, port), so that it has a local port at once and only the module's
// datagrams arrive, and the receive thread "UdpChannel" that copies each
// datagram of at most 1520 bytes into a pool block for the receive handler.
// The thread sleeps in its receive; close shuts the socket down, which wakes it.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "instruments/transport/runtime/callback.h"

class PacketBufferPool;

class CUdpChannel {
public:
    CUdpChannel(PacketBufferPool* pool, std::uint32_t address, std::uint16_t port);
    virtual ~CUdpChannel();
    CUdpChannel(const CUdpChannel&) = delete;
    CUdpChannel& operator=(const CUdpChannel&) = delete;

    // Creates the socket and starts the thread; returns once it runs.
    bool Open();
    // Drops a datagram that arrives meanwhile, ends the thread and closes the socket.
    bool Close();
    // One datagram; the block goes back to the pool in every case.
    bool Send(std::uint8_t* data, std::uint32_t length);
    void SetReceiveHandler(LinkHandler handler, void* context);

    std::uint32_t GetWord32() const { return 0; }
    std::uint16_t GetWord16() const { return 0; }
    // The local port the socket took, in host order.
    std::uint16_t GetLocalPort() const;

    std::atomic<std::uint32_t> m_sendFailures{0};
    std::atomic<std::uint32_t> m_receiveFailures{0};
    std::atomic<std::uint32_t> m_received{0};

private:
    void Run();
    void ReceiveOne();

    PacketBufferPool* pool_;
    std::uint32_t address_;  // network order
    std::uint16_t port_;     // host order
    int socket_ = -1;
    std::atomic<bool> stopping_{false};
    std::mutex handler_mutex_;
    LinkHandler handler_ = nullptr;
    void* context_ = nullptr;
    std::thread thread_;
};
