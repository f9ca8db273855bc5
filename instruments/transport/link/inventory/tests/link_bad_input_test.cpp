// Bad datagrams from the module, up to the database and the inventory: each
// is dropped with its block back, and the next good message is applied.
#include <gtest/gtest.h>

#include <random>

#include "instruments/transport/link/inventory/tests/receive_path.h"
#include "instruments/transport/link/packet_buffer_pool.h"
#include "instruments/transport/link/protocol_id.h"
#include "instruments/transport/link/session_layer.h"
#include "instruments/transport/link/wire.h"

namespace {

const std::vector<std::uint8_t> kBody =
    ModulePeer::FromHex("00 00 00 00 00 00 00 00 00 00 00 01 43 00 31 00 53 00 00 00 00 07 00 00 00 00 00 00 00 00");

}  // namespace

TEST(LinkBadInput, ARandomBurstLosesNoBlockAndTheNextGoodUpdateIsApplied) {
    link_testing::ReceivePath path;
    ASSERT_EQ(path.opened, 0);
    std::mt19937 random(2026);
    for (int datagram = 0; datagram < 3000; ++datagram) {
        const std::vector<std::uint8_t> bytes = link_testing::MutatedDatagram(random, path.GoodUpdate(kBody));
        path.Receive(bytes.data(), bytes.size());
    }
    ASSERT_TRUE(path.PoolFull());
    EXPECT_EQ(path.connection.GetPool().GetErrorFlags() & ~PacketBufferPool::kNoBlock, 0u);
    const int before = path.Updates();
    const std::vector<std::uint8_t> good = path.GoodUpdate(kBody);
    path.Receive(good.data(), good.size());
    ASSERT_TRUE(path.WaitForUpdates(before + 1));
    DbAccessKey key(&path.manager);
    ASSERT_EQ(path.inventory.GetModuleDescriptionList().GetValue().GetList().size(), 1u);
    EXPECT_EQ(path.inventory.GetModuleDescriptionList().GetValue().GetList()[0].Text(0), "C");
}

TEST(LinkBadInput, AFloodThatEmptiesThePoolIsDroppedAndTheLinkGoesOn) {
    link_testing::ReceivePath path;
    ASSERT_EQ(path.opened, 0);
    std::vector<std::uint8_t*> held;
    while (std::uint8_t* block = path.connection.GetPool().Allocate()) held.push_back(block);
    const std::vector<std::uint8_t> good = path.GoodUpdate(kBody);
    path.Receive(good.data(), good.size());  // no block: dropped before anything read it
    EXPECT_EQ(path.Updates(), 0);
    for (std::uint8_t* block : held) path.connection.GetPool().Release(block);
    ASSERT_TRUE(path.PoolFull());
    path.Receive(good.data(), good.size());
    EXPECT_TRUE(path.WaitForUpdates(1));
}

// A fuzzer's datagram: session 0, number 14, no acknowledgement asked, a
// payload of junk. Ahead of its turn, the receive window keeps it with its
// block; the block comes back once the numbers before it came (the junk is
// then delivered and dropped), or when the session lets go of the window.
TEST(LinkBadInput, ADatagramAheadOfItsTurnKeepsItsBlockUntilItsTurnOrTheSessionLetsGo) {
    link_testing::ReceivePath path;
    ASSERT_EQ(path.opened, 0);
    CSessionLayer& session = *path.connection.GetSessionLayer();
    ASSERT_EQ(session.GetSession()->nextExpectedSequence, 0u);
    std::vector<std::uint8_t> ahead = ModulePeer::FromHex(
        "04 04 01 00 0C 00 00 00 00 00 00 0E 0E 0E 0E 0E 0E 0E 0E 0E 0E 0E 0E 0E 0E 0E 0E 24 04 01 FD 16 00 "
        "00 00 04 00 00 00 00 00 01 23 00");
    const auto held = [&] {
        path.Receive(ahead.data(), ahead.size());
        const PacketBufferPool& pool = path.connection.GetPool();
        return pool.WaitForFree(PacketBufferPool::kBlockCount - 1, std::chrono::seconds(5)) &&
               pool.GetFreeCount() == PacketBufferPool::kBlockCount - 1;
    };
    ASSERT_TRUE(held());
    for (int update = 1; update <= 14; ++update) {
        const std::vector<std::uint8_t> good = path.GoodUpdate(kBody);
        path.Receive(good.data(), good.size());
        ASSERT_TRUE(path.WaitForUpdates(update));
    }
    EXPECT_TRUE(path.PoolFull());
    EXPECT_EQ(session.GetSession()->nextExpectedSequence, 15u) << "the junk had its turn";
    quor::link::PutBe32(ahead.data() + 8, 15 + 14);
    ASSERT_TRUE(held());
    session.SetSession(session.GetSession());
    EXPECT_TRUE(path.PoolFull());
}

// Over the real socket: a datagram over 1520 bytes is a receive failure.
TEST(LinkBadInput, ALongDatagramOverTheSocketIsCountedAndDropped) {
    link_testing::ReceivePath path;
    ASSERT_EQ(path.opened, 0);
    std::vector<std::uint8_t> longer = path.GoodUpdate(kBody);
    longer.resize(1521, 0);
    ASSERT_TRUE(path.peer.SendRaw(longer));
    const std::vector<std::uint8_t> good = path.GoodUpdate(kBody);
    ASSERT_TRUE(path.peer.SendRaw(good));
    EXPECT_TRUE(path.WaitForUpdates(1));
    EXPECT_TRUE(path.PoolFull());
}
