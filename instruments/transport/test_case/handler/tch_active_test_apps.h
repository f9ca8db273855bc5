#pragma once
// The test applications that have joined the test structure, in ascending
// key order (equal keys in the order inserted). Entries are not owned.
#include <bitset>
#include <cstdint>
#include <map>
#include <unordered_map>

class ApfTestApplication;

class TchActiveTestApps {
public:
    using Entries = std::multimap<std::uint16_t, ApfTestApplication*>;

    void Insert(ApfTestApplication* application, std::uint16_t key);
    // The first entry of that application.
    void Remove(const ApfTestApplication* application);
    // True when an entry's application has that identifier number.
    bool Contains(std::uint32_t number) const {
        return number < kFew ? few_[number] : numbers_.contains(number);
    }
    bool Empty() const { return entries_.empty(); }
    template <class Visit>
    void ForEach(Visit visit) const {
        for (const auto& [key, application] : entries_) visit(*application);
    }
    const Entries& GetEntries() const { return entries_; }

private:
    Entries entries_;
    // The entries of each identifier number: Contains is asked for every
    // element of the structure at each of its changes.
    std::unordered_map<std::uint32_t, std::uint32_t> numbers_;
    // Which of the numbers below kFew have entries, the only ones a
    // structure's element names: a bit test in place of a look-up.
    static constexpr std::uint32_t kFew = 256;
    std::bitset<kFew> few_;
};
