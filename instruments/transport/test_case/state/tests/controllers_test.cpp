/*
 * Checks how controllers derive object and member states from the layer's parameters, the test
 * mode, the running test and their sources. A typical test registers an object with an owner,
 * attaches a controller to the handler, changes an input and compares the states right after; what
 * crosses threads is waited for instead. Clients records the codes an outside observer gets, and
 * the fixtures supply an injection object or a statistic with its trigger list. Observers and
 * objects must be let go before they are destroyed.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_argument.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/database/tests/db_test_objects.h"
#include "instruments/transport/test_case/state/sctrl_app_configuration.h"
#include "instruments/transport/test_case/state/sctrl_app_injection.h"
#include "instruments/transport/test_case/state/tests/controller_fixture.h"
#include "instruments/transport/test_case/state/tests/sample_records.h"
#include "instruments/transport/database/db_sdt_triggers.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"
#include "instruments/transport/test_case/handler/tests/recording_handler.h"
#include "platform/win/debug_output.h"
#include "platform/win/tests/temp_root.h"
#include "instruments/transport/test_case/state/tests/state_codes.h"

namespace {

using quor::win::testing::wait_until;
using namespace state_codes;

// The codes that reach an outside client (type 0x10) of an object.
class Clients : public Observer {
public:
    // May run on another thread than the test's, hence the lock. An argument that is no
    // DbArgument, null included, is recorded as 0.
    void Update(Subject*, Argument* argument) override {
        const auto* event = dynamic_cast<DbArgument*>(argument);
        std::lock_guard<std::mutex> hold(mutex_);
        codes_.push_back(event ? event->GetCode() : 0);
    }
    // Every code up to and including the marker code 9, which `marker`
    // posts after everything before it.
    std::vector<int> UpTo(DbObject& object) {
        object.notifyClientOfChanges(9, 0x10);
        // The result is not looked at: without the marker the returned list lacks its closing 9
        // and the caller's comparison fails.
        wait_until([&] {
            std::lock_guard<std::mutex> hold(mutex_);
            return !codes_.empty() && codes_.back() == 9;
        });
        std::lock_guard<std::mutex> hold(mutex_);
        std::vector<int> codes;
        codes.swap(codes_);
        return codes;
    }

private:
    std::mutex mutex_;
    std::vector<int> codes_;
};

// In through mode, direction 1 gives NA even when reserved, while direction 0 gives ED; in coupled
// mode a reserved direction 1 gives ED.
TEST_F(ControllerTest, ApplicabilityFollowsDirectionModeAndReserved) {
    sample::Configuration configuration("SmplTx");
    Owned owned(*this, configuration);
    SCtrlAppConfiguration controller(configuration, parameters, "SmplConfiguration");
    controller.AttachApplication(&handler);
    const struct {
        std::uint8_t direction;
        std::uint8_t mode;
        bool reserved;
        std::uint32_t state;
    } cases[] = {
        {1, TestModeThroughMode, true, NA},  {1, TestModeThroughMode, false, NA}, {0, TestModeThroughMode, true, ED},
        {0, TestModeThroughMode, false, NA}, {1, TestModeCoupled, true, ED},      {1, TestModeDualRx, false, NA},
    };
    // One controller runs through the cases in turn, so they also cover the changes between NA and
    // ED.
    for (const auto& c : cases) {
        parameters.SetDirection(c.direction);
        TestParameters().SetTestMode(c.mode);
        parameters.SetReserved(c.reserved);
        EXPECT_EQ(configuration.GetState(), c.state) << int(c.direction) << int(c.mode) << c.reserved;
        EXPECT_EQ(configuration.framing.GetState(), c.state);
    }
}

TEST_F(ControllerTest, NothingIsComputedBeforeAttachingOrWithoutOwnParameters) {
    sample::Configuration configuration("SmplTx");
    Owned owned(*this, configuration);
    SCtrlAppConfiguration controller(configuration, parameters, "SmplConfiguration");
    // The fixture leaves the flag true, so both calls are real changes; without AttachApplication
    // the state must still stay U.
    parameters.SetReserved(false);
    parameters.SetReserved(true);
    EXPECT_EQ(configuration.GetState(), U);

    DbAppParamBase copy(DbObjectIdentifier("SmplRx", "AppParam"));
    // Written through the member itself, so that a false Reserved cannot be what keeps the state
    // at U.
    static_cast<DbData<bool>*>(copy.FindMember(DbDataIdentifier("Reserved")))->Set(true);
    sample::Configuration other("SmplRx");
    SCtrlAppConfiguration unowned(other, copy, "SmplConfiguration");
    // Here the application is attached, but neither the parameters nor the object is registered or
    // given an owner.
    unowned.AttachApplication(&handler);
    EXPECT_EQ(other.GetState(), U);
}

TEST_F(ControllerTest, AConfigurationIsReadOnlyWhileTheTestRuns) {
    sample::Configuration configuration("SmplTx");
    Owned owned(*this, configuration);
    SCtrlAppConfiguration controller(configuration, parameters, "SmplConfiguration");
    controller.AttachApplication(&handler);
    EXPECT_EQ(configuration.GetState(), ED);
    TestInjection().Start();
    EXPECT_EQ(configuration.GetState(), RO);
    EXPECT_EQ(configuration.level.GetState(), RO);
    TestInjection().Stop();
    EXPECT_EQ(configuration.GetState(), ED);
    // After this, the same Start that gave RO before must change nothing, as the controller no
    // longer follows the test.
    controller.DetachApplication();
    TestInjection().Start();
    EXPECT_EQ(configuration.GetState(), ED) << "detached";
}

TEST_F(ControllerTest, OutsideClientsAreToldOfParameterChangesAndNeverEchoed) {
    sample::Configuration configuration("SmplTx");
    Owned owned(*this, configuration);
    SCtrlAppConfiguration controller(configuration, parameters, "SmplConfiguration");
    Clients clients;
    configuration.Register(&clients, 0x10);
    controller.AttachApplication(&handler);
    EXPECT_EQ(clients.UpTo(configuration), (std::vector<int>{0, 9}));
    parameters.SetReserved(false);
    EXPECT_EQ(clients.UpTo(configuration), (std::vector<int>{0, 9}));
    parameters.SetLayerName("unchanged states");
    EXPECT_EQ(clients.UpTo(configuration), (std::vector<int>{9}));
    // Set by hand: the single 0 comes from the object's Update, and the controller must not answer
    // with a second one.
    configuration.SetState(ED);
    configuration.Update();
    EXPECT_EQ(clients.UpTo(configuration), (std::vector<int>{0, 9})) << "the object's own update alone";
    // clients is destroyed before configuration, which would otherwise keep a pointer to it.
    configuration.Unregister(&clients);
}

// The order of the members matters: owned_ registers injection before the controller is built on
// it, and on destruction the controller goes first.
class InjectionTest : public ControllerTest {
protected:
    InjectionTest() { controller.AttachApplication(&handler); }
    // The name must be a member's, as the result of FindMember is used unchecked.
    std::uint32_t State(const char* member) { return injection.FindMember(DbDataIdentifier(member))->GetState(); }
    sample::Injection injection;
    Owned owned_{*this, injection};
    SCtrlAppInjection controller{injection, parameters, "SmplInjection"};
};

// The steps build on each other: the alarm type stays without valid values after the first one, so
// its members are not looked at again.
TEST_F(InjectionTest, MemberRulesAsCases) {
    EXPECT_EQ(injection.GetState(), ED);
    for (const DbDataBase* member : injection.GetMembers())
        EXPECT_EQ(member->GetState(), ED) << member->GetIdentifier().GetName();

    injection.AlarmType().ClearValidValues();
    // Makes the controller evaluate again after the valid values were edited; the name has no
    // bearing on these states.
    parameters.SetLayerName("refresh");
    EXPECT_EQ(State("AlarmGenerationStatus"), NA);
    EXPECT_EQ(State("AlarmType"), NA);
    EXPECT_EQ(State("SendManualError"), ED);

    // While errors are generated their settings are held at RO, yet the status member stays ED so
    // that it can be switched off.
    injection.SetAutomatedErrorGenerationStatus(true);
    EXPECT_EQ(State("AutomatedErrorRate"), RO);
    EXPECT_EQ(State("AutomatedErrorType"), RO);
    EXPECT_EQ(State("AutomatedErrorContinuousModeStatus"), RO);
    EXPECT_EQ(State("SendManualError"), RO) << "same type while generating";
    EXPECT_EQ(State("AutomatedErrorGenerationStatus"), ED);

    injection.SetAutomatedErrorGenerationStatus(false);
    injection.SetAutomatedErrorContinuousModeStatus(true);
    EXPECT_EQ(State("AutomatedErrorRate"), NA);

    injection.AmountOfManualErrors().SetMaximum(1);
    parameters.SetLayerName("refresh again");
    EXPECT_EQ(State("AmountOfManualErrors"), RO);
}

// A manual error stays pending only while a source is attached that can report its end.
TEST_F(InjectionTest, AManualErrorHoldsItsMembersUntilTheSourceReports) {
    injection.SendManualError();
    EXPECT_FALSE(controller.IsManualErrorPending()) << "without a source the flag never stays";
    EXPECT_EQ(State("SendManualError"), ED);

    sample::Configuration source("Source");
    Owned owned_source(*this, source);
    // Attached with 7, the controller waits for event 107 of this source.
    controller.AttachSource(&source, 7);
    EXPECT_EQ(source.GetObserverCount(1), 1);
    injection.SendManualError();
    EXPECT_TRUE(controller.IsManualErrorPending());
    for (const char* member : {"AmountOfManualErrors", "SendManualError", "ManualErrorType"})
        EXPECT_EQ(State(member), RO) << member;
    EXPECT_EQ(State("AutomatedErrorGenerationStatus"), RO) << "same type and pending";
    source.triggerEvent(107, false, true);
    EXPECT_FALSE(controller.IsManualErrorPending());
    EXPECT_EQ(State("SendManualError"), ED);

    sample::Configuration second("Second");
    Owned owned_second(*this, second);
    controller.AttachSource(&second, 7);
    EXPECT_EQ(source.GetObserverCount(1), 0) << "a replaced source is let go";
    // The controller belongs to the fixture and outlives second, so it must let go before the body
    // ends.
    controller.DetachSource();
}

// The copy is registered but has no owner. Its own state still becomes ED, while the empty
// AlarmType, which goes to NA in MemberRulesAsCases, stays at ED.
TEST_F(InjectionTest, WithoutVisibilityTheMemberHooksAreSkipped) {
    sample::Injection copy;
    application.manager.Register(&copy, false);
    copy.AlarmType().ClearValidValues();
    {
        SCtrlAppInjection unwatched(copy, parameters, "SmplInjection");
        unwatched.AttachApplication(&handler);
        EXPECT_EQ(copy.GetState(), ED);
        EXPECT_EQ(copy.AlarmType().GetState(), ED) << "no one watches the copy";
    }
    application.manager.Unregister(&copy);
}

TEST_F(ControllerTest, ADestroyedControllerIsForgotten) {
    sample::Configuration configuration("SmplTx");
    Owned owned(*this, configuration);
    auto controller = std::make_unique<SCtrlAppConfiguration>(configuration, parameters, "SmplConfiguration");
    controller->AttachApplication(&handler);
    // The changes below would reach a destroyed observer if the destructor left a registration
    // behind; the count checks this for the test parameters.
    controller.reset();
    TestParameters().SetTestMode(TestModeThroughMode);
    TestInjection().Start();
    EXPECT_EQ(TestParameters().GetObserverCount(1), 0);
}

// The statistic and the triggers are registered by hand, so the destructor must unregister them
// while they still exist; the configuration is left to owned_.
class StatisticTest : public ControllerTest {
protected:
    explicit StatisticTest(bool over_peer = false) : ControllerTest(over_peer) {
        application.manager.Register(&statistic, false);
        application.manager.Register(&triggers, true);
        triggers.SetState(ED);
        triggers.SetMembersState(ED);
    }
    ~StatisticTest() override {
        application.manager.Unregister(&statistic);
        application.manager.Unregister(&triggers);
    }
    // The trigger object's updates that went to the peer.
    int TriggersSent() {
        const std::string key = "C8 53 6D 70 6C 52 78 A7 53 64 74 54 72 69 67 67 65 72 73 00";
        int count = 0;
        // rfind from position 0 matches only at the start of a message. Take also empties the
        // record, so a second call counts only newer messages.
        for (const std::string& message : application.platform.Take()) count += message.rfind(key, 0) == 0;
        return count;
    }
    std::vector<unsigned int> Triggers() {
        const auto& valid = triggers.TriggerList().GetValidValues();
        return {valid.begin(), valid.end()};
    }
    // The peer's update of the statistics with the results valid; applied,
    // and the states set, by the thread that handles the peer's messages.
    void PeerValidates() {
        db_testing::Recorder applied;
        statistic.Register(&applied, 0x01);
        auto* flag = static_cast<DbData<bool>*>(statistic.FindMember(DbDataIdentifier("ValidityFlag")));
        // The flag is true only while the body is written, so the local object turns valid by the
        // received message alone.
        flag->Set(true);
        db_testing::Written<DbBinaryStream> body;
        statistic.Serialize(body.writer);
        flag->Set(false);
        application.platform.Receive("C8 53 6D 70 6C 52 78 A7 53 74 61 74 69 73 74 69 63 00 " +
                                     db_testing::Hex(body.writer));
        // Read under the database lock, as the message task writes.
        EXPECT_TRUE(wait_until([&] {
            // Taken anew at each poll and released after it, so the message thread can write in
            // between.
            DbAccessKey key(&application.manager);
            return statistic.GetState() == RO;
        }));
        statistic.Unregister(&applied);
        ASSERT_FALSE(applied.told.empty());
        EXPECT_EQ(applied.told.back().thread, "Db Message Handling");
    }

    sample::Statistic statistic;
    DbSdtTriggers triggers{DbObjectIdentifier("SmplRx", "SdtTriggers")};
    sample::Configuration configuration{"SmplRx"};
    Owned owned_{*this, configuration};
};

// Over the recording platform and over the module link to the peer.
class StatisticOverLink : public StatisticTest, public ::testing::WithParamInterface<bool> {
protected:
    // The parameter goes to over_peer: false keeps the recording platform, true uses the link to
    // the peer.
    StatisticOverLink() : StatisticTest(GetParam()) {}
};
INSTANTIATE_TEST_SUITE_P(LocalAndPeer, StatisticOverLink, ::testing::Bool());

// Follows one statistic from PE to RO, back to PE when the test starts and at last to NA, and
// checks that an unchanged trigger list is not sent.
TEST_P(StatisticOverLink, PendingAtTheStartUntilThePeerValidates) {
    sample::RxStatisticController controller(statistic, parameters, triggers, configuration);
    controller.AttachApplication(&handler);
    EXPECT_EQ(statistic.GetState(), PE);
    // An entry is the layer shifted left by 16 plus a type: 13 << 16 is 0xD0000, and adding 0x1001
    // gives 0xD1001. Members at PE already count.
    EXPECT_EQ(Triggers(), (std::vector<unsigned int>{0xD1000, 0xD1001, 0xD2000}));
    EXPECT_TRUE(quor::win::wait_for_trace("SDT Trigger List For Layer [13] contains [3] elements", 0));
    EXPECT_EQ(TriggersSent(), 1);

    PeerValidates();
    EXPECT_EQ(statistic.los.GetState(), RO);
    EXPECT_EQ(TriggersSent(), 0) << "an unchanged list is not sent";

    TestInjection().Start();
    EXPECT_EQ(statistic.GetState(), PE);
    EXPECT_EQ(statistic.bit.GetState(), PE);
    PeerValidates();
    EXPECT_EQ(statistic.bit.GetState(), RO);

    quor::win::clear_trace();
    configuration.framing.SetValue(0);
    configuration.Update();
    EXPECT_EQ(statistic.ais.GetState(), NA);
    EXPECT_EQ(Triggers(), (std::vector<unsigned int>{0xD1000, 0xD2000}));
    EXPECT_TRUE(quor::win::wait_for_trace("SDT Trigger List For Layer [13] contains [2] elements", 0));
    EXPECT_EQ(TriggersSent(), 1);

    parameters.SetReserved(false);
    EXPECT_EQ(statistic.GetState(), NA);
    EXPECT_EQ(statistic.los.GetState(), NA);
}

TEST_F(StatisticTest, EachLayerLosesTheTriggerItCannotUse) {
    // Alarms 1, 2 and 7 and no errors, all showing results.
    class Alarms : public DbBaseStatistic {
    public:
        Alarms() : DbBaseStatistic(DbObjectIdentifier("Layer", "Statistic"), true) {
            for (auto& [type, member] : alarms_) member->SetState(RO);
        }
        const DbBaseStatistic::Alarms& GetAlarms() const override { return alarms_; }
        DbData<AlarmContainer> a1{DbDataIdentifier("A1")}, a2{DbDataIdentifier("A2")}, a7{DbDataIdentifier("A7")};

    private:
        DbBaseStatistic::Alarms alarms_{{1, &a1}, {2, &a2}, {7, &a7}};
    } alarms;
    // A removed of 0 matches none of the types, so that layer keeps all three.
    const struct {
        ESdtLayer layer;
        unsigned removed;
    } cases[] = {{ESdtLayerElectrical, 0x1001}, {ESdtLayerOptical, 0x1001}, {ESdtLayerRs, 0x1002}, {ESdtLayerMs, 0},
                 {ESdtLayerHop, 0x1007},        {ESdtLayerLop, 0x1007},     {ESdtLayerTu3, 0x1007}};
    for (const auto& c : cases) {
        // New triggers and a new controller for each layer keep the cases apart; no application is
        // attached, as BuildTriggerList is called directly.
        DbSdtTriggers layer_triggers(DbObjectIdentifier("Layer", "SdtTriggers"));
        SCtrlAppStatisticWithSdt controller(alarms, parameters, layer_triggers, c.layer, "Layer");
        std::set<unsigned int> expected;
        for (unsigned type : {0x1001u, 0x1002u, 0x1007u})
            if (type != c.removed) expected.insert((static_cast<unsigned>(c.layer) << 16) + type);
        EXPECT_EQ(controller.BuildTriggerList(), expected) << c.layer;
    }
    // The same alarms gave this layer two entries at RO; at NA none may remain.
    for (const auto& [type, member] : alarms.GetAlarms()) member->SetState(NA);
    DbSdtTriggers layer_triggers(DbObjectIdentifier("Layer", "SdtTriggers"));
    SCtrlAppStatisticWithSdt controller(alarms, parameters, layer_triggers, ESdtLayerHop, "Layer");
    EXPECT_TRUE(controller.BuildTriggerList().empty()) << "all unapplicable: no trigger";
}

}  // namespace
