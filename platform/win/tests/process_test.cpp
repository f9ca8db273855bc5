/*
 * Starts a small helper program, QUOR_TEST_PEER, through start_process and checks what its handle
 * then tells: exit code, process id, waiting, termination and refused starts. The helper's first
 * argument picks what it does, and for the checks of environment and process group its exit code
 * is the answer, 0 meaning yes. Short runs go through run_peer; tests that watch a living program
 * hold the handle themselves, end the program, wait for it and close the handle.
 */
#include "platform/win/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>

#include "platform/win/tests/temp_root.h"
#include "platform/win/winerror.h"

namespace {

using quor::win::ProcessOptions;
using quor::win::start_process;

class ProcessTest : public quor::win::testing::TempRootTest {
protected:
    // Runs the peer to its end and gives its exit code.
    DWORD run_peer(const std::vector<std::string>& arguments, const ProcessOptions& options = {}) {
        return quor::win::testing::run_to_end(QUOR_TEST_PEER, arguments, options);
    }
};

TEST_F(ProcessTest, ExitCodeComesBack) {
    // 255 is the largest exit code a POSIX wait status carries, so the range is tried at both
    // ends.
    for (DWORD code : {0u, 3u, 255u}) EXPECT_EQ(run_peer({"exit", std::to_string(code)}), code);
}

TEST_F(ProcessTest, EnvironmentAdditionsAndReplacements) {
    ::setenv("QUOR_TEST_REPLACED", "before", 1);
    ProcessOptions options;
    // The first value holds a space and a second equals sign, so it comes through whole only if
    // the entry is split at its first one.
    options.environment = {{"QUOR_TEST_ADDED", "a b=c"}, {"QUOR_TEST_REPLACED", "after"}};
    EXPECT_EQ(run_peer({"check-env", "QUOR_TEST_ADDED", "a b=c"}, options), 0u);
    EXPECT_EQ(run_peer({"check-env", "QUOR_TEST_REPLACED", "after"}, options), 0u);
    EXPECT_EQ(run_peer({"check-env", "QUOR_TEST_REPLACED", "before"}), 0u) << "the caller's own stays";
    EXPECT_EQ(run_peer({"check-env", "QUOR_ROOT", root_.string()}), 0u);
}

TEST_F(ProcessTest, OwnProcessGroupOnRequest) {
    // Without the option the helper answers 1: it stays in its starter's group.
    EXPECT_EQ(run_peer({"own-group"}), 1u);
    ProcessOptions options;
    options.own_process_group = true;
    EXPECT_EQ(run_peer({"own-group"}, options), 0u);
}

TEST_F(ProcessTest, RunningUntilTerminated) {
    DWORD pid = 0;
    HANDLE process = start_process(QUOR_TEST_PEER, {"sleep"}, {}, &pid);
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(GetProcessId(process), pid);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    // STILL_ACTIVE is 259, above the 255 a program can return by itself, so it cannot be mistaken
    // for an exit code here.
    EXPECT_EQ(code, STILL_ACTIVE);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(process, 100), WAIT_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    ASSERT_TRUE(TerminateProcess(process, 17));
    // The exit code is read only after this wait, since the end of the program may come later than
    // the return of the call that asks for it.
    ASSERT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
    GetExitCodeProcess(process, &code);
    EXPECT_EQ(code, 17u);
    EXPECT_TRUE(TerminateProcess(process, 18)) << "an ended program stays ended";
    GetExitCodeProcess(process, &code);
    EXPECT_EQ(code, 17u);
    CloseHandle(process);
}

// A pipe end this process opened without close-on-exec, at a low and at a
// high number, is not held by the program it starts: the reader sees the
// end of file while the program still runs.
TEST_F(ProcessTest, AStartedProgramHoldsNoDescriptorOfItsStarter) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_NONBLOCK), 0);  // a held end fails the read, not hangs it
    // dup2 gives the copy no close-on-exec flag, so both write ends would pass through an exec
    // unless the start closes them.
    const int high = ::dup2(ends[1], 251);
    ASSERT_EQ(high, 251);
    // The start comes while both write ends are open. They are closed right after it, which leaves
    // the new program as the only possible holder.
    HANDLE process = start_process(QUOR_TEST_PEER, {"sleep"});
    ::close(ends[1]);
    ::close(high);
    ASSERT_NE(process, nullptr);
    pollfd end{ends[0], POLLIN, 0};
    EXPECT_EQ(::poll(&end, 1, 10000), 1);
    char byte = 0;
    // Zero is the end of the file. Were a write end still open, the non-blocking read would give
    // -1 instead.
    EXPECT_EQ(::read(ends[0], &byte, 1), 0) << "the program holds the pipe";
    ::close(ends[0]);
    ASSERT_TRUE(TerminateProcess(process, 1));
    EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
    CloseHandle(process);
}

TEST_F(ProcessTest, EndedBySignal) {
    HANDLE process = start_process(QUOR_TEST_PEER, {"sleep"});
    ASSERT_NE(process, nullptr);
    ::kill(static_cast<pid_t>(GetProcessId(process)), SIGTERM);
    ASSERT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    // A death by signal shows as 128 plus its number, as in a shell: SIGTERM is 15, so the code is
    // 143.
    EXPECT_EQ(code, 128u + SIGTERM);
    CloseHandle(process);
}

TEST_F(ProcessTest, RefusesWhatCannotBeStarted) {
    std::string peer = QUOR_TEST_PEER;
    std::string relative = std::filesystem::path(peer).filename().string();
    struct Case {
        std::string program;
        std::vector<std::string> arguments;
        ProcessOptions options;
        DWORD error;
    } cases[] = {
        {relative, {}, {}, ERROR_BAD_PATHNAME},
        {"sh", {"-c", "true"}, {}, ERROR_BAD_PATHNAME},
        {"./" + relative, {}, {}, ERROR_BAD_PATHNAME},
        {"", {}, {}, ERROR_BAD_PATHNAME},
        {(root_ / "missing").string(), {}, {}, ERROR_FILE_NOT_FOUND},
        {root_.string(), {}, {}, ERROR_ACCESS_DENIED},
        {peer, {std::string("a\0b", 3)}, {}, ERROR_INVALID_PARAMETER},
        {peer, {}, {{{"A=B", "x"}}, false}, ERROR_INVALID_PARAMETER},
        {peer, {}, {{{"", "x"}}, false}, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        // Clears the code of the round before, so that a refusal which sets none cannot pass on an
        // old one.
        SetLastError(0);
        EXPECT_EQ(start_process(c.program, c.arguments, c.options), nullptr) << c.program;
        EXPECT_EQ(GetLastError(), c.error) << c.program;
    }
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeProcess(nullptr, &code));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    GetExitCodeProcess(GetCurrentProcess(), &code);
    EXPECT_EQ(code, STILL_ACTIVE);
}

}  // namespace
