#pragma once
// FNV-1a over 64 bits: the registry file's checksum, and the hash that makes
// any object name fit a file name.
#include <cstdint>
#include <string_view>

namespace quor::win {

inline std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : bytes) hash = (hash ^ c) * 0x100000001b3ULL;
    return hash;
}

}  // namespace quor::win
