#pragma once
// The protocol-id layer: it tags every packet with a protocol id and its
// packet counter, and hands a received packet to the layer registered for
// its id (1 session commands, 2 unacknowledged data and acknowledgements,
// 4 acknowledged data).
#include <atomic>
#include <cstdint>

#include "instruments/transport/runtime/callback.h"
#include "instruments/transport/link/base_net_stack.h"

class PacketBufferPool;

class CProtocolId : public CLinkCallback, public CBaseNetStack {
public:
    explicit CProtocolId(PacketBufferPool* pool);
    ~CProtocolId() override;

    // Writes the header in front of `data` and passes the packet to the socket layer.
    std::uint8_t Send(std::uint8_t* data, std::uint32_t length, std::uint8_t protocolId);
    std::uint8_t Receive(std::uint8_t* data, std::uint32_t length);

    std::uint16_t GetCounter() const { return counter_; }
    void SetCounter(std::uint16_t counter) { counter_ = counter; }

    std::atomic<std::uint32_t> m_received{0};
    std::atomic<std::uint32_t> m_rejected{0};
    std::atomic<std::uint32_t> m_sent{0};
    std::atomic<std::uint32_t> m_sendFailures{0};

private:
    PacketBufferPool* pool_;
    std::atomic<std::uint16_t> counter_{0};
};
