#pragma once
// The bytes of the output queue in one flat run: written at the back, read
// from the front, a block header put in at a place. A read moves a mark
// instead of the bytes behind it; the run starts again at the front once
// it is read out, so a response of each message reuses the same storage.
#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/win/wintypes.h"

namespace quor::remote {

class OutputBytes {
public:
    bool empty() const { return read_ == bytes_.size(); }
    std::size_t size() const { return bytes_.size() - read_; }
    void append(const BYTE* bytes, std::size_t count) { bytes_.insert(bytes_.end(), bytes, bytes + count); }
    // Puts `bytes` in before the byte `at` of those left to read (at most
    // their count).
    void insert(std::size_t at, std::string_view bytes);
    // Moves up to `count` bytes from the front into `buffer`; how many.
    std::size_t take(BYTE* buffer, std::size_t count);
    void clear();

private:
    std::vector<BYTE> bytes_;
    std::size_t read_ = 0;  // the bytes before it are read
};

}  // namespace quor::remote
