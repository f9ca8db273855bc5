// Holds on the central event log taken and given back on some threads while
// others write through it: a log is never called after its release, and the
// last hold given back leaves none.
#include "remote/parser/central_log_hold.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ErrorHandling/Common/central_log.h"
#include "platform/win/tests/temp_root.h"

// The event-log stand-in that this program links.
extern "C" HRESULT DllRegisterServer();

namespace {

using CentralLogHold = quor::win::testing::TempRootTest;

TEST_F(CentralLogHold, WritersAndHoldersOnManyThreads) {
    ASSERT_EQ(DllRegisterServer(), S_OK);
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    std::atomic<bool> done{false};
    std::atomic<int> opened{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            for (int round = 0; round < 150; ++round) {
                if (!quor::remote::TakeCentralLogHold()) continue;
                ++opened;
                quor::remote::GiveBackCentralLogHold();
            }
            CoUninitialize();
        });
    }
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            while (!done) QuorError::CentralLogWrite(1, "a line while holds come and go");
        });
    }
    for (std::size_t i = 0; i < 2; ++i) threads[i].join();
    done = true;
    for (std::size_t i = 2; i < threads.size(); ++i) threads[i].join();
    EXPECT_EQ(opened.load(), 300);
    EXPECT_EQ(QuorError::CentralLog().use_count.load(), 0);
    EXPECT_FALSE(QuorError::CentralLog().log);
    CoUninitialize();
}

}  // namespace
