/*
 * Drives the test state through a table of transitions and compares the state the host ends in
 * with the one expected. For each row the current state, the statistic's flags and the mount value
 * are written first, and then a single start, stop or notification triggers the evaluation. Two
 * further tests cover the evaluation at activation and the way a change reaches observers.
 */
#include "instruments/transport/server/test_case_host/processor_tch_test_state.h"

#include <gtest/gtest.h>

#include "instruments/transport/server/test_case_host/tests/host_fixture.h"

namespace {

using host_testing::HostApplication;

enum Request { None, Start, Stop };

// One transition: the state forced as the starting point, the mount value for the structure, the
// two flags for the statistic, the trigger, and the state expected afterwards.
struct StateRow {
    unsigned char from;
    unsigned char mount;
    bool mounted;
    bool running;
    Request request;
    unsigned char next;
};

// Mount 6 where the state does not read it.
constexpr StateRow kStateRows[] = {
    {TestStateNotMounted, 2, false, false, None, TestStateTestTree},
    {TestStateNotMounted, 3, false, false, None, TestStateLoadingFromFile},
    {TestStateNotMounted, 6, false, false, Start, TestStateNotMounted},
    {TestStateTestTree, 0, false, false, None, TestStateMounting},
    {TestStateTestTree, 1, false, false, None, TestStateNotMounted},
    {TestStateTestTree, 1, true, false, None, TestStateClearing},
    {TestStateMounting, 6, true, false, None, TestStateMonitoringStopped},
    {TestStateMounting, 6, false, false, None, TestStateMounting},
    {TestStateMonitoringStopped, 6, true, false, Start, TestStateStarting},
    {TestStateMonitoringStopped, 5, true, false, Start, TestStateStarting},
    {TestStateMonitoringStopped, 5, true, false, None, TestStateGeneratingReport},
    {TestStateMonitoringStopped, 4, true, false, None, TestStateSavingTestcaseWhileNotMonitoring},
    {TestStateMonitoringStopped, 2, true, false, None, TestStateTestTree},
    {TestStateMonitoringStopped, 1, true, false, None, TestStateClearing},
    {TestStateMonitoringStarted, 4, true, true, Stop, TestStateStopping},
    {TestStateMonitoringStarted, 4, true, true, None, TestStateSavingTestcaseWhileMonitoring},
    {TestStateGeneratingReport, 6, true, false, None, TestStateMonitoringStopped},
    {TestStateSavingTestcaseWhileMonitoring, 6, true, true, None, TestStateMonitoringStarted},
    {TestStateSavingTestcaseWhileNotMonitoring, 6, true, false, None, TestStateMonitoringStopped},
    {TestStateLoadingFromFile, 0, false, false, None, TestStateMounting},
    {TestStateLoadingFromFile, 1, false, false, None, TestStateNotMounted},
    {TestStateClearing, 6, true, false, None, TestStateClearing},
    {TestStateClearing, 6, false, false, None, TestStateNotMounted},
    {TestStateStarting, 6, true, true, None, TestStateMonitoringStarted},
    {TestStateStopping, 6, true, false, None, TestStateMonitoringStopped},
};

// One evaluation with every input of the row in place, under the database
// lock as a client's request.
void Evaluate(HostApplication& application, const StateRow& row) {
    DbAccessKey key(&application.manager);
    TestCaseHandlerHost& handler = *application.handler;
    handler.GetTestState()->SetTestState(row.from);
    DbTestStatistics& statistic = *handler.GetStatistic();
    statistic.SetIsMounted(row.mounted);
    statistic.SetIsRunning(row.running);
    DbTestStructure& structure = *handler.GetStructure();
    // A mount write with auto update on can change the state by itself, as the last test in this
    // file relies on. It is off here so that the trigger below finds the complete row and is the
    // first to evaluate it.
    structure.SetAutoUpdate(false);
    structure.SetMount(row.mount);
    structure.SetAutoUpdate(true);
    DbTestInject& injection = *handler.GetInjection();
    // One trigger per row. The request alone can decide the result: stopped monitoring with mount
    // 5 goes to starting on a start, but to generating a report on a plain notification.
    if (row.request == Start)
        injection.Start();
    else if (row.request == Stop)
        injection.Stop();
    else
        statistic.Notify(nullptr, 0x0F);
}

TEST(TestState, EachStateAndInputGivesTheNextState) {
    HostApplication application;
    application.Start();
    // One application serves the whole table. Evaluate overwrites the state, both flags and the
    // mount, so a row does not build on the state the row before it reached.
    for (const StateRow& row : kStateRows) {
        Evaluate(application, row);
        EXPECT_EQ(application.State(), row.next)
            << "from " << int(row.from) << " mount " << int(row.mount) << " request " << row.request;
    }
}

TEST(TestState, ActivationEvaluatesOnce) {
    HostApplication plain;
    plain.Start();
    EXPECT_EQ(plain.State(), TestStateNotMounted) << "Mount 1";

    HostApplication preset;
    // The steps are done by hand to put the mount value between the two creations: the structure
    // must exist to receive it, and the controllers must find it already set. The test tree state
    // then follows with no further trigger.
    preset.handler->CreateDbObjects();
    preset.handler->GetStructure()->SetMount(TestMountConfiguring);
    preset.handler->CreateControllers();
    preset.started = true;
    EXPECT_EQ(preset.State(), TestStateTestTree);
}

// The state is published to its observers at every change, never sent.
TEST(TestState, AChangeIsPublishedLocally) {
    HostApplication application;
    application.Start();
    struct Seen : Observer {
        void Update(Subject*, Argument*) override { ++count; }
        int count = 0;
    } seen;
    // Registered after the start, so the count covers the mount change below and nothing from the
    // activation.
    application.handler->GetTestState()->Register(&seen, 0x01);
    // Discards the messages collected so far; the loop below then sees those of the mount change.
    application.platform.Take();
    application.handler->GetStructure()->SetMount(TestMountConfiguring);
    EXPECT_EQ(seen.count, 1);
    // Sending nothing at all also passes; a message fails only if it contains this sequence, and
    // is then printed.
    for (const std::string& message : application.platform.Take())
        EXPECT_EQ(message.find("53 74 61 74 65 00"), std::string::npos) << message;
    // The observer is a local declared after the application and is destroyed before it, so it
    // must be taken off the subject's list while it still exists.
    application.handler->GetTestState()->Unregister(&seen);
}

}  // namespace
