#pragma once
// Programs of this build run by a test in processes of their own, with pipes
// for their standard input and output (every wait on them bounded), and the
// fixture whose platform application stand-in serves the executive in one.
#include "remote/client/tests/client_fixture.h"

// After the headers above: it defines LOCK_WRITE, a name of stream.h.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quor::remote::testing {

using Clock = std::chrono::steady_clock;
inline constexpr auto kBound = std::chrono::seconds(60);

// A program started with pipes for its standard input and output (and its
// standard error with the output, when `errors_too`).
class Child {
public:
    explicit Child(const std::vector<std::string>& command, bool errors_too = false) {
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) return;
        // Made before the fork: the child of a threaded process may not
        // allocate, since another thread can hold the allocator's lock.
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(input[0], 0);
            ::dup2(output[1], 1);
            if (errors_too) ::dup2(output[1], 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(input[0]);
        ::close(output[1]);
        in_ = input[1];
        out_ = output[0];
    }
    ~Child() {
        CloseInput();
        if (pid_ > 0 && !exit_) {
            ::kill(pid_, SIGTERM);
            if (!Wait()) {
                ::kill(pid_, SIGKILL);
                Wait();
            }
        }
        if (out_ >= 0) ::close(out_);
    }

    // Sends it `signal` (SIGSTOP, SIGCONT, ...).
    void Signal(int signal) {
        if (pid_ > 0 && !exit_) ::kill(pid_, signal);
    }
    // Ends it at once, as a crash would; for tests that need no clean stop.
    void Kill() { EndBy(SIGKILL); }
    // Sends it `signal` and waits for its end.
    void EndBy(int signal) {
        Signal(signal);
        Wait();
    }
    pid_t Pid() const { return pid_; }

    void Send(const std::string& text) { EXPECT_EQ(::write(in_, text.data(), text.size()), ssize_t(text.size())); }
    void CloseInput() {
        if (in_ >= 0) ::close(in_);
        in_ = -1;
    }
    // The next line of its output, within the bound; none at its end.
    std::optional<std::string> Line() {
        const auto deadline = Clock::now() + kBound;
        for (;;) {
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd entry{out_, POLLIN, 0};
            if (left <= 0 || ::poll(&entry, 1, static_cast<int>(left)) <= 0) return std::nullopt;
            char chunk[512];
            const ssize_t got = ::read(out_, chunk, sizeof chunk);
            if (got <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }
    // Its exit status once it ended, within the bound.
    std::optional<int> Wait() {
        const auto deadline = Clock::now() + kBound;
        while (!exit_ && Clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            ::poll(nullptr, 0, 10);
        }
        return exit_;
    }

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffer_;
    std::optional<int> exit_;
};

// The executive installed in the test's machine root and served by the
// platform program (QUOR_PLATFORM_PROGRAM) in a process of its own. As
// ./run.sh does, the transport server and the loss test set's servers are
// registered: the demonstration chassis's transport instrument, and the
// loss test set through the executive adapter, are bound when the executive
// starts.
class PlatformProcessTest : public ClientRootTest {
protected:
    void SetUp() override {
        InstallPlatform();
        platform_.emplace(std::vector<std::string>{QUOR_PLATFORM_PROGRAM, "--serve"});
        ASSERT_EQ(platform_->Line(), "ready");
    }
    // The installation, with no platform started yet.
    void InstallPlatform() {
        ClientRootTest::SetUp();
        ASSERT_EQ(InstallExecutive(), S_OK);
        for (const char* module : {QUOR_PIRROW_SERVER, QUOR_CONTROLER_WQ31_SERVER, QUOR_FERRICK_SERVER,
                                   QUOR_EXEC_ADAPTER_SERVER})
            ASSERT_EQ(RegisterModule(module), S_OK) << module;
        ::setenv("QUOR_MODULE_DIR", QUOR_MODULE_FOLDER, 1);
    }
    void TearDown() override {
        platform_.reset();  // stopped as the user stops it
        ClientRootTest::TearDown();
    }

    std::optional<Child> platform_;
};

}  // namespace quor::remote::testing
