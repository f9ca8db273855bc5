// The session layer on its own, over a lower layer that refuses every
// acknowledgement: the module's packet is still delivered, once.
#include <gtest/gtest.h>

#include "instruments/transport/link/packet_buffer_pool.h"
#include "instruments/transport/link/session_layer.h"
#include "instruments/transport/link/wire.h"
#include "outside/module_peer/module_peer.h"

namespace {

struct Below {
    PacketBufferPool pool;
    int refused = 0;
    int delivered = 0;

    // The handler owns the block even when it refuses it, so it releases it before it returns 0.
    static std::uint8_t Refuse(void* context, std::uint8_t* data, std::uint32_t) {
        auto* self = static_cast<Below*>(context);
        ++self->refused;
        self->pool.Release(data);
        return 0;
    }
    static std::uint8_t Deliver(void* context, std::uint8_t* data, std::uint32_t) {
        auto* self = static_cast<Below*>(context);
        ++self->delivered;
        self->pool.Release(data);
        return 1;
    }
    // The module's data packet `sequence`, asking for an acknowledgement, in a block.
    std::uint8_t* Packet(std::uint32_t sequence, std::uint32_t& length) {
        // A 12-byte session header and 3 bytes of data. The 40 in the third byte asks for the
        // acknowledgement; bytes 4 to 7 are zero until the sequence is written over them.
        const auto bytes = ModulePeer::FromHex("0C 00 40 00 00 00 00 00 00 00 00 00 CB 41 00");
        std::uint8_t* block = pool.Allocate();
        std::copy(bytes.begin(), bytes.end(), block);
        quor::link::PutBe32(block + 4, sequence);
        length = static_cast<std::uint32_t>(bytes.size());
        return block;
    }
};

}  // namespace

TEST(SessionAcknowledgement, AnAcknowledgementTheNetworkRefusesStillDeliversOnce) {
    Below below;
    CommunicationHandle session;
    CSessionLayer layer(&below.pool);
    layer.SetSession(&session);
    // The handler under 1 gets what the layer sends down, here the acknowledgements; the one under
    // 2 gets the module's data.
    layer.Register(Below::Refuse, &below, 1, quor::link::kDataProtocol, 0, 0);
    layer.Register(Below::Deliver, &below, 2, 0, 0, 0);
    // The same sequence 0 comes three times, as from a module that never saw an acknowledgement.
    // The first moves the next expected sequence to 1 and is delivered; the other two count as
    // duplicates.
    for (int transmission = 0; transmission < 3; ++transmission) {
        std::uint32_t length = 0;
        std::uint8_t* packet = below.Packet(0, length);
        layer.Process(packet, length);
    }
    EXPECT_EQ(below.refused, 3) << "each transmission asked for its acknowledgement";
    EXPECT_EQ(below.delivered, 1);
    EXPECT_EQ(layer.m_duplicates, 2u);
    EXPECT_EQ(session.nextExpectedSequence, 1u);
    EXPECT_EQ(below.pool.GetFreeCount(), PacketBufferPool::kBlockCount);
    // The layer works on the caller's session through a pointer, so it is detached before the
    // session goes out of scope.
    layer.SetSession(nullptr);
}
