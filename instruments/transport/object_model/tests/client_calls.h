#pragma once
// A client thread calling one getter of a COM object again and again while
// the test tears its host down. Each answer is counted as a value the
// object may give (S_OK with one of `expected`, or S_FALSE), E_POINTER, or
// wrong.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/com/hresult.h"
#include "platform/win/wintypes.h"

namespace com_testing {

class ClientCalls {
public:
    using Call = std::function<HRESULT(LONG& value)>;
    struct Answers {
        std::uint64_t values = 0;
        std::uint64_t unbound = 0;
        std::uint64_t wrong = 0;
        // The first wrong answer, to tell.
        HRESULT wrong_answer = S_OK;
        LONG wrong_value = 0;
    };

    ClientCalls(Call call, std::vector<LONG> expected) : call_(std::move(call)), expected_(std::move(expected)) {
        thread_ = std::thread([this] { Run(); });
    }
    ~ClientCalls() { Stop(); }
    ClientCalls(const ClientCalls&) = delete;
    ClientCalls& operator=(const ClientCalls&) = delete;

    // Until `more` further calls have been answered; false after a minute
    // (a call may wait for the module behind a flood of its messages).
    bool WaitForCalls(std::uint64_t more) {
        std::unique_lock<std::mutex> hold(lock_);
        const std::uint64_t target = Total() + more;
        return answered_.wait_for(hold, std::chrono::seconds(60), [&] { return Total() >= target; });
    }
    // Until a call has answered E_POINTER; false after a minute.
    bool WaitForUnbound() {
        std::unique_lock<std::mutex> hold(lock_);
        return answered_.wait_for(hold, std::chrono::seconds(60), [&] { return answers_.unbound > 0; });
    }
    Answers Stop() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
        }
        if (thread_.joinable()) thread_.join();
        std::lock_guard<std::mutex> hold(lock_);
        return answers_;
    }

private:
    bool Expected(LONG value) const {
        for (LONG one : expected_)
            if (one == value) return true;
        return false;
    }
    std::uint64_t Total() const { return answers_.values + answers_.unbound + answers_.wrong; }
    void Run() {
        for (;;) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                if (stop_) return;
            }
            LONG value = -1;
            const HRESULT answer = call_(value);
            {
                std::lock_guard<std::mutex> hold(lock_);
                if ((answer == S_OK && Expected(value)) || answer == S_FALSE)
                    ++answers_.values;
                else if (answer == E_POINTER)
                    ++answers_.unbound;
                else if (answers_.wrong++ == 0) {
                    answers_.wrong_answer = answer;
                    answers_.wrong_value = value;
                }
            }
            answered_.notify_all();
        }
    }

    Call call_;
    std::vector<LONG> expected_;
    std::mutex lock_;
    std::condition_variable answered_;
    Answers answers_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace com_testing
