#pragma once
// How database messages travel. This local platform, for demo mode with
// nothing connected, builds each message and discards it; the host platform
// over the module link derives from it.
#include <cstdint>

#include "instruments/transport/framework/observer.h"
#include "instruments/transport/framework/subject.h"

class DbBinaryStream;

class DbPlatformSpecific : public Subject, public Observer {
public:
    static constexpr std::uint32_t kLocalStreamSize = 4096;

    ~DbPlatformSpecific() override = default;

    // A stream for one outgoing message, with the buffer it owns.
    virtual DbBinaryStream* CreateStream();
    virtual bool WaitsForAck() const { return false; }
    virtual bool IsVisibleByDefault() const { return false; }
    virtual std::uint32_t GetInitialState() const { return 0; }
    // Takes the stream; the local platform discards it and reports success.
    virtual bool Send(DbBinaryStream* stream);
    // No message is ever received here: the streams given back are the
    // platform's own, from a message that could not be written.
    virtual void ReleaseStream(DbBinaryStream* stream);

    void Update(Subject*, Argument*) override {}
};
