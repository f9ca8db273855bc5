#pragma once
// What the tests of calls across processes wait with: a condition that
// another process makes true, looked at until it holds or the bound passes.
#include <chrono>
#include <thread>

namespace quor::com::testing {

inline constexpr auto kBound = std::chrono::seconds(20);

template <class Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace quor::com::testing
