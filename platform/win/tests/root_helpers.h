#pragma once
// Test helpers: a fresh machine root per test, files read and written
// whole, and child processes that a test forks and waits for with a bound.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "platform/win/machine_root.h"
#include "platform/win/tests/temp_root.h"

namespace quor::test {

namespace fs = std::filesystem;

// A fresh machine root (temp_root.h) whose current directory is C:\.
class TempRootTest : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        quor::win::testing::TempRootTest::SetUp();
        quor::win::set_current_directory("C:\\");
    }
};

inline std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Runs `body` in a forked child whose exit status is what `body` returns.
inline pid_t fork_child(const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int status = 125;
        try {
            status = body();
        } catch (...) {
        }
        ::_exit(status);
    }
    return pid;
}

// The exit status of `pid` once it ends, or nothing when it is still running
// after `timeout` (it is then killed and reaped).
inline std::optional<int> wait_child(pid_t pid, std::chrono::milliseconds timeout) {
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    bool ended = true;
    if (fd >= 0) {
        pollfd entry{fd, POLLIN, 0};
        ended = ::poll(&entry, 1, static_cast<int>(timeout.count())) == 1;
        ::close(fd);
    }
    if (!ended) ::kill(pid, SIGKILL);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !ended) return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A pipe for a child to tell the parent it reached a point.
class Signal {
public:
    Signal() {
        if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
    }
    ~Signal() {
        for (int fd : fds_)
            if (fd >= 0) ::close(fd);
    }
    void notify() {
        char byte = 1;
        [[maybe_unused]] auto written = ::write(fds_[1], &byte, 1);
    }
    bool wait(std::chrono::milliseconds timeout) {
        pollfd entry{fds_[0], POLLIN, 0};
        char byte = 0;
        return ::poll(&entry, 1, static_cast<int>(timeout.count())) == 1 && ::read(fds_[0], &byte, 1) == 1;
    }

private:
    int fds_[2];
};

inline constexpr std::chrono::seconds kChildBound{20};

}  // namespace quor::test
