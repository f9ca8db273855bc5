#pragma once
// The server's test case handler: the test state record and its
// processor, the state controllers of the test records, and the
// test-level COM objects it registers under the test's mount path while
// the test is mounted. It owns the structure record.
#include <memory>
#include <string>

#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"

class DbTestState;
class ProcessorTchTestState;

class TestCaseHandlerHost : public TestCaseHandler, public DbOwner {
public:
    explicit TestCaseHandlerHost(const ApfIdentifier& identifier);
    ~TestCaseHandlerHost() override;

    // "State" (1) first, then the base's records; owns Structure.
    void CreateDbObjects() override;
    void DestroyDbObjects() override;
    void CreateControllers() override;
    void DestroyControllers() override;
    // Makes the statistics visible: the module sends their updates.
    void Activate() override;

    void LogEvent(LogEventContainer& event) override;

    DbTestState* GetTestState() const { return state_.get(); }
    ProcessorTchTestState* GetTestStateProcessor() const { return state_processor_.get(); }

    // The entry actions of the test states. The test log and the power
    // restoration are not part of this handler yet, so they do nothing.
    virtual void CloseLog() {}
    virtual void OpenLog(const std::string&) {}
    virtual void OnMonitoringStopped() {}

private:
    std::unique_ptr<DbTestState> state_;
    std::unique_ptr<ProcessorTchTestState> state_processor_;
};
