#pragma once
// The session command layer of the module link: it logs in to the module's
// processor (open), sets the session parameters, logs out (close), answers
// the module's keep-alive, and owns the open session's record.
#include <atomic>
#include <cstdint>
#include <memory>

#include "instruments/transport/runtime/callback.h"
#include "instruments/transport/link/base_net_stack.h"

class PacketBufferPool;

// What the open command obtained: shared with the session layer, owned by
// the command layer.
struct CommunicationHandle {
    std::uint8_t SessionId = 0;
    std::uint8_t clientKind = 0xFF;
    std::uint32_t channelHandle = 0;  // the socket layer's, kept in memory only
    std::uint32_t nextSendSequence = 0;
    std::uint32_t nextExpectedSequence = 0;
};

// The texts and bytes of an open command.
struct OpenRequest {
    std::uint32_t channelHandle = 0;
    std::uint32_t word32 = 0;
    std::uint16_t word16 = 0;
    const char* userName = "";
    const char* password = "";
    const char* computerName = "";
    const char* moduleName = "";
    std::uint8_t byteA = 0;
    std::uint8_t byteB = 1;
    std::uint8_t clientKind = 0xFF;
    std::uint8_t openFlag = 0;
    std::uint32_t openParameter = 600;
};

class CSessionCommand : public CLinkCallback, public CBaseNetStack {
public:
    // The longest password the scrambling by length serves.
    static constexpr std::size_t kMaximumPassword = 27;
    enum : std::uint8_t { kOpen = 0, kClose = 2, kSessionParameters = 5 };

    explicit CSessionCommand(PacketBufferPool* pool = nullptr);
    ~CSessionCommand() override;

    // The new session's record, or null (refused, unanswered, or a login
    // the command cannot carry, which sends nothing). `status` receives the
    // reply's status when one came.
    CommunicationHandle* OpenSession(const OpenRequest& request, std::uint8_t& status);
    // Sends the logout once, without waiting, and forgets the session.
    bool CloseSession(const char* userName, const char* password);
    // Frees the pending session record, if any, without telling the module.
    bool ReleaseSession();
    bool SetSessionParameters(std::uint8_t ackMode, std::uint32_t retryCount, std::uint32_t ackTimeout);
    std::uint8_t OnReceive(std::uint8_t* data, std::uint32_t length);

    // Takes ownership of the record of a newly opened session.
    void SetSession(std::unique_ptr<CommunicationHandle> session) { session_ = std::move(session); }
    CommunicationHandle* GetSession() const { return session_.get(); }
    std::uint8_t GetStatus() const { return status_; }

    std::atomic<std::uint32_t> m_shortReplies{0};

private:
    bool SendAndWait(std::uint8_t* command, std::uint32_t length, std::uint8_t code);
    std::uint8_t* Command();

    PacketBufferPool* pool_;
    std::atomic<std::uint8_t> status_{0};
    std::atomic<std::uint8_t> sessionId_{0};
    std::unique_ptr<CommunicationHandle> session_;
};

// Whether a login word fits the open and close commands: 1 to 27 characters.
bool ValidLoginText(const char* text);
