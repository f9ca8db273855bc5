// The power-broadcast listener in the service's process: power events from
// the command-line source reach the network model through its hidden
// window, and the listener goes with the model.
#include <algorithm>

#include "hardware_access/service/power_broadcast_msg.h"
#include "hardware_access/service/tests/keldrin_fixture.h"
#include "platform/win/process.h"

namespace keldrin_test {
namespace {

// quor-power-event's exit code: 0 delivered, 1 a query refused.
DWORD raise(const char* code) {
    HANDLE process = quor::win::start_process(QUOR_POWER_EVENT, {code});
    if (!process) return 255;
    DWORD exit_code = 255;
    if (WaitForSingleObject(process, 20000) == WAIT_OBJECT_0) GetExitCodeProcess(process, &exit_code);
    CloseHandle(process);
    return exit_code;
}

class PowerBroadcastListenerTest : public KeldrinTest {
protected:
    void SetUp() override {
        KeldrinTest::SetUp();
        CKeldrin::SetPowerBroadcastListenerMaker(&CPowerBroadcastMsg::Make);
    }
    void TearDown() override {
        KeldrinTest::TearDown();
        CKeldrin::SetPowerBroadcastListenerMaker(nullptr);
    }
};

TEST_F(PowerBroadcastListenerTest, SuspendAndResumeFromThePowerEventSourceReachTheModel) {
    Start();
    ASSERT_EQ(started_, S_OK);
    EXPECT_NE(FindWindowA(nullptr, CPowerBroadcastMsg::kWindowTitle), nullptr);
    EXPECT_EQ(raise("0"), 0u) << "a query to suspend is granted";
    EXPECT_TRUE(keldrin_->IsConnected());
    EXPECT_EQ(raise("PBT_APMSUSPEND"), 0u);
    EXPECT_FALSE(keldrin_->IsConnected());
    EXPECT_FALSE(keldrin_->HasWatchTask());
    const std::vector<std::string> log = TakeLog();
    EXPECT_EQ(std::find(log.begin(), log.end(), "Stop"), log.end()) << "a suspend does not stop the component";
    EXPECT_EQ(raise("18"), 0u);
    EXPECT_TRUE(keldrin_->IsConnected());
    EXPECT_TRUE(keldrin_->HasWatchTask());
    EXPECT_EQ(raise("4"), 0u);
    EXPECT_EQ(raise("6"), 0u);
    EXPECT_TRUE(keldrin_->IsConnected());
    // With no broadcast pending the listener ends with the model at once.
    Stop();
    EXPECT_EQ(FindWindowA(nullptr, CPowerBroadcastMsg::kWindowTitle), nullptr);
}

}  // namespace
}  // namespace keldrin_test
