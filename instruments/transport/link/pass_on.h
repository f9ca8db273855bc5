#pragma once
// Hands a packet to the handler under `key` of a layer's list; with none
// there the missing handler is traced and the block goes back to the pool.
#include <cstdint>

#include "instruments/transport/runtime/callback.h"
#include "instruments/transport/link/packet_buffer_pool.h"

namespace quor::link {

// `handled` tells whether a handler took the packet.
inline std::uint8_t PassOn(const CLinkCallback& table, PacketBufferPool& pool, std::uint32_t list,
                           std::uint32_t key, std::uint8_t* data, std::uint32_t length, bool* handled = nullptr) {
    const bool found = table.FindEntry(list, key, 0, 0) != nullptr;
    if (handled) *handled = found;
    const std::uint8_t result = table.Invoke(list, key, 0, 0, data, length);
    if (!found) pool.Release(data);
    return result;
}

}  // namespace quor::link
