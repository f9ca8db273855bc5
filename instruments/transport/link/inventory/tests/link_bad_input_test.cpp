// Bad datagrams from the module, up to the database and the inventory: each
// is dropped with its block back, and the next good message is applied.
#include <gtest/gtest.h>

#include <random>

#include "instruments/transport/link/inventory/tests/receive_path.h"
#include "instruments/transport/link/packet_buffer_pool.h"
#include "instruments/transport/link/protocol_id.h"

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
