#include "instruments/transport/server/test_case_host/processor_tch_test_state.h"

#include <utility>

#include <array>
#include <cstdint>
#include <optional>
#include <thread>

#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/db_test_state.h"
#include "instruments/transport/test_case/db_test_statistics.h"
#include "instruments/transport/test_case/db_test_structure.h"
#include "instruments/transport/server/test_case_host/test_case_handler_host.h"

namespace {

enum class Condition : std::uint8_t { MountIs, Mounted, NotMounted, Running, NotRunning, Start, Stop };

struct Transition {
    unsigned char from;
    Condition condition;
    unsigned char mount;  // for MountIs
    unsigned char to;
};

// Tried top to bottom within a state; the first that holds gives the next
// state. A clear (Mount 1) while stopped goes through Clearing as it does
// from TestTree, so that the state follows the module's unmount.
constexpr std::array<Transition, 20> kTransitions{{
    {TestStateNotMounted, Condition::MountIs, TestMountConfiguring, TestStateTestTree},
    {TestStateNotMounted, Condition::MountIs, TestMountRestoring, TestStateLoadingFromFile},
    {TestStateTestTree, Condition::MountIs, TestMountMounted, TestStateMounting},
    {TestStateTestTree, Condition::MountIs, TestMountCleared, TestStateClearing},
    {TestStateMounting, Condition::Mounted, 0, TestStateMonitoringStopped},
    {TestStateMonitoringStopped, Condition::Start, 0, TestStateStarting},
    {TestStateMonitoringStopped, Condition::MountIs, TestMountReporting, TestStateGeneratingReport},
    {TestStateMonitoringStopped, Condition::MountIs, TestMountSaving, TestStateSavingTestcaseWhileNotMonitoring},
    {TestStateMonitoringStopped, Condition::MountIs, TestMountConfiguring, TestStateTestTree},
    {TestStateMonitoringStopped, Condition::MountIs, TestMountCleared, TestStateClearing},
    {TestStateMonitoringStarted, Condition::Stop, 0, TestStateStopping},
    {TestStateMonitoringStarted, Condition::MountIs, TestMountSaving, TestStateSavingTestcaseWhileMonitoring},
    {TestStateGeneratingReport, Condition::MountIs, TestMountOperationEnded, TestStateMonitoringStopped},
    {TestStateSavingTestcaseWhileMonitoring, Condition::MountIs, TestMountOperationEnded, TestStateMonitoringStarted},
    {TestStateSavingTestcaseWhileNotMonitoring, Condition::MountIs, TestMountOperationEnded,
     TestStateMonitoringStopped},
    {TestStateLoadingFromFile, Condition::MountIs, TestMountMounted, TestStateMounting},
    {TestStateLoadingFromFile, Condition::MountIs, TestMountCleared, TestStateNotMounted},
    {TestStateClearing, Condition::NotMounted, 0, TestStateNotMounted},
    {TestStateStarting, Condition::Running, 0, TestStateMonitoringStarted},
    {TestStateStopping, Condition::NotRunning, 0, TestStateMonitoringStopped},
}};

}  // namespace

// What one evaluation reads, each record afresh.
struct ProcessorTchTestState::Inputs {
    unsigned char mount;
    bool mounted;
    bool running;
    bool start;
    bool stop;

    bool Holds(const Transition& row) const {
        switch (row.condition) {
            case Condition::MountIs: return mount == row.mount;
            case Condition::Mounted: return mounted;
            case Condition::NotMounted: return !mounted;
            case Condition::Running: return running;
            case Condition::NotRunning: return !running;
            case Condition::Start: return start;
            case Condition::Stop: return stop;
        }
        return false;
    }
};

ProcessorTchTestState::ProcessorTchTestState(DbTestState& state, DbTestStatistics& statistics,
                                             DbTestStructure& structure, DbTestInject& injection,
                                             TestCaseHandlerHost& handler)
    : ApfProcessorMonitor(state),
      state_(state),
      statistics_(statistics),
      structure_(structure),
      injection_(injection),
      handler_(handler) {
    statistics_.Register(this, 0x04);
    structure_.Register(this, 0x04);
    injection_.Register(this, 0x04);
}

ProcessorTchTestState::~ProcessorTchTestState() {
    injection_.Unregister(this);
    structure_.Unregister(this);
    statistics_.Unregister(this);
    if (state_.GetOwner() == this) state_.UnregisterOwner(this);
}

void ProcessorTchTestState::Update(Subject* subject, Argument* argument) {
    if (!IsActive() || reader_ == std::this_thread::get_id()) return;
    const bool start = injection_.IsEventNotification(DbTestInject::kStartEvent, subject, argument);
    const bool stop = injection_.IsEventNotification(DbTestInject::kStopEvent, subject, argument);
    if (entering_) {
        deferred_ = true;
        deferred_start_ |= start;
        deferred_stop_ |= stop;
        return;
    }
    Evaluate(start, stop);
    while (deferred_) {
        const bool deferred_start = std::exchange(deferred_start_, false);
        const bool deferred_stop = std::exchange(deferred_stop_, false);
        deferred_ = false;
        Evaluate(deferred_start, deferred_stop);
    }
}

void ProcessorTchTestState::Evaluate(bool start, bool stop) {
    start_requested_ = start;
    stop_requested_ = stop;
    const unsigned char current = state_.GetTestState();
    std::optional<Inputs> read;
    try {
        read = ReadInputs();
    } catch (const ExceptionBase& error) {
        // A module the link cannot reach yet (no link buffers before its
        // transport exists) leaves the state as it is.
        TraceError("ProcessorTchTestState: the module's state is not readable: %s", error.what());
        return;
    }
    const Inputs& inputs = *read;
    const unsigned char next = NextState(current, inputs);
    if (next == current) return;
    Move(next);
    // The requester of a start or stop leaves the database key while the
    // module acknowledges it, so the module's report may be applied before
    // the request's own notification: the state waiting for that report is
    // left at once when the report is already here.
    if (next == TestStateStarting || next == TestStateStopping) {
        Evaluate(false, false);
        return;
    }
    // A clear of a test that the module does not hold is over once its
    // observers saw it: the module, which never mounted it, sends no report
    // that would end it.
    if (next == TestStateClearing && !inputs.mounted) Move(TestStateNotMounted);
}

void ProcessorTchTestState::Move(unsigned char next) {
    state_.SetTestState(next);
    entering_ = true;
    try {
        Enter(next);
    } catch (...) {
        entering_ = false;
        throw;
    }
    entering_ = false;
    state_.Update();
}

// A read that refreshes a copy from the module notifies its observers,
// this one too: that notification carries the values being read, so it is
// not evaluated again.
ProcessorTchTestState::Inputs ProcessorTchTestState::ReadInputs() {
    reader_ = std::this_thread::get_id();
    try {
        const unsigned char mount = structure_.GetMount();
        const bool mounted = statistics_.GetIsMounted();
        const bool running = statistics_.GetIsRunning();
        reader_ = std::thread::id();
        return {mount, mounted, running, start_requested_, stop_requested_};
    } catch (...) {
        reader_ = std::thread::id();
        throw;
    }
}

unsigned char ProcessorTchTestState::NextState(unsigned char current, const Inputs& inputs) const {
    for (const Transition& row : kTransitions)
        if (row.from == current && inputs.Holds(row)) return row.to;
    return current;
}

void ProcessorTchTestState::Enter(unsigned char state) {
    switch (state) {
        case TestStateTestTree:
        case TestStateClearing: handler_.CloseLog(); break;
        case TestStateMounting: handler_.OpenLog(handler_.GetDescription()); break;
        case TestStateMonitoringStopped: handler_.OnMonitoringStopped(); break;
        default: break;
    }
}
