#include "instruments/transport/link/session_layer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "instruments/transport/framework/trace.h"
#include "instruments/transport/link/pass_on.h"
#include "instruments/transport/link/wire.h"
#include "platform/win/debug_output.h"
#include "platform/win/system_info.h"

using namespace quor::link;

namespace {

constexpr std::uint8_t kAskAcknowledge = 0x40;
constexpr std::uint8_t kIsAcknowledge = 0x80;
constexpr std::uint8_t kSessionIds = 10;

template <std::uint8_t Id>
std::uint8_t SendThrough(void* context, std::uint8_t* data, std::uint32_t length) {
    return static_cast<CSessionLayer*>(context)->Send(data, length, Id);
}

std::uint8_t ProcessThunk(void* context, std::uint8_t* data, std::uint32_t length) {
    return static_cast<CSessionLayer*>(context)->Process(data, length);
}

}  // namespace

void TraceSessionError(const char* format, ...) {
    char text[quor::transport::kTraceLineSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    char stamp[32];
    quor::transport::FormatTraceStamp(GetTickCount(), stamp, sizeof stamp);
    char line[2 * quor::transport::kTraceLineSize];
    std::snprintf(line, sizeof line, "Session Layer ERROR: %s%s\n", stamp, text);
    OutputDebugStringA(line);
}

CSessionLayer::CSessionLayer(PacketBufferPool* pool) : CBaseNetStack(kSessionHeaderSize), pool_(pool) {
    Register(SendThrough<kDataProtocol>, this, 3, kDataProtocol, 0, 0);
    Register(SendThrough<kAcknowledgedProtocol>, this, 3, kAcknowledgedProtocol, 0, 0);
    Register(ProcessThunk, this, 4, 0, 0, 0);
}

CSessionLayer::~CSessionLayer() { Unregister(kEveryEntry); }

void CSessionLayer::SetSession(CommunicationHandle* session) {
    std::lock_guard<std::mutex> hold(session_mutex_);
    session_ = session;
}

CommunicationHandle* CSessionLayer::GetSession() const {
    std::lock_guard<std::mutex> hold(session_mutex_);
    return session_;
}

bool CSessionLayer::NumberPacket(std::uint8_t* header, bool acknowledged, std::uint32_t& sequence) {
    std::lock_guard<std::mutex> hold(session_mutex_);
    if (!session_) return false;
    sequence = session_->nextSendSequence++;
    m_lastSent = sequence;
    header[0] = kSessionHeaderSize;
    header[1] = session_->SessionId;
    header[2] = acknowledged ? kAskAcknowledge : 0;
    header[3] = 0;  // reserved: no stale pool byte reaches the wire
    PutBe32(header + 4, sequence);
    PutBe32(header + 8, 0);
    return true;
}

void CSessionLayer::TakeBack() {
    std::lock_guard<std::mutex> hold(session_mutex_);
    if (!session_) return;
    --session_->nextSendSequence;
    m_lastSent = session_->nextSendSequence - 1;
}

std::uint8_t CSessionLayer::Send(std::uint8_t* data, std::uint32_t lengthAndMode, std::uint8_t protocolId) {
    const std::uint32_t length = lengthAndMode & kLengthMask;
    if (!data) return 0;
    if (length == 0) return Drop(data);
    const std::uint32_t mode = lengthAndMode & ~kLengthMask;
    const bool acknowledged = mode == kAcknowledged || ((mode == 0 || mode == ~kLengthMask) && (m_ackMode & 1));
    std::uint8_t* packet = data - kSessionHeaderSize;
    std::uint32_t sequence = 0;
    if (!NumberPacket(packet, acknowledged, sequence)) {
        TraceSessionError("SessionLayer Send: Communication handle is NULL");
        pool_->Release(data);
        return 0;
    }
    if (acknowledged) return SendAcknowledged(packet, length + kSessionHeaderSize, protocolId, sequence);
    const std::uint8_t sent = PassOn(*this, *pool_, 1, protocolId, packet, length + kSessionHeaderSize);
    if (!sent) TakeBack();
    return sent;
}

std::uint8_t CSessionLayer::SendAcknowledged(std::uint8_t* packet, std::uint32_t length, std::uint8_t protocolId,
                                             std::uint32_t sequence) {
    if (!initAckNotification(sequence)) {
        TakeBack();
        TraceSessionError("SessionLayer Send: Unable to initialize ack notification");
        pool_->Release(packet);
        return 0;
    }
    bool acknowledgedNow = false;
    for (std::uint32_t attempt = 0; attempt <= m_retryCount && !acknowledgedNow; ++attempt) {
        if (attempt > 0) {
            TraceWarning("SessionLayer Send: Retrying(%u) to send packet %u", attempt, sequence);
            ++m_retransmissions;
        }
        pool_->AddRef(packet);  // the socket layer gives the block back after each transmission
        if (!PassOn(*this, *pool_, 1, protocolId, packet, length)) {
            ReleaseAckNotification();
            TakeBack();
            TraceSessionError("SessionLayer Send: Failed to send packet sequence id #%u", sequence);
            pool_->Release(packet);
            return 0;
        }
        acknowledgedNow = WaitForAck();
    }
    ReleaseAckNotification();
    pool_->Release(packet);
    return acknowledgedNow ? 1 : 0;
}

std::uint8_t CSessionLayer::Drop(std::uint8_t* data) {
    ++m_dropped;
    pool_->Release(data);
    return 0;
}

bool CSessionLayer::Sequence(std::uint32_t sequence) {
    std::lock_guard<std::mutex> hold(session_mutex_);
    m_lastReceived = sequence;
    std::uint32_t& expected = session_->nextExpectedSequence;
    if (sequence == expected) {
        ++expected;
        return true;
    }
    if (sequence < expected) {
        TraceError("Invalid sequence number (duplicate) received %u expected %u", sequence, expected);
        ++m_duplicates;
        return false;
    }
    TraceError("Session Process: Lost a sequence number received %u expected %u", sequence, expected);
    ++m_lost;
    expected = sequence + 1;
    return true;
}

// Sends the acknowledgement of the received header; false when it could
// not be sent (no block is no failure: the module retransmits).
bool CSessionLayer::Acknowledge(const std::uint8_t* header) {
    std::uint8_t* block = pool_->Allocate();
    if (!block) return true;
    std::uint8_t* ack = block + m_lowerHeaderSpace;
    std::memcpy(ack, header, kSessionHeaderSize);
    ack[2] = kIsAcknowledge;
    std::memcpy(ack + 8, header + 4, 4);
    return PassOn(*this, *pool_, 1, kDataProtocol, ack, kSessionHeaderSize) != 0;
}

bool CSessionLayer::InSession(std::uint8_t sessionId) {
    std::lock_guard<std::mutex> hold(session_mutex_);
    if (!session_) {
        TraceSessionError("SessionLayer Process: Communication handle is NULL");
        return false;
    }
    if (sessionId >= kSessionIds) {
        TraceSessionError("SessionLayer Process: Invalid session Id %u", unsigned{sessionId});
        return false;
    }
    if (sessionId == session_->SessionId) return true;
    ++m_foreignSession;
    TraceSessionError("pSessionHeader->SessionId (%u) != hSession->SessionId (%u)", unsigned{sessionId},
                      unsigned{session_->SessionId});
    return false;
}

std::uint8_t CSessionLayer::Process(std::uint8_t* data, std::uint32_t length) {
    if (!data) return 0;
    if (length < kSessionHeaderSize || data[0] != kSessionHeaderSize) {
        TraceSessionError("SessionLayer Process: packet of %u bytes with header length %u dropped", length,
                          unsigned{data[0]});
        return Drop(data);
    }
    if (!InSession(data[1])) return Drop(data);
    if (data[2] & kIsAcknowledge) {
        const std::uint32_t acknowledged = GetBe32(data + 8);
        m_lastAcknowledge = acknowledged;
        // The sender goes on while the line is written.
        const bool signalled = SignalAck(acknowledged);
        Trace(0, "SessionLayer Process: Received acknowledge %u", acknowledged);
        if (!signalled) TraceSessionError("SessionLayer Process: Unable to set ack notification");
        pool_->Release(data);
        return signalled ? 1 : 0;
    }
    const bool fresh = Sequence(GetBe32(data + 4));
    // An acknowledgement that cannot be sent does not lose the packet: the
    // expected number has moved on, so the module's retransmission would be
    // taken for a duplicate.
    if ((data[2] & kAskAcknowledge) && !Acknowledge(data))
        TraceSessionError("SessionLayer Process: acknowledgement of %u not sent", GetBe32(data + 4));
    if (!fresh) return Drop(data);
    return PassOn(*this, *pool_, 2, 0, data + kSessionHeaderSize, length - kSessionHeaderSize);
}
