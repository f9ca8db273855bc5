#pragma once
// Database messages over the module link: each outgoing message is written
// straight into a link packet buffer, sent with the link's acknowledged
// send, and every received database packet reaches the manager as a stream
// over its payload. The platform waits for the module's acknowledgements.
#include <cstdint>

#include "instruments/transport/database/db_platform_specific.h"

class QoConnection;

class DbHostPlatformSpecific : public DbPlatformSpecific {
public:
    // Observes the connection (type 0x04) until destroyed; the connection
    // is not owned and must outlive the platform.
    explicit DbHostPlatformSpecific(QoConnection* connection);
    ~DbHostPlatformSpecific() override;

    // Over a fresh packet buffer, with the room its headers leave; null
    // when the pool stays empty for the link's acknowledgement wait.
    DbBinaryStream* CreateStream() override;
    bool WaitsForAck() const override { return true; }
    // False for a null stream or when the link did not take the message.
    bool Send(DbBinaryStream* stream) override;
    // Gives the packet buffer (or the received copy) back and destroys the stream.
    void ReleaseStream(DbBinaryStream* stream) override;

    // A received packet, in the link's receive thread: the manager is told
    // at once with a stream over the payload, which it then owns.
    void ProcessMessage(Subject* subject, Argument* argument);
    void Update(Subject* subject, Argument* argument) override { ProcessMessage(subject, argument); }

    // Fewer free link blocks than this, and a received message is copied out
    // of its block (see KeepPayload).
    static constexpr std::uint32_t kFreeForSends = 128;

private:
    std::uint8_t* AllocatePayload(std::uint32_t& room);
    std::uint8_t* KeepPayload(std::uint8_t* data, std::uint32_t length);
    // A received payload back to where it lives: its link block or its copy.
    void GiveBack(std::uint8_t* payload);

    QoConnection* connection_;
};
