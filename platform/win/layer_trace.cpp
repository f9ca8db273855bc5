/*
 * Builds the whole line first and writes it with one fwrite under a lock, so that concurrent
 * messages stay apart.
 */
#include "platform/win/layer_trace.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace quor::win {

void layer_trace(std::string_view message) {
    if (std::getenv("QUOR_TRACE") == nullptr) return;
    static std::mutex lock;
    std::string line(message);
    line += '\n';
    std::lock_guard guard(lock);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace quor::win
