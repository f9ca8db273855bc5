#pragma once
// Times a batch of calls in one clock read pair, so that the clock's own cost
// is spread over the batch: the benches compare two such batches run in turn.
#include <chrono>

namespace quor::bench {

template <typename Work>
double batch_ns(int count, Work work) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) work();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace quor::bench
