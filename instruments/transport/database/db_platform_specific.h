#pragma once
// How database messages travel. This local platform, for demo mode with
// nothing connected, builds each message and discards it; the host platform
// over the module link derives from it.
#include <array>
#include <atomic>
#include <cstdint>

#include "instruments/transport/runtime/observer.h"
#include "instruments/transport/runtime/subject.h"

class DbBinaryStream;

class DbPlatformSpecific : public Subject, public Observer {
public:
    static constexpr std::uint32_t kLocalStreamSize = 4096;

    ~DbPlatformSpecific() override;

    // A stream for one outgoing message, with the buffer it owns: one this
    // platform was given back, or a new one. Every stream may also simply
    // be deleted.
    virtual DbBinaryStream* CreateStream();
    virtual bool WaitsForAck() const { return false; }
    virtual bool IsVisibleByDefault() const { return false; }
    virtual std::uint32_t GetInitialState() const { return 0; }
    // Takes the stream; the local platform discards its message, keeps the
    // stream for the next one and reports success.
    virtual bool Send(DbBinaryStream* stream);
    // No message is ever received here: the streams given back are the
    // platform's own, from a message that could not be written.
    virtual void ReleaseStream(DbBinaryStream* stream);

    void Update(Subject*, Argument*) override {}

protected:
    // A stream of this platform's CreateStream kept for reuse (any other is
    // deleted).
    void Keep(DbBinaryStream* stream);

private:
    // A message's buffer is allocated only when every kept one is in use:
    // a send within a send, or sends on several threads at once.
    static constexpr std::size_t kSpareStreams = 4;
    std::array<std::atomic<DbBinaryStream*>, kSpareStreams> spares_{};
};
