#pragma once
// What the tests of platform/win share: a fresh machine root for each test,
// and a bounded wait for a condition that another process makes true.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/process.h"
#include "platform/win/sync.h"
#include "platform/win/winerror.h"

namespace quor::win::testing {

class TempRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "quor-root-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        ::setenv("QUOR_ROOT", root_.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    std::filesystem::path root_;
};

// Looks at `condition` every few milliseconds until it holds or `bound` has passed.
inline bool wait_until(const std::function<bool()>& condition,
                       std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Runs `program` to its end, within ten seconds, and gives its exit code;
// 999 when it does not start or end.
inline DWORD run_to_end(const std::string& program, const std::vector<std::string>& arguments,
                        const ProcessOptions& options = {}) {
    HANDLE process = start_process(program, arguments, options);
    EXPECT_NE(process, nullptr) << GetLastError();
    if (process == nullptr) return 999;
    EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
    DWORD code = 999;
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    CloseHandle(process);
    return code;
}

}  // namespace quor::win::testing
