/*
 * Puts a 4-byte header with protocol id and counter in front of outgoing packets and routes
 * incoming ones by the id in theirs. List 3 holds its send entries and list 4 its receive entry
 * for other layers to copy; it calls down through list 1 and up through list 2.
 */
#include "instruments/transport/link/protocol_id.h"

#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/link/pass_on.h"
#include "instruments/transport/link/wire.h"

using namespace quor::link;

namespace {

// The id is a template argument because a handler gets only context, data and length.
template <std::uint8_t Id>
std::uint8_t SendThrough(void* context, std::uint8_t* data, std::uint32_t length) {
    return static_cast<CProtocolId*>(context)->Send(data, length, Id);
}

std::uint8_t ReceiveThunk(void* context, std::uint8_t* data, std::uint32_t length) {
    return static_cast<CProtocolId*>(context)->Receive(data, length);
}

}  // namespace

CProtocolId::CProtocolId(PacketBufferPool* pool) : CBaseNetStack(kProtocolIdHeaderSize), pool_(pool) {
    Register(ReceiveThunk, this, 4, 0, 0, 0);
    Register(SendThrough<kDataProtocol>, this, 3, kDataProtocol, 0, 0);
    Register(SendThrough<kAcknowledgedProtocol>, this, 3, kAcknowledgedProtocol, 0, 0);
    Register(SendThrough<kCommandProtocol>, this, 3, kCommandProtocol, 0, 0);
}

CProtocolId::~CProtocolId() { Unregister(kEveryEntry); }

std::uint8_t CProtocolId::Send(std::uint8_t* data, std::uint32_t length, std::uint8_t protocolId) {
    if (!data) return 0;
    // The caller must leave the header's bytes free in front of data; nothing is copied.
    std::uint8_t* packet = data - kProtocolIdHeaderSize;
    packet[0] = kProtocolIdHeaderSize;
    packet[1] = protocolId;
    // The 16-bit counter wraps from 65535 to 0.
    PutBe16(packet + 2, counter_.fetch_add(1));
    ++m_sent;
    const std::uint8_t sent = PassOn(*this, *pool_, 1, 0, packet, length + kProtocolIdHeaderSize);
    if (!sent) ++m_sendFailures;
    return sent;
}

std::uint8_t CProtocolId::Receive(std::uint8_t* data, std::uint32_t length) {
    ++m_received;
    if (!data) return 0;
    // The length is tested first, so an empty packet's bytes are not read.
    if (length < kProtocolIdHeaderSize || data[0] != kProtocolIdHeaderSize) {
        TraceError("CProtocolId::Receive: packet of %u bytes with header length %u dropped", length,
                   length ? unsigned{data[0]} : 0u);
        ++m_rejected;
        pool_->Release(data);
        return 0;
    }
    const std::uint8_t taken =
        PassOn(*this, *pool_, 2, data[1], data + kProtocolIdHeaderSize, length - kProtocolIdHeaderSize);
    if (!taken) ++m_rejected;
    return taken;
}
