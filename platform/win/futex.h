#pragma once
// The kernel's wait on a word of this process: the base of the waits that
// take no lock of the C library.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>

namespace quor::win {

// The call itself. On x86-64 it is made in place rather than through the C
// library's syscall(), whose page would be one more that a thread woken
// after a pause finds cold; the result is not needed, since callers look
// again at what they wait for.
inline void futex_call(std::atomic<std::uint32_t>& word, int operation, std::uint32_t value,
                       const timespec* timeout) {
#if defined(__x86_64__)
    register const timespec* fourth asm("r10") = timeout;
    long result = SYS_futex;
    asm volatile("syscall"
                 : "+a"(result)
                 : "D"(&word), "S"(static_cast<long>(operation)), "d"(static_cast<long>(value)), "r"(fourth)
                 : "rcx", "r11", "memory");
#else
    ::syscall(SYS_futex, &word, operation, value, timeout, nullptr, 0);
#endif
}

// Sleeps while `word` holds `expected`, at most `timeout` when one is given;
// a wake, a change of the word or a signal ends it early, so callers look
// again at what they wait for.
inline void futex_wait(std::atomic<std::uint32_t>& word, std::uint32_t expected, const timespec* timeout = nullptr) {
    futex_call(word, FUTEX_WAIT_PRIVATE, expected, timeout);
}

inline void futex_wake_one(std::atomic<std::uint32_t>& word) { futex_call(word, FUTEX_WAKE_PRIVATE, 1, nullptr); }

inline void futex_wake_all(std::atomic<std::uint32_t>& word) {
    futex_call(word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr);
}

}  // namespace quor::win
