#include "remote/exchange/output_bytes.h"

#include <algorithm>
#include <cstring>

namespace quor::remote {

namespace {

// Storage kept past a read-out: larger responses (arrays) give theirs back.
constexpr std::size_t kKeptBytes = 64 * 1024;

}  // namespace

void OutputBytes::insert(std::size_t at, std::string_view bytes) {
    const auto place = bytes_.begin() + static_cast<std::ptrdiff_t>(read_ + std::min(at, size()));
    bytes_.insert(place, bytes.begin(), bytes.end());
}

// The bytes read are dropped once they are half the run, so that a long
// output read in small pieces moves each byte left at most once per halving.
std::size_t OutputBytes::take(BYTE* buffer, std::size_t count) {
    count = std::min(count, size());
    if (count != 0) std::memcpy(buffer, bytes_.data() + read_, count);
    read_ += count;
    if (empty()) {
        clear();
    } else if (read_ >= bytes_.size() / 2) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(read_));
        read_ = 0;
    }
    return count;
}

void OutputBytes::clear() {
    read_ = 0;
    if (bytes_.capacity() > kKeptBytes)
        std::vector<BYTE>().swap(bytes_);
    else
        bytes_.clear();
}

}  // namespace quor::remote
