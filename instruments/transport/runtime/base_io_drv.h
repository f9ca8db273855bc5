#pragma once
// A register driver over a memory block at a base address. With no board
// memory here, a block of registers is a byte block that its owner registers
// for an address range; a driver reaches the block that holds base + offset
// (none: reads 0, writes nothing). Drivers of a device's own memory replace
// Read and Write.
#include <cstddef>

#include "platform/win/wintypes.h"

template <class T>
class BaseIODrv {
public:
    explicit BaseIODrv(DWORD base_address) : base_(base_address) {}
    virtual ~BaseIODrv() = default;

    virtual T Read(DWORD offset);
    virtual void Write(DWORD offset, T value);
    // Stores (old AND NOT mask) OR (value AND mask).
    virtual void Modify(DWORD offset, T mask, T value);
    virtual void ClearBits(DWORD offset, T mask) { Modify(offset, mask, T{0}); }
    virtual void SetBits(DWORD offset, T mask) { Modify(offset, mask, mask); }

    DWORD GetBaseAddress() const { return base_; }

    // Makes `count` registers at `data` reachable from `address` on; the
    // caller keeps the block alive until it unregisters it.
    static void RegisterBlock(DWORD address, T* data, std::size_t count);
    static void UnregisterBlock(DWORD address);

private:
    DWORD base_;
};

extern template class BaseIODrv<unsigned char>;
