#pragma once
// The session layer: it numbers the data packets of the open session,
// acknowledges the module's, and retransmits its own until they are
// acknowledged (up to 1 + retry count transmissions, each followed by an
// acknowledgement wait).
#include <atomic>
#include <cstdint>
#include <mutex>

#include "instruments/transport/framework/callback.h"
#include "instruments/transport/link/base_net_stack.h"
#include "instruments/transport/link/session_command.h"

class PacketBufferPool;

class CSessionLayer : public CLinkCallback, public CBaseNetStack {
public:
    // Mode bits of a send's length.
    static constexpr std::uint32_t kNoAcknowledgement = 0x40000000;
    static constexpr std::uint32_t kAcknowledged = 0x80000000;
    static constexpr std::uint32_t kLengthMask = 0x3FFFFFFF;

    explicit CSessionLayer(PacketBufferPool* pool);
    ~CSessionLayer() override;

    // The open session's record (owned by the command layer), or null.
    void SetSession(CommunicationHandle* session);
    CommunicationHandle* GetSession() const;

    std::uint8_t Send(std::uint8_t* data, std::uint32_t lengthAndMode, std::uint8_t protocolId);
    std::uint8_t Process(std::uint8_t* data, std::uint32_t length);

    std::atomic<std::uint32_t> m_duplicates{0};
    std::atomic<std::uint32_t> m_lost{0};
    std::atomic<std::uint32_t> m_retransmissions{0};
    std::atomic<std::uint32_t> m_lastSent{0};
    std::atomic<std::uint32_t> m_lastReceived{0};
    std::atomic<std::uint32_t> m_lastAcknowledge{0};
    std::atomic<std::uint32_t> m_foreignSession{0};
    std::atomic<std::uint32_t> m_dropped{0};

private:
    // The header's sequence number taken, or none without a session.
    bool NumberPacket(std::uint8_t* header, bool acknowledged, std::uint32_t& sequence);
    void TakeBack();
    std::uint8_t SendAcknowledged(std::uint8_t* packet, std::uint32_t length, std::uint8_t protocolId,
                                  std::uint32_t sequence);
    // Whether the data packet is new; updates the expected number.
    bool Sequence(std::uint32_t sequence);
    bool Acknowledge(const std::uint8_t* header);
    // Whether a packet of `sessionId` belongs to the open session (traced when not).
    bool InSession(std::uint8_t sessionId);
    std::uint8_t Drop(std::uint8_t* data);

    PacketBufferPool* pool_;
    mutable std::mutex session_mutex_;
    CommunicationHandle* session_ = nullptr;
};

// "Session Layer ERROR: <stamp> <text>".
void TraceSessionError(const char* format, ...) __attribute__((format(printf, 1, 2)));
