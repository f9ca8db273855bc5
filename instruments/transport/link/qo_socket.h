#pragma once
// The bottom of the module link: it puts finished packets on a transport and
// hands received ones to the protocol-id layer. While its enabled flag is
// clear it drops every packet both ways.
#include <atomic>
#include <cstdint>

#include "instruments/transport/runtime/callback.h"
#include "instruments/transport/link/base_net_stack.h"

class PacketBufferPool;

class CQoSocket : public CLinkCallback, public CBaseNetStack {
public:
    enum : std::uint16_t { kOpenState = 0x0001 };

    explicit CQoSocket(PacketBufferPool* pool);
    ~CQoSocket() override;

    // One packet on the transport; the block goes back to the pool whatever happens.
    virtual std::uint8_t Send(std::uint8_t* data, std::uint32_t length) = 0;
    virtual bool Open() = 0;
    virtual bool Close() = 0;
    virtual std::uint8_t Type() const = 0;
    // The transport object, or null without one.
    virtual void* Channel() const = 0;

    bool TestState(std::uint16_t mask) const { return (state_ & mask) == mask; }
    void SetState(std::uint16_t mask, bool on) { state_ = on ? (state_ | mask) : (state_ & ~mask); }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool IsEnabled() const { return enabled_; }

    // The socket's entry points (lists 3 and 4).
    std::uint8_t SendEntry(std::uint8_t* data, std::uint32_t length);
    std::uint8_t ReceiveEntry(std::uint8_t* data, std::uint32_t length);

protected:
    PacketBufferPool* pool_;

private:
    std::atomic<bool> enabled_{false};
    std::atomic<std::uint16_t> state_{0};
};
