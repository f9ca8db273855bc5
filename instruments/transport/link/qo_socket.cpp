/*
 * Gates a transport socket on its enabled flag. Sends arrive through list 3 and go to the derived
 * class's Send; received packets arrive through list 4 and go up through PassOn. While disabled,
 * both release the block and return 0.
 */
#include "instruments/transport/link/qo_socket.h"

#include "instruments/transport/link/pass_on.h"

namespace {

std::uint8_t SendThunk(void* context, std::uint8_t* data, std::uint32_t length) {
    return static_cast<CQoSocket*>(context)->SendEntry(data, length);
}

std::uint8_t ReceiveThunk(void* context, std::uint8_t* data, std::uint32_t length) {
    return static_cast<CQoSocket*>(context)->ReceiveEntry(data, length);
}

}  // namespace

CQoSocket::CQoSocket(PacketBufferPool* pool) : pool_(pool) {
    Register(SendThunk, this, 3, 0, 0, 0);
    Register(ReceiveThunk, this, 4, 0, 0, 0);
}

// The entries hold this object as their context, so they go before it does.
CQoSocket::~CQoSocket() { Unregister(kEveryEntry); }

std::uint8_t CQoSocket::SendEntry(std::uint8_t* data, std::uint32_t length) {
    if (enabled_) return Send(data, length);
    pool_->Release(data);
    return 0;
}

std::uint8_t CQoSocket::ReceiveEntry(std::uint8_t* data, std::uint32_t length) {
    if (enabled_) return quor::link::PassOn(*this, *pool_, 2, 0, data, length);
    pool_->Release(data);
    return 0;
}
