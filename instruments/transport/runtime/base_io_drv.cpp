/*
 * Routes register access to memory blocks that their owners register by start address, kept in one
 * map and under one lock per register type. A driver adds its base to the offset and looks up the
 * block. Modify goes through the virtual Read and Write, so drivers that replace those keep its
 * behaviour.
 */
#include "instruments/transport/runtime/base_io_drv.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>

namespace {

template <class T>
struct Block {
    T* data;
    std::size_t count;
};

template <class T>
struct Blocks {
    std::mutex lock;
    std::map<DWORD, Block<T>> by_address;

    // The register at `address`, or null outside every block.
    T* find(std::uint64_t address) {
        // upper_bound finds the first block starting after the address, so the one before it is
        // the only candidate. With 16 registers at 0x100, 0x10F gives index 15, while 0x110 gives
        // 16 and thus null.
        auto found = by_address.upper_bound(static_cast<DWORD>(std::min<std::uint64_t>(address, 0xFFFFFFFFu)));
        if (address > 0xFFFFFFFFu || found == by_address.begin()) return nullptr;
        --found;
        const std::uint64_t index = address - found->first;
        return index < found->second.count ? found->second.data + index : nullptr;
    }
};

template <class T>
Blocks<T>& blocks() {
    static Blocks<T>* all = new Blocks<T>;
    return *all;
}

}  // namespace

template <class T>
T BaseIODrv<T>::Read(DWORD offset) {
    auto& all = blocks<T>();
    std::lock_guard guard(all.lock);
    // Added in 64 bits, so a sum past 0xFFFFFFFF misses instead of wrapping round to a low block.
    const T* at = all.find(std::uint64_t{base_} + offset);
    return at != nullptr ? *at : T{0};
}

template <class T>
void BaseIODrv<T>::Write(DWORD offset, T value) {
    auto& all = blocks<T>();
    std::lock_guard guard(all.lock);
    if (T* at = all.find(std::uint64_t{base_} + offset)) *at = value;
}

template <class T>
void BaseIODrv<T>::Modify(DWORD offset, T mask, T value) {
    // Old 0xF0, mask 0x3C and value 0x0F store 0xC0 | 0x0C = 0xCC.
    Write(offset, static_cast<T>((Read(offset) & static_cast<T>(~mask)) | (value & mask)));
}

template <class T>
void BaseIODrv<T>::RegisterBlock(DWORD address, T* data, std::size_t count) {
    auto& all = blocks<T>();
    std::lock_guard guard(all.lock);
    // A second block at the same address replaces the first.
    all.by_address[address] = Block<T>{data, count};
}

template <class T>
void BaseIODrv<T>::UnregisterBlock(DWORD address) {
    auto& all = blocks<T>();
    std::lock_guard guard(all.lock);
    all.by_address.erase(address);
}

template class BaseIODrv<unsigned char>;
