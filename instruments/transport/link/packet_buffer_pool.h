#pragma once
// The fixed pool every packet of the module link lives in: 1024 blocks of
// 2048 bytes taken once, each with a reference count, so that the session
// layer can keep a packet for retransmission while the socket layer gives it
// back after each transmission. Any address inside a block names the block.
//
// A ring of 160 blocks set aside ahead of time serves allocations in
// constant time. A block in the ring is told apart from one handed out, so a
// stray release of a block that went back to the ring is refused and no
// block enters the ring twice.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

class PacketBufferPool {
public:
    static constexpr std::uint32_t kBlockSize = 2048;
    static constexpr std::uint32_t kBlockCount = 1024;
    static constexpr std::size_t kClasses = 3;
    // Error flags: they only ever gain bits.
    enum : std::uint32_t {
        kNoBlock = 0x01,         // an allocation found no block
        kOutsidePool = 0x02,     // a release named an address outside the pool
        kCountTooHigh = 0x04,    // a release left a count of 33 or more
        kReleaseOfFree = 0x08,   // a release named a free block
    };

    PacketBufferPool();
    PacketBufferPool(const PacketBufferPool&) = delete;
    PacketBufferPool& operator=(const PacketBufferPool&) = delete;

    // A block's start, or null when the class has none free (only class 0
    // holds blocks).
    std::uint8_t* Allocate(std::size_t sizeClass = 0);
    // One more holder of the block that contains `address`.
    void AddRef(const std::uint8_t* address);
    // One holder fewer; false (and a flag) when the release was not in order.
    bool Release(const std::uint8_t* address);

    // The start of the block that contains `address`, or null outside the pool.
    std::uint8_t* BlockOf(const std::uint8_t* address) const;
    std::uint32_t GetErrorFlags() const;
    std::uint32_t GetFreeCount() const;
    std::uint32_t GetLowestFreeCount() const;
    // Waits, at most `bound`, until `count` blocks are free: woken by the
    // releases, not by polling.
    bool WaitForFree(std::uint32_t count, std::chrono::milliseconds bound) const;

private:
    struct SizeClass {
        std::uint8_t* start = nullptr;
        std::uint32_t blocks = 0;
        std::uint32_t freeCount = 0;
        std::uint32_t lowestFree = 0;
        std::uint32_t blockSize = 0;
        std::uint32_t shift = 0;
        std::uint8_t* counts = nullptr;
        std::uint32_t searchPosition = 0;
        std::vector<std::uint8_t*> ring;  // empty slots are null
        std::uint32_t readPosition = 0;
        std::uint32_t writePosition = 0;
        std::uint32_t refillFailures = 0;
        std::vector<bool> inRing;
    };
    struct Location {
        SizeClass* sizeClass = nullptr;
        std::uint32_t index = 0;
    };

    std::uint8_t* FindFree(SizeClass& sizeClass);
    bool TopUp(SizeClass& sizeClass);
    void Refill(SizeClass& sizeClass);
    Location Locate(const std::uint8_t* address);

    struct Free {
        void operator()(std::uint8_t* memory) const { std::free(memory); }
    };
    std::unique_ptr<std::uint8_t[], Free> memory_;
    SizeClass classes_[kClasses];
    std::uint32_t errors_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable released_;
    mutable std::uint32_t free_waiters_ = 0;  // releases notify only while someone waits
};
