#pragma once
// What the tests of callers share: a handler of client ends that keeps
// what it was told, for as long as it lives.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/com/call_context.h"
#include "platform/com/tests/eventually.h"

namespace quor::com::testing {

// The clients a handler was told of, for as long as it is registered.
class EndedClients {
public:
    EndedClients()
        : cookie_(AddClientEndedHandler([this](const CallerIdentity& client) {
              std::lock_guard hold(lock_);
              seen_.push_back(client);
              told_.notify_all();
          })) {}
    ~EndedClients() { RemoveClientEndedHandler(cookie_); }

    // Whether `client` was told within the tests' bound.
    bool wait_for(const CallerIdentity& client) {
        std::unique_lock hold(lock_);
        return told_.wait_for(hold, kBound, [&] { return count_locked(client) > 0; });
    }
    std::size_t count(const CallerIdentity& client) {
        std::lock_guard hold(lock_);
        return count_locked(client);
    }

private:
    std::size_t count_locked(const CallerIdentity& client) const { return std::ranges::count(seen_, client); }

    std::mutex lock_;
    std::condition_variable told_;
    std::vector<CallerIdentity> seen_;
    std::uint64_t cookie_;
};

}  // namespace quor::com::testing
