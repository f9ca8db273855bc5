#include "instruments/transport/link/firmware/board_type.h"

#include <charconv>
#include <cstddef>

namespace {

// Reads the numbers of `text` separated by `separators` in turn, as a
// scanf "%d" does (blanks skipped, a sign allowed), until one is missing
// or a separator does not match; each read number goes to its target.
void ScanNumbers(const std::string& text, const char* separators, std::int32_t* const* targets, std::size_t count) {
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            if (at == end || *at != separators[i - 1]) return;
            ++at;
        }
        while (at != end && (*at == ' ' || *at == '\t')) ++at;
        if (at != end && *at == '+') ++at;
        std::int32_t value = 0;
        const auto [stop, error] = std::from_chars(at, end, value);
        if (error != std::errc()) return;
        *targets[i] = value;
        at = stop;
    }
}

}  // namespace

void ScanRevision(const std::string& text, BoardRevision& revision) {
    std::int32_t* const targets[] = {&revision.major, &revision.minor};
    ScanNumbers(text, ".", targets, 2);
}

bool BoardType::GetRevisionRange(BoardRevision& lowest, BoardRevision& highest) const {
    lowest = lowest_;
    highest = highest_;
    return true;
}

bool BoardType::SetRevisions(const std::string& text) {
    if (text.empty() || text.front() == ',') return false;
    std::int32_t* const targets[] = {&lowest_.major, &lowest_.minor, &highest_.major, &highest_.minor};
    ScanNumbers(text, ".,.", targets, 4);
    return true;
}
