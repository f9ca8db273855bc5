#pragma once
// The socket layer over UDP: packets are datagrams of its CUdpChannel.
#include <cstdint>
#include <memory>

#include "instruments/transport/link/qo_socket.h"
#include "instruments/transport/link/udp_channel.h"

class CQoSocketUDP : public CQoSocket {
public:
    static constexpr std::uint8_t kType = 3;

    // `address` in network order.
    CQoSocketUDP(PacketBufferPool* pool, std::uint32_t address, std::uint16_t port);
    ~CQoSocketUDP() override;

    std::uint8_t Send(std::uint8_t* data, std::uint32_t length) override;
    bool Open() override;
    bool Close() override;
    std::uint8_t Type() const override { return kType; }
    void* Channel() const override { return channel_.get(); }
    CUdpChannel* GetChannel() const { return channel_.get(); }

private:
    std::unique_ptr<CUdpChannel> channel_;
};
