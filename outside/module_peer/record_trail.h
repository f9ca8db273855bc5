#pragma once
// The newest records of one kind that the peer keeps for its readers, within
// a budget of bytes, and how many came in all: a host that sends without end,
// or junk datagrams in a flood, must not take the peer's memory with them.
#include <cstddef>
#include <deque>
#include <vector>

template <class Record>
class RecordTrail {
public:
    // What a record costs beyond its bytes: its node and its allocation.
    static constexpr std::size_t kOverhead = 64;
    static constexpr std::size_t kBudget = std::size_t{4} << 20;

    // `size`: the record's own bytes.
    void Add(Record record, std::size_t size) {
        kept_.push_back({std::move(record), size + kOverhead});
        bytes_ += size + kOverhead;
        ++total_;
        while (bytes_ > kBudget && kept_.size() > 1) {
            bytes_ -= kept_.front().cost;
            kept_.pop_front();
        }
    }
    // The records kept, oldest first.
    std::vector<Record> Kept() const {
        std::vector<Record> records;
        records.reserve(kept_.size());
        for (const Entry& entry : kept_) records.push_back(entry.record);
        return records;
    }
    std::size_t Total() const { return total_; }
    std::size_t KeptBytes() const { return bytes_; }

private:
    struct Entry {
        Record record;
        std::size_t cost;
    };
    std::deque<Entry> kept_;
    std::size_t bytes_ = 0;
    std::size_t total_ = 0;
};
