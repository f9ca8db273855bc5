#pragma once
// The global test state machine: turns the test tree's operations (the
// structure's Mount), the start and stop requests (the injection record's
// events 10 and 11) and the module's reports (the statistics' IsMounted
// and IsRunning) into one state, stored before its entry action runs and
// then published.
#include <atomic>
#include <thread>

#include "instruments/transport/application/apf_processor_monitor.h"

class DbTestInject;
class DbTestState;
class DbTestStatistics;
class DbTestStructure;
class TestCaseHandlerHost;

class ProcessorTchTestState : public ApfProcessorMonitor {
public:
    // Owns the state record; observes the statistics, the structure and
    // the injection record with type 4, in that order.
    ProcessorTchTestState(DbTestState& state, DbTestStatistics& statistics, DbTestStructure& structure,
                          DbTestInject& injection, TestCaseHandlerHost& handler);
    ~ProcessorTchTestState() override;

    void Update(Subject* subject, Argument* argument) override;

private:
    struct Inputs;
    Inputs ReadInputs();
    unsigned char NextState(unsigned char current, const Inputs& inputs) const;
    void Enter(unsigned char state);
    void Evaluate(bool start, bool stop);
    // Stores, enters and publishes the state.
    void Move(unsigned char next);

    DbTestState& state_;
    DbTestStatistics& statistics_;
    DbTestStructure& structure_;
    DbTestInject& injection_;
    TestCaseHandlerHost& handler_;
    bool start_requested_ = false;
    bool stop_requested_ = false;
    // A change that an entry action causes is evaluated once the state
    // entered has been published, so that every observer sees that state.
    bool entering_ = false;
    bool deferred_ = false;
    bool deferred_start_ = false;
    bool deferred_stop_ = false;
    // The thread reading the inputs, whose own refresh is not evaluated.
    std::atomic<std::thread::id> reader_{};
};
