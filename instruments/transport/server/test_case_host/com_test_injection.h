#pragma once
// The client's start and stop of the test and its resets. A start or stop
// returns once the test state has followed the module's report, or fails
// after 7000 ms. A stop the link could not carry to the module still ends
// the test on this side, and fails.
#include <atomic>
#include <optional>

#include "instruments/transport/object_model/com_base_configuration.h"
#include "instruments/transport/server/test_case_host/test_case_interfaces.h"

class DbTestInject;
class DbTestState;
class DbTestStatistics;

namespace quor::transport {

class ComTestInjection
    : public ComBaseConfiguration<ComTestInjection, CLSID_ComTestInjection, ITestInjection, ITestInjection::iid,
                                  LIBID_PirrowLib, ITestInjectionEvents> {
public:
    static constexpr std::uint16_t kRequestTimeout = 7000;

    HRESULT FinalConstruct() override;
    void SetTestStateObject(DbTestState* state) { state_ = state; }
    // The module's report of its test, which a stop that cannot reach the
    // module ends on this side.
    void SetStatisticsObject(DbTestStatistics* statistics) { statistics_ = statistics; }

    // The test state ends a waiting request; the record's changes go to the
    // clients as every layer object's.
    void Update(Subject* subject, Argument* argument) override;

    HRESULT ResetHistories() override;
    HRESULT ResetStatistics() override;
    HRESULT get_RunningStatus(BOOL* running) override;
    HRESULT put_RunningStatus(BOOL running) override;

private:
    HRESULT Reset(void (DbTestInject::*reset)());
    // Sends the start or stop the value asks for when the state allows it;
    // the armed wait, or none when nothing was to be sent.
    std::optional<OperationSignal::Ticket> Request(DbTestInject& injection, DbTestState& state, bool start);

    void EndUnreached(DbTestInject& injection);

    std::atomic<DbTestState*> state_{nullptr};
    std::atomic<DbTestStatistics*> statistics_{nullptr};
};

}  // namespace quor::transport
