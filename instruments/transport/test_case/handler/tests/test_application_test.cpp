#include "instruments/transport/test_case/handler/apf_test_application.h"

#include <gtest/gtest.h>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_argument.h"
#include "instruments/transport/database/db_base_statistic.h"
#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/test_case/handler/apf_test_application_rx.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/database/db_sdt_triggers.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"
#include "instruments/transport/test_case/handler/tch_active_test_apps.h"
#include "instruments/transport/test_case/handler/tests/recording_handler.h"

namespace {

using app_testing::DatabaseApplication;
using app_testing::RecordingHandler;

// A record without members, enough where only identity, state and observers matter.
class Config : public DbObject {
public:
    Config(const char* owner, const char* name) : DbObject(DbObjectIdentifier(owner, name), false) {}
    void SetDefaults() override {}
};

// A statistic with one alarm and one error, each filed under key 0.
class Statistic : public DbBaseStatistic {
public:
    explicit Statistic(const char* owner = "SmplRx") : DbBaseStatistic(DbObjectIdentifier(owner, "Statistic"), false) {
        AddMember(los);
        AddMember(bit);
        // The maps point at this object's own members, so they are valid only as long as the
        // object stays where it is.
        alarms_ = {{0, &los}};
        errors_ = {{0, &bit}};
    }
    const Alarms& GetAlarms() const override { return alarms_; }
    const Errors& GetErrors() const override { return errors_; }
    DbData<AlarmContainer> los{DbDataIdentifier("AlarmLos")};
    DbData<ErrorContainer> bit{DbDataIdentifier("ErrorBit")};

private:
    Alarms alarms_;
    Errors errors_;
};

// A receive layer with two configurations, one injection and a statistic.
class SampleRx : public ApfTestApplicationRx {
public:
    SampleRx() : ApfTestApplicationRx(ApfIdentifier("SmplRx", 200)) {}
    // Lists are filled before the base creates its part, the same order the test case handler
    // uses. Both configurations are also coupled objects; the injection and the statistic are not.
    void CreateDbObjects() override {
        SetAppParam(new DbAppParamBase(DbObjectIdentifier("SmplRx", "AppParam")));
        AddConfigurationObject(&c1);
        AddConfigurationObject(&c2);
        AddInjectionObject(&i1);
        AddStatisticObject(&s1);
        AddCoupledObject(&c1);
        AddCoupledObject(&c2);
        ApfTestApplicationRx::CreateDbObjects();
    }
    // The records are plain members, so the application's lists refer to them without owning them.
    Config c1{"SmplRx", "Config"}, c2{"SmplRx", "Framing"}, i1{"SmplRx", "Injection"};
    Statistic s1;
};

// Members are destroyed in reverse order, so the application with its database outlives the key,
// the owner and the sample that use it.
class TestApplicationTest : public ::testing::Test {
protected:
    TestApplicationTest() {
        // The main application supplies the database, so it has to be set before the database
        // objects are created.
        rx.SetMainApp(&application);
        rx.CreateDbObjects();
        rx.GetAppParam()->RegisterOwner(&owner);
        // The alarm test finds this path again as the source of its log events, without the
        // closing slash.
        rx.GetAppParam()->SetDataPath("Line1/");
    }
    // Runs while the application and its manager still exist, since members are destroyed only
    // after this body.
    ~TestApplicationTest() override { rx.DestroyDbObjects(); }
    DatabaseApplication application;
    // Held for the test: joining, leaving and mounting need it.
    DbAccessKey key{&application.manager};
    DbOwner owner;
    SampleRx rx;
    RecordingHandler handler;
};

TEST_F(TestApplicationTest, ListsAndTriggers) {
    // The saved objects are configurations and injections in the order added; the reported ones
    // have the statistic after them.
    EXPECT_EQ(rx.GetSaveObjects(), (std::vector<DbObject*>{&rx.c1, &rx.c2, &rx.i1}));
    EXPECT_EQ(rx.GetReportObjects(), (std::vector<DbObject*>{&rx.c1, &rx.c2, &rx.i1, &rx.s1}));
    DbSdtTriggers* triggers = rx.GetSdtTriggers();
    ASSERT_NE(triggers, nullptr);
    EXPECT_EQ(application.manager.Find(DbObjectIdentifier("SmplRx", "SdtTriggers")), triggers);
    EXPECT_EQ(triggers->GetState(), ObjectStateEditable);
    // The state has to reach the record's members as well as the record itself.
    EXPECT_EQ(triggers->TriggerList().GetState(), ObjectStateEditable);
    EXPECT_EQ(application.manager.Find(DbObjectIdentifier("SmplRx", "AppParam")), rx.GetAppParam());
}

TEST_F(TestApplicationTest, JoinWatchesAndLeaveRestores) {
    ApfTestApplication child(ApfIdentifier("Child", 1));
    rx.AddChildApplication(&child);
    // The same child is added a second time; a single departure must still leave no children
    // behind.
    rx.AddChildApplication(&child);
    EXPECT_THROW(rx.LeaveTestStructure(), ExceptionRuntimeError) << "not joined";
    rx.JoinTestStructure(&handler);
    // Joining puts one observer on each saved object. The statistic is reported but not saved, so
    // it gets none.
    for (DbObject* object : rx.GetSaveObjects()) EXPECT_EQ(object->GetObserverCount(2), 1);
    EXPECT_EQ(rx.s1.GetObserverCount(2), 0);

    // With an owner on this side the statistic may be reset by leaving. The summary alarm set next
    // gives that reset something to clear.
    rx.s1.RegisterOwner(&owner);
    rx.s1.SetSummaryAlarm(true);
    rx.LeaveTestStructure();
    for (DbObject* object : rx.GetSaveObjects()) EXPECT_EQ(object->GetObserverCount(2), 0);
    EXPECT_FALSE(rx.s1.GetSummaryAlarmHistory()) << "owned statistics at defaults";
    EXPECT_TRUE(rx.GetChildApplications().empty());
    EXPECT_FALSE(rx.IsJoined());
    EXPECT_EQ(rx.GetTestStructure(), nullptr);
    rx.s1.UnregisterOwner(&owner);
}

// No owner is registered for the statistic here, so starting, joining and leaving must not touch
// its values.
TEST_F(TestApplicationTest, ModuleOwnedStatisticsAreLeftAlone) {
    rx.s1.los.GetModifiableValue().Set(AlarmStatePresent, AlarmStatePresent, 3);
    // The update count is taken after the alarm was set, so any later difference would come from
    // StartTest.
    const auto updates = rx.s1.GetStats().Get(DbObjectStats::Update);
    rx.StartTest();
    EXPECT_TRUE(rx.IsRunning());
    EXPECT_EQ(rx.s1.los.GetValue().GetCurrentState(), AlarmStatePresent);
    EXPECT_EQ(rx.s1.GetStats().Get(DbObjectStats::Update), updates);
    EXPECT_FALSE(rx.GetAlarmSummary());
    EXPECT_FALSE(rx.HasAlarmSummaryHistory());
    rx.JoinTestStructure(&handler);
    rx.LeaveTestStructure();
    EXPECT_EQ(rx.s1.los.GetValue().GetCurrentState(), AlarmStatePresent);
}

// The state an alarm is reset to depends on the test: absent while it runs, inactive once it has
// stopped.
TEST_F(TestApplicationTest, ResetFollowsTheRunningState) {
    rx.s1.RegisterOwner(&owner);
    rx.StartTest();
    EXPECT_EQ(rx.s1.los.GetValue().GetCurrentState(), AlarmStateAbsent) << "running";
    rx.StopTest();
    EXPECT_EQ(rx.s1.los.GetValue().GetCurrentState(), AlarmStateInactive);
    // Puts a present alarm back, so that each of the two resets below has something to change.
    rx.s1.los.GetModifiableValue().Set(AlarmStatePresent, AlarmStatePresent, 1);
    rx.ResetHistory();
    EXPECT_EQ(rx.s1.los.GetValue().GetHistoryState(), AlarmStateAbsent);
    rx.ResetStatistics();
    EXPECT_EQ(rx.s1.los.GetValue().GetCurrentState(), AlarmStateInactive) << "stopped";
    rx.s1.UnregisterOwner(&owner);
}

// A change flag, not the alarm's state, decides whether an event is logged, and one call to
// UpdateAlarmSummary uses the flag up.
TEST_F(TestApplicationTest, AChangedAlarmIsLoggedOnce) {
    rx.s1.los.GetModifiableValue().Set(AlarmStatePresent, AlarmStatePresent, 1);
    // Not joined yet, so there is no handler to log to. The change still counts as dealt with, and
    // joining later does not bring it up again.
    rx.UpdateAlarmSummary();
    EXPECT_TRUE(rx.GetAlarmSummary()) << "without a handler the summary still follows";
    EXPECT_TRUE(rx.s1.GetSummaryAlarm());
    rx.JoinTestStructure(&handler);
    rx.UpdateAlarmSummary();
    EXPECT_TRUE(handler.events.empty()) << "the flag went with the first call";

    // The first argument is the history state and the second the current one. The alarm goes
    // absent and comes back before the next summary, which gives one event with the final state
    // and not two.
    rx.s1.los.GetModifiableValue().Set(AlarmStatePresent, AlarmStateAbsent, 1);
    rx.s1.los.GetModifiableValue().Set(AlarmStatePresent, AlarmStatePresent, 1);
    rx.UpdateAlarmSummary();
    ASSERT_EQ(handler.events.size(), 1u);
    // The source is the data path "Line1/" without its slash, and the name is that of the alarm's
    // member.
    EXPECT_EQ(handler.events[0], LogEventContainer(0, 0, LogEventContainer::ELogRecordTypeAlarm, "Line1", "AlarmLos",
                                                   true, 0, 0.0, 0));
    // Nothing has changed since the last call, so the number of events stays at one.
    rx.UpdateAlarmSummary();
    EXPECT_EQ(handler.events.size(), 1u);
    // Only the current state goes absent. The summary therefore turns false while its history
    // stays true, and the event logged carries a false state.
    rx.s1.los.GetModifiableValue().Set(AlarmStatePresent, AlarmStateAbsent, 1);
    rx.UpdateAlarmSummary();
    EXPECT_FALSE(rx.GetAlarmSummary());
    EXPECT_TRUE(rx.s1.GetSummaryAlarmHistory());
    ASSERT_EQ(handler.events.size(), 2u);
    EXPECT_FALSE(handler.events[1].GetState());
}

TEST_F(TestApplicationTest, MountingAndStructure) {
    // The application is not reserved yet, so the call leaves the description empty and raises no
    // error.
    rx.MountIfReserved("Test/Line1/", 0);
    EXPECT_EQ(rx.GetDescription(), "");
    rx.GetAppParam()->SetReserved(true);
    rx.MountIfReserved("Test/Line1/", 0);
    EXPECT_EQ(rx.GetDescription(), "Test/Line1/");
    rx.Unmount();
    EXPECT_EQ(rx.GetDescription(), "INVALID");
    // This one has no main application and no parameter record. Unmounting still works, while
    // mounting, the alarm summary and setting a parameter record all throw.
    ApfTestApplication fresh(ApfIdentifier("Fresh", 1));
    fresh.Unmount();
    EXPECT_EQ(fresh.GetDescription(), "INVALID");
    EXPECT_THROW(fresh.MountIfReserved("x", 0), ExceptionRuntimeError);
    EXPECT_THROW(fresh.UpdateAlarmSummary(), ExceptionRuntimeError);
    EXPECT_THROW(fresh.SetAppParam(new DbAppParamBase(DbObjectIdentifier("Fresh", "AppParam"))), ExceptionRuntimeError)
        << "no application, no database";

    // The owner "Other" does not match the object's owner "SmplRx", yet the object is found.
    EXPECT_EQ(rx.FindCoupledObject(DbObjectIdentifier("Other", "Framing")), &rx.c2) << "element names alone";
    rx.AddCoupledObject(&rx.i1);
    Config late("SmplRx", "Framing");
    // Two coupled objects are now called "Framing", c2 and this one, and the search must return
    // the one added later.
    rx.AddCoupledObject(&late);
    EXPECT_EQ(rx.FindCoupledObject(DbObjectIdentifier("SmplRx", "Framing")), &late) << "the last match";
    EXPECT_EQ(rx.FindCoupledObject(DbObjectIdentifier("SmplRx", "Missing")), nullptr);
    rx.SetLayerValue(13);
    EXPECT_EQ(rx.GetLayerValue(), 13u);
}

// Collects the codes of event notifications. A plain update, with no argument or one of another
// type, fails the cast and is left out.
class Events : public Observer {
public:
    void Update(Subject*, Argument* argument) override {
        if (auto* event = dynamic_cast<DbArgument*>(argument)) codes.push_back(event->GetCode());
    }
    std::vector<int> codes;
};

TEST(DbTestInject, StartSendsTheEventThenTellsObservers) {
    DatabaseApplication application;
    DbOwner owner;
    DbTestInject injection(DbObjectIdentifier("TestCaseHandler", "Injection"));
    application.manager.Register(&injection, false);
    injection.RegisterOwner(&owner);
    Events events;
    injection.Register(&events, 0x01);
    // The test is not running yet, so a reset of the history is refused with an exception.
    EXPECT_THROW(injection.ResetHistory(), ExceptionNotSupportedError);
    try {
        injection.ResetStatistics();
    } catch (const ExceptionBase& e) {
        EXPECT_STREQ(e.what(), "Performing history reset while stopped is not supported");
        EXPECT_EQ(static_cast<std::uint32_t>(e.GetHResult()), 0xC0040401u);
    }
    // The refused requests must not have sent anything.
    EXPECT_TRUE(application.platform.Take().empty());
    injection.Start();
    EXPECT_TRUE(injection.GetRunningStatus());
    const std::string key = "54 65 73 74 43 61 73 65 48 61 6E 64 6C 65 72 A7 49 6E 6A 65 63 74 69 6F 6E 00";
    // The requests in this test differ only in the last byte: 6E for start, 6F for stop and 70 for
    // a history reset.
    EXPECT_EQ(application.platform.Take(), std::vector<std::string>{"CA " + key + " 6E"});
    EXPECT_EQ(events.codes, std::vector<int>{10});
    // The same call that was refused above is accepted now that the test runs.
    injection.ResetHistory();
    injection.Stop();
    // Taking the messages also empties the store, so only the two sent since the last call are
    // expected, in the order of the calls.
    EXPECT_EQ(application.platform.Take(), (std::vector<std::string>{"CA " + key + " 70", "CA " + key + " 6F"}));
    // The observer and the record are destroyed before the things that point to them, so both are
    // withdrawn by hand first.
    injection.Unregister(&events);
    application.manager.Unregister(&injection);
}

TEST(DbTchAppParam, SendsNothingAtConstruction) {
    DbTchAppParam parameters(DbObjectIdentifier("TestCaseHandler", "AppParam"));
    // The constructor fills in the defaults with automatic sending off, so the update count must
    // still be zero.
    EXPECT_EQ(parameters.GetStats().Get(DbObjectStats::Update), 0u);
    EXPECT_EQ(parameters.GetTestMode(), TestModeCoupled);
    EXPECT_FALSE(parameters.GetMountable());
    // Four members are added by this class, which leaves eleven from the common parameter record.
    EXPECT_EQ(parameters.GetMembers().size(), 15u);
}

// Numbers below and above the structure's range: a number stays while any
// of its entries is left.
TEST(TchActiveTestApps, ContainsANumberWhileAnyOfItsEntriesIsLeft) {
    // The list answers from a bit set below 256 and from a hash map from there on, so 0 and 255
    // take one way and 256 and 70000 the other.
    for (std::uint32_t number : {0u, 255u, 256u, 70000u}) {
        SCOPED_TRACE(number);
        // Two different applications share one number, so the count for it reaches 2 and removing
        // the first leaves 1.
        ApfTestApplication first(ApfIdentifier("First", number)), second(ApfIdentifier("Second", number));
        TchActiveTestApps applications;
        EXPECT_FALSE(applications.Contains(number));
        applications.Insert(&first, 1);
        applications.Insert(&second, 2);
        applications.Remove(&first);
        EXPECT_TRUE(applications.Contains(number));
        // For 255 this asks about 256, so the neighbour is looked up in the other store.
        EXPECT_FALSE(applications.Contains(number + 1));
        applications.Remove(&first);  // no longer there: changes nothing
        EXPECT_TRUE(applications.Contains(number));
        applications.Remove(&second);
        EXPECT_FALSE(applications.Contains(number));
    }
}

// The structure reaches its members through this: a test application, a
// receive one among them, answers itself, any other unit null.
TEST(TestApplication, AUnitAnswersAsATestApplicationOnlyWhenItIsOne) {
    ApfSubApplication plain(ApfIdentifier("Plain", 3));
    ApfTestApplication test(ApfIdentifier("Test", 4));
    // No database objects are created for this one, as only its type matters here.
    SampleRx rx;
    EXPECT_EQ(plain.AsTestApplication(), nullptr);
    // The call goes through the base type, as it does when the factory returns a unit to the
    // structure processor.
    EXPECT_EQ(static_cast<ApfSubApplication&>(test).AsTestApplication(), &test);
    EXPECT_EQ(static_cast<ApfSubApplication&>(rx).AsTestApplication(), static_cast<ApfTestApplication*>(&rx));
}

}  // namespace
