#pragma once
// The session command layer of the module link: it opens and closes the
// session with the module's processor and owns the pending session's record.
#include <cstdint>
#include <memory>

// What the open-session command obtained: shared with the session layer,
// owned by the command layer.
struct CommunicationHandle {
    std::uint8_t SessionId = 0;
    std::uint8_t clientKind = 0xFF;
    std::uint32_t channelHandle = 0;  // the socket layer's, kept in memory only
    std::uint32_t nextSendSequence = 0;
    std::uint32_t nextExpectedSequence = 0;
};

class CSessionCommand {
public:
    virtual ~CSessionCommand() = default;

    // Takes ownership of the record of a newly opened session.
    void SetSession(std::unique_ptr<CommunicationHandle> session) { session_ = std::move(session); }
    CommunicationHandle* GetSession() const { return session_.get(); }

    // Frees the pending session record, if any, without telling the module.
    bool ReleaseSession();

private:
    std::unique_ptr<CommunicationHandle> session_;
};
