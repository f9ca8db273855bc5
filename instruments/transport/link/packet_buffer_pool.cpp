/*
 * Hands out fixed-size blocks from one calloc area and counts the holders of each under one mutex.
 * Free blocks are found by a scan over the counts and parked in a ring; Allocate takes from the
 * ring, and Release puts at most one block back into it. A parked block already has a count of 1,
 * yet it is still part of freeCount, so inRing is what separates it from a block in use.
 */
#include "instruments/transport/link/packet_buffer_pool.h"

#include <cstdlib>
#include <new>

namespace {

struct ClassShape {
    std::uint32_t blocks;
    std::uint32_t blockSize;
    std::uint32_t shift;
    std::uint32_t ringSize;
};
// The shift is the base-2 logarithm of the block size, 2048 = 1 << 11, so that an offset turns
// into an index by shifting. Classes without blocks also have no ring.
constexpr ClassShape kShapes[PacketBufferPool::kClasses] = {
    {PacketBufferPool::kBlockCount, PacketBufferPool::kBlockSize, 11, 160},
    {0, 4096, 12, 0},
    {0, 8192, 13, 0},
};

constexpr std::size_t kAlignment = 16;
constexpr std::size_t kBlockBytes = std::size_t{PacketBufferPool::kBlockCount} * PacketBufferPool::kBlockSize;
// 1024 * 2048 block bytes, one count byte per block, and 16 spare bytes so that the start can be
// moved up to an aligned address.
constexpr std::size_t kAreaBytes = kBlockBytes + PacketBufferPool::kBlockCount + kAlignment;  // 2,098,192
constexpr std::uint32_t kHighestCount = 32;

}  // namespace

// Zeroed by calloc: an area this large comes from fresh pages that are zero
// already, so that only the blocks a link uses ever become resident.
PacketBufferPool::PacketBufferPool() : memory_(static_cast<std::uint8_t*>(std::calloc(kAreaBytes, 1))) {
    if (!memory_) throw std::bad_alloc();
    const auto raw = reinterpret_cast<std::uintptr_t>(memory_.get());
    // An address with remainder 8 is moved up by 8; one with remainder 0 stays, thanks to the
    // outer modulo.
    std::uint8_t* base = memory_.get() + ((kAlignment - raw % kAlignment) % kAlignment);
    std::uint8_t* counts = base + kBlockBytes;
    std::uint8_t* start = base;
    for (std::size_t i = 0; i < kClasses; ++i) {
        SizeClass& sizeClass = classes_[i];
        const ClassShape& shape = kShapes[i];
        sizeClass.start = start;
        sizeClass.blocks = shape.blocks;
        sizeClass.freeCount = sizeClass.lowestFree = shape.blocks;
        sizeClass.blockSize = shape.blockSize;
        sizeClass.shift = shape.shift;
        sizeClass.counts = counts;
        sizeClass.ring.assign(shape.ringSize, nullptr);
        sizeClass.inRing.assign(shape.blocks, false);
        // The classes without blocks start right where class 0 ends, which Locate relies on.
        start += std::size_t{shape.blocks} * shape.blockSize;
        counts += shape.blocks;
        Refill(sizeClass);
    }
}

std::uint8_t* PacketBufferPool::FindFree(SizeClass& sizeClass) {
    for (std::uint32_t step = 0; step < sizeClass.blocks; ++step) {
        const std::uint32_t index = (sizeClass.searchPosition + step) % sizeClass.blocks;
        if (sizeClass.counts[index] != 0) continue;
        // The count is set at once, so the next search passes over this block even before it is
        // handed out.
        sizeClass.counts[index] = 1;
        sizeClass.searchPosition = index;
        return sizeClass.start + (std::size_t{index} << sizeClass.shift);
    }
    return nullptr;
}

// Puts one free block in the ring slot at the write position, when it is empty.
bool PacketBufferPool::TopUp(SizeClass& sizeClass) {
    // A full ring has a block at the write position, which ends Refill. The test for an empty ring
    // comes first and also keeps the modulo below from dividing by zero.
    if (sizeClass.ring.empty() || sizeClass.ring[sizeClass.writePosition]) return false;
    std::uint8_t* block = FindFree(sizeClass);
    if (!block) {
        ++sizeClass.refillFailures;
        return false;
    }
    sizeClass.inRing[static_cast<std::size_t>(block - sizeClass.start) >> sizeClass.shift] = true;
    sizeClass.ring[sizeClass.writePosition] = block;
    sizeClass.writePosition = (sizeClass.writePosition + 1) % sizeClass.ring.size();
    return true;
}

void PacketBufferPool::Refill(SizeClass& sizeClass) {
    while (TopUp(sizeClass)) {
    }
}

std::uint8_t* PacketBufferPool::Allocate(std::size_t sizeClassIndex) {
    if (sizeClassIndex >= kClasses) return nullptr;
    std::lock_guard<std::mutex> hold(mutex_);
    SizeClass& sizeClass = classes_[sizeClassIndex];
    if (sizeClass.ring.empty()) return nullptr;
    // A reference, so that it shows the new block after Refill. A null slot at the read position
    // means that the ring is drained and both positions are equal, so Refill writes its first
    // block into this very slot.
    std::uint8_t*& slot = sizeClass.ring[sizeClass.readPosition];
    if (!slot) Refill(sizeClass);
    if (!slot) {
        errors_ |= kNoBlock;
        return nullptr;
    }
    std::uint8_t* block = slot;
    slot = nullptr;
    // From here on the block counts as handed out and Release accepts it; the count of 1 from
    // FindFree now belongs to the caller.
    sizeClass.inRing[static_cast<std::size_t>(block - sizeClass.start) >> sizeClass.shift] = false;
    sizeClass.readPosition = (sizeClass.readPosition + 1) % sizeClass.ring.size();
    --sizeClass.freeCount;
    if (sizeClass.freeCount < sizeClass.lowestFree) sizeClass.lowestFree = sizeClass.freeCount;
    return block;
}

PacketBufferPool::Location PacketBufferPool::Locate(const std::uint8_t* address) {
    SizeClass* found = nullptr;
    // The last class starting at or below the address wins. An address past the end of class 0
    // therefore lands in a class with 0 blocks, and the index test rejects it.
    for (SizeClass& sizeClass : classes_)
        if (address >= sizeClass.start) found = &sizeClass;
    if (!found) return {};
    const std::size_t index = static_cast<std::size_t>(address - found->start) >> found->shift;
    if (index >= found->blocks) return {};
    return {found, static_cast<std::uint32_t>(index)};
}

// Takes no lock, as it reads only fields that stay fixed after the constructor. Offset 5000 gives
// 5000 >> 11 = 2 and so the block at offset 4096.
std::uint8_t* PacketBufferPool::BlockOf(const std::uint8_t* address) const {
    const SizeClass& pool = classes_[0];
    if (address < pool.start || address >= pool.start + std::size_t{pool.blocks} * pool.blockSize) return nullptr;
    return pool.start + ((static_cast<std::size_t>(address - pool.start) >> pool.shift) << pool.shift);
}

void PacketBufferPool::AddRef(const std::uint8_t* address) {
    std::lock_guard<std::mutex> hold(mutex_);
    const Location at = Locate(address);
    // An address outside the pool is ignored here without a flag, unlike in Release.
    if (at.sizeClass) ++at.sizeClass->counts[at.index];
}

bool PacketBufferPool::Release(const std::uint8_t* address) {
    std::lock_guard<std::mutex> hold(mutex_);
    const Location at = Locate(address);
    if (!at.sizeClass) {
        errors_ |= kOutsidePool;
        return false;
    }
    SizeClass& sizeClass = *at.sizeClass;
    std::uint8_t& count = sizeClass.counts[at.index];
    // The count alone can't tell a stray release: a block in the ring has a count of 1, like a
    // block with one holder.
    if (count == 0 || sizeClass.inRing[at.index]) {
        errors_ |= kReleaseOfFree;
        return false;
    }
    if (--count == 0) {
        ++sizeClass.freeCount;
        if (free_waiters_) released_.notify_all();
    }
    // Judged after the decrement: 33 to 32 is in order, while 34 to 33 sets the flag and returns
    // false although the holder has been taken off.
    const bool inOrder = count <= kHighestCount;
    if (!inOrder) errors_ |= kCountTooHigh;
    // One block per release keeps the ring stocked, so Allocate has to search only when the ring
    // has run dry.
    TopUp(sizeClass);
    return inOrder;
}

std::uint32_t PacketBufferPool::GetErrorFlags() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return errors_;
}

std::uint32_t PacketBufferPool::GetFreeCount() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return classes_[0].freeCount;
}

std::uint32_t PacketBufferPool::GetLowestFreeCount() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return classes_[0].lowestFree;
}

// Watches class 0 only. The waiter count changes under the mutex, so a Release that runs during
// the wait sees it and notifies; on a timeout the result is that of a last check.
bool PacketBufferPool::WaitForFree(std::uint32_t count, std::chrono::milliseconds bound) const {
    std::unique_lock<std::mutex> hold(mutex_);
    ++free_waiters_;
    const bool reached = released_.wait_for(hold, bound, [&] { return classes_[0].freeCount >= count; });
    --free_waiters_;
    return reached;
}
