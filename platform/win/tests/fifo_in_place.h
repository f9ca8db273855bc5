#pragma once
// A FIFO that nobody writes, in a file's place. A reader that waits at its
// open (or read) for a writer is let go after a bound, and so is each one
// after it, and the test can ask whether that was needed: a reader that
// should refuse the FIFO at once then fails its test instead of hanging the
// test program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace quor::win::testing {

class FifoInPlace {
public:
    explicit FifoInPlace(std::filesystem::path path, std::chrono::milliseconds bound = std::chrono::seconds(5))
        : path_(std::move(path)) {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
        EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0) << path_;
        // Past the bound a writer comes again and again: a reader may open
        // the FIFO more than once.
        watch_ = std::thread([this, bound] {
            std::unique_lock hold(lock_);
            if (ended_.wait_for(hold, bound, [this] { return done_; })) return;
            waited_on_ = true;
            do Release();
            while (!ended_.wait_for(hold, std::chrono::milliseconds(10), [this] { return done_; }));
        });
    }
    ~FifoInPlace() {
        {
            std::lock_guard hold(lock_);
            done_ = true;
        }
        ended_.notify_all();
        watch_.join();
        Release();
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    FifoInPlace(const FifoInPlace&) = delete;
    FifoInPlace& operator=(const FifoInPlace&) = delete;

    // Lets go a reader waiting for a writer: a writer comes and goes, and
    // the reader sees the end of the file.
    void Release() const {
        const int writer = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
    }
    // True once a reader was still waiting when the bound passed.
    bool WaitedOn() const { return waited_on_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::mutex lock_;
    std::condition_variable ended_;
    bool done_ = false;
    std::atomic<bool> waited_on_{false};
    std::thread watch_;
};

}  // namespace quor::win::testing
