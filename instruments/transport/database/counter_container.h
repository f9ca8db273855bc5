/*
 * Holds a running total, the last second's count and the total as it stood when the value was last
 * copied in. Assignment sets that third value, while reading from a stream leaves it alone.
 */
#pragma once
// A 64-bit counter with its last second's count.
#include <cstdint>

#include "instruments/transport/database/data_container.h"

class CounterContainer : public DataContainer {
public:
    CounterContainer() = default;
    explicit CounterContainer(std::uint64_t total) : total_(total), copied_total_(total) {}
    CounterContainer(const CounterContainer& other) { *this = other; }
    // copiedTotal becomes the source's total.
    CounterContainer& operator=(const CounterContainer& other) {
        total_ = other.total_;
        last_second_ = other.last_second_;
        // Taken from the source's total, not its copied total: a source with 500 and 450 gives a
        // copy with 500 in both.
        copied_total_ = other.total_;
        return *this;
    }
    // The copied total is left out, so a fresh copy equals its source even where theirs differ.
    bool operator==(const CounterContainer& other) const {
        return total_ == other.total_ && last_second_ == other.last_second_;
    }

    std::uint32_t GetBinarySize() const override { return 28; }
    DbStream& Deserialize(DbStream& stream) override;
    DbStream& Serialize(DbStream& stream) const override;

    void Reset() { total_ = last_second_ = copied_total_ = 0; }
    std::uint64_t GetTotalCount() const { return total_; }
    std::uint64_t GetLastSecondCount() const { return last_second_; }
    std::uint64_t GetCopiedTotal() const { return copied_total_; }

private:
    std::uint64_t total_ = 0;
    std::uint64_t last_second_ = 0;
    std::uint64_t copied_total_ = 0;
};
