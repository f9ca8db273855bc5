#pragma once
// The session layer: it numbers the data packets of the open session,
// acknowledges the module's, and retransmits its own until they are
// acknowledged (up to 1 + retry count transmissions, each followed by an
// acknowledgement wait).
//
// The module's packets are delivered once each, in the order of their
// numbers: one that comes ahead of the expected number, within the receive
// window, is held until the numbers before it have come, and acknowledged
// only when it is delivered (or was delivered before), so that the module
// retransmits whatever was not. A gap is given up, counted as lost, once the
// module's own retransmissions of it must be over. Numbers outside the window
// are dropped; a run of them means the two ends no longer count alike, and
// the session is to be opened anew (TakeResynchronisation).
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "instruments/transport/runtime/callback.h"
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

    // How far ahead of the expected number the module's packets are taken
    // (and how far behind it a retransmission is still known).
    static constexpr std::uint32_t kReceiveWindow = 32;
    // Packets outside the window in a row that make the session be reopened.
    static constexpr std::uint32_t kOutOfWindowRun = 8;
    // Whether the session must be opened anew; true once per run.
    bool TakeResynchronisation() { return resynchronise_.exchange(false); }

    std::atomic<std::uint32_t> m_duplicates{0};
    std::atomic<std::uint32_t> m_lost{0};
    std::atomic<std::uint32_t> m_retransmissions{0};
    std::atomic<std::uint32_t> m_lastSent{0};
    std::atomic<std::uint32_t> m_lastReceived{0};
    std::atomic<std::uint32_t> m_lastAcknowledge{0};
    std::atomic<std::uint32_t> m_foreignSession{0};
    std::atomic<std::uint32_t> m_dropped{0};
    std::atomic<std::uint32_t> m_outOfWindow{0};
    // Acknowledged sends that no transmission of got an acknowledgement,
    // and the packets of the session heard from the module (a late
    // acknowledgement too).
    std::atomic<std::uint32_t> m_unanswered{0};
    std::atomic<std::uint32_t> m_heard{0};

private:
    // The header's sequence number taken, or none without a session.
    bool NumberPacket(std::uint8_t* header, bool acknowledged, std::uint32_t& sequence);
    void TakeBack();
    std::uint8_t SendAcknowledged(std::uint8_t* packet, std::uint32_t length, std::uint8_t protocolId,
                                  std::uint32_t sequence);
    // A received packet of the module, with its session header.
    struct Packet {
        std::uint8_t* data = nullptr;
        std::uint32_t length = 0;
    };
    // What became of a data packet: the packets now due, in order (it may be
    // one of them), and whether it is to be acknowledged without delivery.
    struct Admission {
        std::array<Packet, kReceiveWindow + 1> due;
        std::uint32_t count = 0;
        bool duplicate = false;
        bool kept = false;  // held or due: not the caller's to drop
    };
    struct Slot {
        enum State : std::uint8_t { Empty, Held, Delivered, Skipped };
        std::uint32_t sequence = 0;
        State state = Empty;
        Packet packet;
    };
    static constexpr std::uint32_t kSlots = 2 * kReceiveWindow;

    // Under the session lock, with a session.
    void Admit(const Packet& packet, Admission& admission);
    void Pass(std::uint32_t sequence, Slot::State state);
    void Drain(Admission& admission);
    void GiveUpGap(Admission& admission);
    void ForgetHeld();
    bool Acknowledge(const std::uint8_t* header);
    std::uint8_t OnAcknowledgement(std::uint8_t* data);
    // Whether a packet of `sessionId` belongs to the open session (traced when not).
    bool InSession(std::uint8_t sessionId);
    std::uint8_t Drop(std::uint8_t* data);

    PacketBufferPool* pool_;
    mutable std::mutex session_mutex_;
    // Every use of the record and of the receive window is under the lock:
    // the session may go on another thread at any time.
    CommunicationHandle* session_ = nullptr;
    std::array<Slot, kSlots> slots_{};
    std::uint32_t held_ = 0;
    unsigned long long gap_since_ = 0;
    std::uint32_t out_of_window_ = 0;
    std::atomic<bool> resynchronise_{false};
};

// "Session Layer ERROR: <stamp> <text>".
void TraceSessionError(const char* format, ...) __attribute__((format(printf, 1, 2)));
