/*
 * Puts a numbered session header on outgoing data and hands incoming data up in the order of its
 * numbers. Send passes a packet down once, or through SendAcknowledged repeats it until Process
 * sees its acknowledgement and wakes the sender. For incoming data, Process lets Admit decide
 * under session_mutex_ what is due, held or dropped, and acknowledges and delivers from the filled
 * Admission after the lock is released. SetSession must supply the record before traffic can flow,
 * and must be called with null before the record's owner frees it.
 */
#include "instruments/transport/link/session_layer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/link/pass_on.h"
#include "instruments/transport/link/wire.h"
#include "platform/win/debug_output.h"
#include "platform/win/system_info.h"

using namespace quor::link;

namespace {

constexpr std::uint8_t kAskAcknowledge = 0x40;
constexpr std::uint8_t kIsAcknowledge = 0x80;
constexpr std::uint8_t kSessionIds = 10;

// The callback's signature has no place for a protocol id, so each registered protocol gets its
// own instance with the id built in.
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

CSessionLayer::~CSessionLayer() {
    // Held packets are returned to the pool through this call; destroying the slots would not
    // release their blocks.
    SetSession(nullptr);
    Unregister(kEveryEntry);
}

// The packets held for the session before go back to the pool.
void CSessionLayer::SetSession(CommunicationHandle* session) {
    std::lock_guard<std::mutex> hold(session_mutex_);
    ForgetHeld();
    session_ = session;
    // A wish to reopen that the previous session raised must not close the new one.
    resynchronise_ = false;
}

CommunicationHandle* CSessionLayer::GetSession() const {
    std::lock_guard<std::mutex> hold(session_mutex_);
    return session_;
}

bool CSessionLayer::NumberPacket(std::uint8_t* header, bool acknowledged, std::uint32_t& sequence) {
    std::lock_guard<std::mutex> hold(session_mutex_);
    if (!session_) return false;
    // Number and session id are taken under one lock, so two senders cannot get the same number
    // and a packet cannot mix two sessions.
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

// Returns the number of a packet that could not be passed down, so that the numbering shows no
// gap. If packet 7 fails, the next number goes from 8 back to 7 and m_lastSent becomes 6. The
// failed packet must be the last one numbered.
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
    // One mode bit alone decides; with neither or both set, bit 0 of m_ackMode does. 0x80000010 is
    // 16 bytes with acknowledgement whatever m_ackMode says, while 0x10 and 0xC0000010 follow
    // m_ackMode.
    const bool acknowledged = mode == kAcknowledged || ((mode == 0 || mode == ~kLengthMask) && (m_ackMode & 1));
    // The header is written in front of the data, so the caller must have left kSessionHeaderSize
    // bytes free there in the same block.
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
    // Prepared before the first transmission, so that a quick acknowledgement finds its waiter.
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
        // Unlike a missing acknowledgement, a failure to pass the packet down ends the send at
        // once, without using up the remaining attempts.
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
    // The number is not taken back here: the packet did go out and the module may have received
    // it, so a new packet under the same number could pass for a repeat.
    if (!acknowledgedNow) ++m_unanswered;
    return acknowledgedNow ? 1 : 0;
}

std::uint8_t CSessionLayer::Drop(std::uint8_t* data) {
    ++m_dropped;
    pool_->Release(data);
    return 0;
}

void CSessionLayer::ForgetHeld() {
    for (Slot& slot : slots_) {
        // Only a Held slot owns a block; Pass leaves an empty packet in Delivered and Skipped
        // ones.
        if (slot.state == Slot::Held) pool_->Release(slot.packet.data);
        slot = Slot{};
    }
    held_ = 0;
    out_of_window_ = 0;
}

// The expected number moves past `sequence`, which is remembered as
// delivered or given up, for the retransmissions that may still come.
void CSessionLayer::Pass(std::uint32_t sequence, Slot::State state) {
    // `sequence` must be the expected number, as the counter moves by just one. The 64 slots cover
    // the 32 numbers behind and the 32 from the expected one on without two sharing a slot, and
    // since 64 divides 2^32 this also holds when the numbers wrap.
    slots_[sequence % kSlots] = Slot{sequence, state, {}};
    ++session_->nextExpectedSequence;
}

void CSessionLayer::Drain(Admission& admission) {
    while (held_ > 0) {
        const std::uint32_t expected = session_->nextExpectedSequence;
        const Slot& slot = slots_[expected % kSlots];
        // The number is compared too, because a slot is reused every 64 numbers.
        if (slot.state != Slot::Held || slot.sequence != expected) break;
        // Copied out before Pass overwrites the slot. `due` has room for 33: at most 31 packets
        // can be held (1 to 31 ahead), plus the one just received.
        admission.due[admission.count++] = slot.packet;
        --held_;
        Pass(expected, Slot::Delivered);
    }
    // What is still held waits for the next gap from now on.
    if (held_ > 0) gap_since_ = GetClock().Now();
}

// The module sends a packet at most 1 + retry count times, a time-out
// apart: past that, a number still missing will not come any more.
void CSessionLayer::GiveUpGap(Admission& admission) {
    // With a retry count of 2 and a time-out of 500, the gap is given up once gap_since_ lies 1500
    // back. The widening keeps the product from overflowing 32 bits.
    const unsigned long long span = static_cast<unsigned long long>(m_retryCount + 1) * m_ackTimeout;
    if (held_ == 0 || GetClock().Now() - gap_since_ < span) return;
    std::uint32_t& expected = session_->nextExpectedSequence;
    // The search ends because held_ is not 0, so some number ahead in the window is held. With 5
    // expected and 8 held, 5 to 7 are passed as Skipped, m_lost grows by 3, and Drain makes 8 due.
    std::uint32_t next = expected;
    while (slots_[next % kSlots].state != Slot::Held || slots_[next % kSlots].sequence != next) ++next;
    TraceError("Session Process: Lost a sequence number received %u expected %u", next, expected);
    while (expected != next) {
        ++m_lost;
        Pass(expected, Slot::Skipped);
    }
    Drain(admission);
}

void CSessionLayer::Admit(const Packet& packet, Admission& admission) {
    const std::uint32_t sequence = GetBe32(packet.data + 4);
    m_lastReceived = sequence;
    const std::uint32_t expected = session_->nextExpectedSequence;
    // Unsigned differences keep working when the numbers wrap: with 0xFFFFFFFE expected, number 1
    // is 3 ahead, while `behind` is huge and does not match.
    const std::uint32_t ahead = sequence - expected;
    const std::uint32_t behind = expected - sequence;
    Slot& slot = slots_[sequence % kSlots];
    // Any number inside the window, even a duplicate, breaks the run that would lead to reopening.
    if (ahead < kReceiveWindow || behind <= kReceiveWindow) out_of_window_ = 0;
    if (ahead == 0) {
        admission.due[admission.count++] = packet;
        admission.kept = true;
        Pass(sequence, Slot::Delivered);
        Drain(admission);
    } else if (ahead < kReceiveWindow && slot.state == Slot::Held && slot.sequence == sequence) {
        ++m_duplicates;  // acknowledged when the copy held is delivered
    } else if (ahead < kReceiveWindow) {
        // Only the first packet held starts the gap's clock; later ones must not put off giving it
        // up.
        if (held_++ == 0) gap_since_ = GetClock().Now();
        slot = Slot{sequence, Slot::Held, packet};
        admission.kept = true;
    } else if (behind <= kReceiveWindow && slot.state == Slot::Delivered && slot.sequence == sequence) {
        TraceError("Invalid sequence number (duplicate) received %u expected %u", sequence, expected);
        ++m_duplicates;
        // The module repeats a packet whose acknowledgement it missed, so this one is acknowledged
        // again but not delivered twice.
        admission.duplicate = true;
    } else if (behind <= kReceiveWindow) {
        // Left without acknowledgement, which would claim a delivery that did not take place.
        TraceError("Session Process: packet %u came after it was given up (expected %u), dropped", sequence, expected);
    } else {
        // With 100 expected, 68 to 131 are inside the window; 67 and 132 land here.
        ++m_outOfWindow;
        TraceSessionError("SessionLayer Process: sequence number %u is outside the window of %u at %u, dropped",
                          sequence, kReceiveWindow, expected);
        // The eighth in a row raises the flag and restarts the count, so a run that goes on raises
        // it again after eight more.
        if (++out_of_window_ == kOutOfWindowRun) {
            out_of_window_ = 0;
            resynchronise_ = true;
            TraceSessionError("SessionLayer Process: %u packets in a row outside the window, the session is to be "
                              "opened anew",
                              kOutOfWindowRun);
        }
    }
    // The gap's age is checked only here, so a gap is given up when a further data packet arrives,
    // be it a duplicate or one dropped, and not by the passing of time alone.
    GiveUpGap(admission);
}

// Sends the acknowledgement of the received header; false when it could
// not be sent (no block is no failure: the module retransmits).
bool CSessionLayer::Acknowledge(const std::uint8_t* header) {
    std::uint8_t* block = pool_->Allocate();
    if (!block) return true;
    std::uint8_t* ack = block + m_lowerHeaderSpace;
    // The acknowledgement takes no number of its own: the copied header keeps the received number
    // at byte 4, and it is repeated at byte 8, the place OnAcknowledgement reads for the other
    // direction.
    std::memcpy(ack, header, kSessionHeaderSize);
    ack[2] = kIsAcknowledge;
    std::memcpy(ack + 8, header + 4, 4);
    return PassOn(*this, *pool_, 1, kDataProtocol, ack, kSessionHeaderSize) != 0;
}

// Under the session lock.
bool CSessionLayer::InSession(std::uint8_t sessionId) {
    if (!session_) {
        TraceSessionError("SessionLayer Process: Communication handle is NULL");
        return false;
    }
    // Ids run from 0 to 9, the same limit OpenSession puts on the id it accepts.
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

std::uint8_t CSessionLayer::OnAcknowledgement(std::uint8_t* data) {
    const std::uint32_t acknowledged = GetBe32(data + 8);
    m_lastAcknowledge = acknowledged;
    // The sender goes on while the line is written.
    const bool signalled = SignalAck(acknowledged);
    Trace(0, "SessionLayer Process: Received acknowledge %u", acknowledged);
    if (!signalled) TraceSessionError("SessionLayer Process: Unable to set ack notification");
    pool_->Release(data);
    return signalled ? 1 : 0;
}

std::uint8_t CSessionLayer::Process(std::uint8_t* data, std::uint32_t length) {
    if (!data) return 0;
    if (length < kSessionHeaderSize || data[0] != kSessionHeaderSize) {
        TraceSessionError("SessionLayer Process: packet of %u bytes with header length %u dropped", length,
                          unsigned{data[0]});
        return Drop(data);
    }
    const bool acknowledgement = (data[2] & kIsAcknowledge) != 0;
    Admission admission;
    bool belongs = false;
    {
        // One hold for the check and the numbers: a close may take the session meanwhile.
        std::lock_guard<std::mutex> hold(session_mutex_);
        belongs = InSession(data[1]);
        if (belongs && !acknowledgement) Admit({data, length}, admission);
    }
    if (!belongs) return Drop(data);
    // Counted before the packet is sorted further, so repeats and packets dropped by Admit count
    // as heard too.
    ++m_heard;
    if (acknowledgement) return OnAcknowledgement(data);
    if (admission.duplicate && (data[2] & kAskAcknowledge) && !Acknowledge(data))
        TraceSessionError("SessionLayer Process: acknowledgement of %u not sent", GetBe32(data + 4));
    // Comes after the duplicate's acknowledgement, which still reads the header. A kept packet
    // must not be released here, because a slot or `due` refers to its block.
    if (!admission.kept) Drop(data);
    // Each packet is acknowledged as it is delivered, while its header is still the layer's.
    for (std::uint32_t index = 0; index < admission.count; ++index) {
        const Packet& due = admission.due[index];
        if ((due.data[2] & kAskAcknowledge) && !Acknowledge(due.data))
            TraceSessionError("SessionLayer Process: acknowledgement of %u not sent", GetBe32(due.data + 4));
        // The layer above is called without session_mutex_, which is not recursive: it may call
        // Send from here, and Send takes that lock. The block is handed over with the call.
        PassOn(*this, *pool_, 2, 0, due.data + kSessionHeaderSize, due.length - kSessionHeaderSize);
    }
    // A packet that is merely held also returns 1, since the layer has taken it over.
    return admission.kept ? 1 : 0;
}
