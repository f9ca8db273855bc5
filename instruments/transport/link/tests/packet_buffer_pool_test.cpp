#include "instruments/transport/link/packet_buffer_pool.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace {

std::vector<std::uint8_t*> AllocateAll(PacketBufferPool& pool) {
    std::vector<std::uint8_t*> blocks;
    while (std::uint8_t* block = pool.Allocate(0)) blocks.push_back(block);
    return blocks;
}

// A release scenario: what it does to a fresh pool, the answer of its last
// release and the error flags it leaves.
struct ReleaseCase {
    const char* name;
    std::function<bool(PacketBufferPool&)> run;
    bool answer;
    std::uint32_t flags;
};

const ReleaseCase kReleaseCases[] = {
    {"in order", [](PacketBufferPool& pool) { return pool.Release(pool.Allocate()); }, true, 0},
    {"twice",
     [](PacketBufferPool& pool) {
         std::uint8_t* block = pool.Allocate();
         pool.Release(block);
         return pool.Release(block);
     },
     false, PacketBufferPool::kReleaseOfFree},
    {"inside the block",
     [](PacketBufferPool& pool) { return pool.Release(pool.Allocate() + 1500); }, true, 0},
    {"just past the last block",
     [](PacketBufferPool& pool) {
         return pool.Release(pool.BlockOf(pool.Allocate()) +
                             std::size_t{PacketBufferPool::kBlockCount} * PacketBufferPool::kBlockSize);
     },
     false, PacketBufferPool::kOutsidePool},
    {"below the pool", [](PacketBufferPool& pool) { return pool.Release(pool.Allocate() - 4096 * 1024); }, false,
     PacketBufferPool::kOutsidePool},
    {"leaving 33",
     [](PacketBufferPool& pool) {
         std::uint8_t* block = pool.Allocate();
         for (int i = 0; i < 33; ++i) pool.AddRef(block);
         return pool.Release(block);
     },
     false, PacketBufferPool::kCountTooHigh},
    {"of a block never handed out (in the ring)",
     [](PacketBufferPool& pool) {
         std::uint8_t* block = pool.Allocate();
         return pool.Release(block + PacketBufferPool::kBlockSize);
     },
     false, PacketBufferPool::kReleaseOfFree},
};

}  // namespace

TEST(PacketBufferPool, ReleasesAreCheckedAndFlagged) {
    for (const ReleaseCase& release : kReleaseCases) {
        PacketBufferPool pool;
        EXPECT_EQ(release.run(pool), release.answer) << release.name;
        EXPECT_EQ(pool.GetErrorFlags(), release.flags) << release.name;
    }
}

TEST(PacketBufferPool, HandsOut1024DistinctBlocksThenNoneUntilOneIsBack) {
    PacketBufferPool pool;
    std::vector<std::uint8_t*> blocks = AllocateAll(pool);
    ASSERT_EQ(blocks.size(), 1024u);
    EXPECT_EQ(std::set<std::uint8_t*>(blocks.begin(), blocks.end()).size(), 1024u);
    EXPECT_EQ(pool.GetErrorFlags(), PacketBufferPool::kNoBlock);
    EXPECT_EQ(pool.GetFreeCount(), 0u);
    for (std::uint8_t* block : blocks) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
    EXPECT_TRUE(pool.Release(blocks[500]));
    EXPECT_EQ(pool.Allocate(0), blocks[500]);
    EXPECT_EQ(pool.Allocate(0), nullptr);
    EXPECT_EQ(pool.Allocate(1), nullptr);
    EXPECT_EQ(pool.Allocate(2), nullptr);
}

TEST(PacketBufferPool, AddRefKeepsABlockThroughOneRelease) {
    PacketBufferPool pool;
    std::uint8_t* block = pool.Allocate();
    pool.AddRef(block + 10);
    EXPECT_TRUE(pool.Release(block));
    EXPECT_EQ(pool.GetFreeCount(), 1023u);
    EXPECT_TRUE(pool.Release(block));
    EXPECT_EQ(pool.GetFreeCount(), 1024u);
    EXPECT_FALSE(pool.Release(block));
}

// A block that went back to the ring and out again is held once: a stray
// release of the old holder frees the new one's block only once it is
// released as often as it was handed out.
TEST(PacketBufferPool, AStrayReleaseOfARecycledBlockIsRefused) {
    PacketBufferPool pool;
    std::uint8_t* block = pool.Allocate();
    ASSERT_TRUE(pool.Release(block));
    EXPECT_FALSE(pool.Release(block));  // back in the ring
    EXPECT_EQ(pool.GetErrorFlags(), PacketBufferPool::kReleaseOfFree);
    std::vector<std::uint8_t*> blocks = AllocateAll(pool);
    EXPECT_EQ(std::set<std::uint8_t*>(blocks.begin(), blocks.end()).size(), 1024u);
    for (std::uint8_t* held : blocks) EXPECT_TRUE(pool.Release(held));
    EXPECT_EQ(pool.GetFreeCount(), 1024u);
    EXPECT_EQ(AllocateAll(pool).size(), 1024u);
}

// A waiter for a full pool wakes on the last release, and a wait that
// cannot be met ends at its bound.
TEST(PacketBufferPool, AWaitForFreeBlocksWakesOnTheRelease) {
    PacketBufferPool pool;
    std::uint8_t* block = pool.Allocate();
    EXPECT_FALSE(pool.WaitForFree(PacketBufferPool::kBlockCount, std::chrono::milliseconds(1)));
    std::thread releaser([&] { pool.Release(block); });
    EXPECT_TRUE(pool.WaitForFree(PacketBufferPool::kBlockCount, std::chrono::seconds(5)));
    releaser.join();
}
