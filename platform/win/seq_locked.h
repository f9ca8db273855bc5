#pragma once
// A small value that many threads read without a lock while one at a time,
// under a lock of the caller's, replaces it: a sequence count, odd while
// the value changes, tells a reader that what it read is torn.
//
// The thread sanitizer does not model fences: under it the words and the
// second look at the count are sequentially consistent atomics instead,
// which order the same accesses.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>

namespace quor::win {

#if defined(__SANITIZE_THREAD__)
inline constexpr std::memory_order kSeqLockedOrder = std::memory_order_seq_cst;
inline void SeqLockedFence(std::memory_order) {}
#else
inline constexpr std::memory_order kSeqLockedOrder = std::memory_order_relaxed;
inline void SeqLockedFence(std::memory_order order) { std::atomic_thread_fence(order); }
#endif

template <class T>
class SeqLocked {
    static_assert(std::is_trivially_copyable_v<T>);
    static constexpr std::size_t kWords = (sizeof(T) + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t);

public:
    // The value, or none while it changes (or before the first store).
    std::optional<T> load() const {
        const std::uint64_t before = sequence_.load(std::memory_order_acquire);
        if (before == 0 || (before & 1) != 0) return std::nullopt;
        std::array<std::uint64_t, kWords> words{};
        for (std::size_t i = 0; i < kWords; ++i) words[i] = words_[i].load(kSeqLockedOrder);
        SeqLockedFence(std::memory_order_acquire);
        if (sequence_.load(kSeqLockedOrder) != before) return std::nullopt;
        T value;
        std::memcpy(static_cast<void*>(&value), words.data(), sizeof value);
        return value;
    }

    // Under the caller's lock.
    void store(const T& value) {
        std::array<std::uint64_t, kWords> words{};
        std::memcpy(words.data(), &value, sizeof value);
        const std::uint64_t sequence = sequence_.load(std::memory_order_relaxed);
        sequence_.store(sequence + 1, kSeqLockedOrder);
        SeqLockedFence(std::memory_order_release);
        for (std::size_t i = 0; i < kWords; ++i) words_[i].store(words[i], kSeqLockedOrder);
        sequence_.store(sequence + 2, std::memory_order_release);
    }

private:
    std::atomic<std::uint64_t> sequence_{0};
    std::array<std::atomic<std::uint64_t>, kWords> words_{};
};

}  // namespace quor::win
