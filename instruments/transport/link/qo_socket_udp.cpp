/*
 * Carries the socket layer's packets as datagrams of a UDP channel, with a thunk leading received
 * ones to ReceiveEntry. The channel is made once, in the constructor: a failed Open or a Close
 * destroys it, and Open then fails from there on.
 */
#include "instruments/transport/link/qo_socket_udp.h"

#include "instruments/transport/link/packet_buffer_pool.h"

namespace {

std::uint8_t ReceiveThunk(void* context, std::uint8_t* data, std::uint32_t length) {
    return static_cast<CQoSocket*>(context)->ReceiveEntry(data, length);
}

}  // namespace

CQoSocketUDP::CQoSocketUDP(PacketBufferPool* pool, std::uint32_t address, std::uint16_t port)
    : CQoSocket(pool), channel_(std::make_unique<CUdpChannel>(pool, address, port)) {}

CQoSocketUDP::~CQoSocketUDP() { Close(); }

bool CQoSocketUDP::Open() {
    if (!channel_ || !channel_->Open()) {
        channel_.reset();
        return false;
    }
    // The thunk casts the void pointer back to CQoSocket*, so exactly that type must go in.
    channel_->SetReceiveHandler(ReceiveThunk, static_cast<CQoSocket*>(this));
    SetState(kOpenState, true);
    return true;
}

bool CQoSocketUDP::Close() {
    if (!TestState(kOpenState)) return false;
    channel_->Close();
    channel_.reset();
    SetState(kOpenState, false);
    return true;
}

std::uint8_t CQoSocketUDP::Send(std::uint8_t* data, std::uint32_t length) {
    if (!channel_) {
        pool_->Release(data);
        return 0;
    }
    return channel_->Send(data, length) ? 1 : 0;
}
