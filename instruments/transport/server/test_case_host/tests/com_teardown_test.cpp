/*
 * Stresses the end of a host while clients are still calling into its COM objects. Each round
 * starts a host, wraps a getter of the logger and one of the statistic in ClientCalls, destroys
 * the host under them and then checks the answers they collected. The rounds are repeated because
 * a race between a call and the teardown shows only now and then.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "instruments/transport/object_model/tests/client_calls.h"
#include "instruments/transport/server/test_case_host/com_test_logger.h"
#include "instruments/transport/server/test_case_host/com_test_statistic.h"
#include "instruments/transport/server/test_case_host/tests/host_fixture.h"
#include "platform/win/debug_output.h"

namespace {

using com_testing::ClientCalls;
using host_testing::HostApplication;

// The logger's count and the LOC alarm's state as a client reads them.
HRESULT LoggerCount(ITestLogger& logger, LONG& value) { return logger.get_Count(&value); }
// GetAlarm's own answer is passed on unchanged, so E_POINTER reaches the caller as such. A missing
// or unreadable alarm after S_OK becomes E_FAIL, which the test counts as wrong.
HRESULT LocAlarmState(ITestStatistic& statistic, LONG& value) {
    CComPtr<IAlarm> alarm;
    const HRESULT answer = statistic.GetAlarm(static_cast<ETestAlarms>(5), &alarm.p);
    if (answer != S_OK) return answer;
    EAlarmState state{};
    if (!alarm || alarm->get_CurrentState(&state) != S_OK) return E_FAIL;
    value = static_cast<LONG>(state);
    return S_OK;
}

template <class Itf>
std::unique_ptr<ClientCalls> Client(Itf* object, HRESULT (*get)(Itf&, LONG&)) {
    // The lambda copies this pointer, so the COM object outlives its host and can still be called.
    CComPtr<Itf> held(object);
    // Has to be read while the host is up: this starting value is the only one that later calls
    // may answer with S_OK.
    LONG started = -1;
    EXPECT_EQ(get(*held, started), S_OK);
    return std::make_unique<ClientCalls>([held, get](LONG& value) { return get(*held, value); },
                                         std::vector<LONG>{started});
}

// The test case's logger and statistics while their host stops and goes,
// over the module peer, 200 times: each call answers its value or
// E_POINTER, and none reads a record that is gone.
TEST(TestCaseTeardown, TheLoggerAndTheStatisticsAnswerTheirValueOrEPointerWhileTheHostGoes) {
    for (int round = 0; round < 200; ++round) {
        auto application = std::make_unique<HostApplication>();
        application->Start();
        CComPtr<ITestLogger> logger;
        CComPtr<ITestStatistic> statistic;
        application->handler->GetComLogger()->QueryInterface(ITestLogger::iid, reinterpret_cast<void**>(&logger.p));
        application->handler->GetComStatistic()->QueryInterface(ITestStatistic::iid,
                                                                 reinterpret_cast<void**>(&statistic.p));
        ASSERT_TRUE(logger && statistic);
        std::unique_ptr<ClientCalls> clients[] = {Client<ITestLogger>(logger, LoggerCount),
                                                  Client<ITestStatistic>(statistic, LocAlarmState)};
        // Makes sure that both clients are already calling when the host goes; otherwise a round
        // could pass without any overlap.
        for (auto& client : clients) ASSERT_TRUE(client->WaitForCalls(1));
        application.reset();
        for (auto& client : clients) {
            // Stopping earlier could end the calls before one had met the object without its host.
            ASSERT_TRUE(client->WaitForUnbound()) << "round " << round;
            const ClientCalls::Answers answers = client->Stop();
            ASSERT_EQ(answers.wrong, 0u) << "round " << round << ": " << std::hex << answers.wrong_answer << ", value "
                                         << answers.wrong_value;
        }
        // Keeps the trace from growing over the 200 rounds.
        quor::win::clear_trace();
    }
}

}  // namespace
