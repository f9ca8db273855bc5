#pragma once
// Runs of ASCII at the start of a text, judged eight bytes at a time where
// the text allows: most text the system reads and writes is ASCII, and the
// slower per-character paths start only where it ends.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quor::text {

inline constexpr std::uint64_t kAsciiTopBits = 0x8080808080808080;

// Eight bytes of `at`, in the order they stand.
inline std::uint64_t block_at(const char* at) {
    std::uint64_t block;
    std::memcpy(&block, at, sizeof block);
    return block;
}

// The top bit of each byte of a block that is not printable ASCII, and
// perhaps of bytes after such a one: a byte from 0x80 sets its top bit in
// the block, one below 0x20 in the block less 0x20 in each byte (whose
// borrow only follows such a byte). Zero when all eight are printable.
inline std::uint64_t unprintable_bits(std::uint64_t block) {
    return ((block - 0x2020202020202020) | block) & kAsciiTopBits;
}

// How many bytes at the start are ASCII (below 0x80).
inline std::size_t ascii_length(std::string_view text) {
    std::size_t at = 0;
    while (text.size() - at >= 8 && (block_at(text.data() + at) & kAsciiTopBits) == 0) at += 8;
    while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) ++at;
    return at;
}

// How many bytes at the start are printable ASCII (0x20 to 0x7F). Four
// blocks are judged together first, which keeps the loop's own cost off a
// long text.
inline std::size_t printable_ascii_length(std::string_view text) {
    const char* const bytes = text.data();
    std::size_t at = 0;
    while (text.size() - at >= 32 &&
           (unprintable_bits(block_at(bytes + at)) | unprintable_bits(block_at(bytes + at + 8)) |
            unprintable_bits(block_at(bytes + at + 16)) | unprintable_bits(block_at(bytes + at + 24))) == 0)
        at += 32;
    while (text.size() - at >= 8 && unprintable_bits(block_at(bytes + at)) == 0) at += 8;
    while (at < text.size() && static_cast<unsigned char>(text[at]) - 0x20u < 0x60u) ++at;
    return at;
}

}  // namespace quor::text
