/*
 * Runs the pattern receiver through mounting, live reception, joining and leaving a test, the dual
 * receive mode and coupling with its transmit twin. Settings go in through the COM interfaces
 * found under the mount path, and results are read from those interfaces or straight from the
 * host's records. Helper classes stand in for the test handler and the interface manager to note
 * what the layer has already done at the moment it calls them, which turns an order of steps into
 * a list that can be compared. The coupling fixture adds a transmitter to the receiver's fixture
 * and takes it apart before the receiver goes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/object_model/tests/watched_interfaces.h"
#include "instruments/transport/layers/common/tests/layer_start.h"
#include "instruments/transport/layers/physical/pattern/test_app_pattern_rx_host.h"
#include "instruments/transport/layers/physical/pattern/test_app_pattern_tx_host.h"
#include "instruments/transport/layers/physical/pattern/tests/pattern_fixture.h"
#include "instruments/transport/layers/epms/sctrl_epms_statistic_rx.h"

namespace {

using namespace state_codes;
using Triggers = std::vector<unsigned>;

constexpr char kG821[] = "EpmsStatistic[@std='G821'][@end='near']";
constexpr char kM2100[] = "EpmsStatistic[@std='M2100Oosm'][@end='near']";
constexpr unsigned kLss = 1249280, kBitError = 1253376;

class PatternRxTest : public PatternTest<TestAppPatternRxHost> {
protected:
    CComPtr<IPatternConfigurationRx> Configuration() { return Lookup<IPatternConfigurationRx>("Configuration"); }
    CComPtr<IPatternStatisticRx> Statistic() { return Lookup<IPatternStatisticRx>("Statistic"); }
    // The trigger list has no plain value to compare; what it offers at the moment is its set of
    // valid values, copied here in order.
    Triggers SdtTriggers() {
        const auto& offered = host.GetSdtTriggers()->TriggerList().GetValidValues();
        return Triggers(offered.begin(), offered.end());
    }
    // Relies on the G821 record coming before the M2100 one, the order the first test checks in
    // the report objects.
    DbObject& G821() { return *EpmsRecordsOf(host.Records()).front(); }
    static std::vector<std::string> Names(const std::vector<DbObject*>& records) {
        std::vector<std::string> names;
        for (const DbObject* record : records) names.push_back(record->GetIdentifier().GetText());
        return names;
    }
};

TEST_F(PatternRxTest, AMountEntersExactlyTheFourKeysAndResetsTheConfiguration) {
    JoinAndMount();
    for (const char* key : {"Configuration", "Statistic", kG821, kM2100}) EXPECT_TRUE(Lookup<IBaseObject>(key)) << key;
    EXPECT_FALSE(Lookup<IBaseObject>("EpmsStatistic[@std='G821'][@end='far']"));
    EXPECT_EQ(Names(host.GetSaveObjects()), (std::vector<std::string>{"Configuration"}));
    EXPECT_EQ(Names(host.GetReportObjects()), (std::vector<std::string>{"Configuration", "Statistic", kG821, kM2100}));
    // The user pattern comes first because the index can be edited only with it. All three values
    // differ from their defaults, so the mount below has something to reset.
    ASSERT_EQ(Configuration()->put_Pattern(PatternUser), S_OK);
    ASSERT_EQ(Configuration()->put_CurrentUserPatternIndex(4), S_OK);
    ASSERT_EQ(Configuration()->put_InvertedPatternStatus(VARIANT_TRUE), S_OK);
    host.Mount(kPath, 0);
    const DbPatternConfigurationRx& configuration = host.GetConfiguration();
    EXPECT_EQ(configuration.Pattern().GetValue(), Pattern2e23);
    EXPECT_FALSE(configuration.Get(DbPatternConfigurationCoupled::kInverted).GetValue());
    EXPECT_EQ(configuration.CurrentUserPatternIndex().GetValue(), 1);
    EXPECT_EQ(SdtTriggers(), (Triggers{kLss, kBitError}));

    // A second path is added beside the first, and the one Unmount must then clear the keys of
    // both.
    const std::string other = kPath + "Again/";
    host.Mount(other, 0);
    EXPECT_TRUE(Lookup<IBaseObject>(kG821, other));
    host.Unmount();
    for (const std::string& path : {kPath, other})
        for (const char* key : {"Configuration", "Statistic", kG821, kM2100})
            EXPECT_FALSE(Lookup<IBaseObject>(key, path)) << path << key;
}

TEST_F(PatternRxTest, LiveReceptionLeavesNothingToConfigureOrMeasure) {
    JoinAndMount();
    // With the user pattern chosen the index is editable, so its change to NA below can come only
    // from live reception.
    ASSERT_EQ(Configuration()->put_Pattern(PatternUser), S_OK);
    EXPECT_EQ(State(host.GetConfiguration(), "CurrentUserPatternIndex"), ED);
    ASSERT_EQ(Configuration()->put_ReceiveLiveStatus(VARIANT_TRUE), S_OK);
    for (const char* member : {"Pattern", "InvertedPatternStatus", "CurrentUserPatternIndex"})
        EXPECT_EQ(State(host.GetConfiguration(), member), NA) << member;
    EXPECT_EQ(State(host.GetConfiguration(), "ReceiveLiveStatus"), ED);
    for (const char* member : {"AlarmLss", "ErrorBitError"}) EXPECT_EQ(State(host.GetStatistic(), member), NA) << member;
    EXPECT_EQ(State(G821(), "Es"), NA);
    EXPECT_EQ(SdtTriggers(), Triggers{});
    ASSERT_EQ(Configuration()->put_ReceiveLiveStatus(VARIANT_FALSE), S_OK);
    EXPECT_EQ(SdtTriggers(), (Triggers{kLss, kBitError}));

    // The parent's Mapping alone takes the measurements away here, as live reception is off again.
    PdhChild& unmeasured = Parent(38);
    Place(unmeasured);
    EXPECT_EQ(State(host.GetStatistic(), "AlarmLss"), NA) << "a parent at Mapping 38";
    EXPECT_EQ(SdtTriggers(), Triggers{});
    // Clearing the parent does not end the receiver's interest in its Mapping: the change from 38
    // to 5 still brings the alarm back to PE. Only leaving the test ends it, unlike the
    // transmitter, which lets go when the parent is cleared.
    host.ClearParentApplication();
    unmeasured.GetAppParam()->SetMapping(5);
    EXPECT_EQ(State(host.GetStatistic(), "AlarmLss"), PE) << "followed until the receiver leaves";
    host.LeaveTestStructure();
    unmeasured.GetAppParam()->SetMapping(38);  // tells nobody
}

TEST_F(PatternRxTest, AnAlarmOrErrorOfNoTypeIsRefusedWithoutAnItem) {
    JoinAndMount();
    CComPtr<IAlarm> alarm;
    EXPECT_EQ(Statistic()->GetAlarm(PatternAlarmTypeLss, &alarm.p), S_OK);
    EXPECT_TRUE(alarm);
    CComPtr<IAlarm> none;
    EXPECT_EQ(Statistic()->GetAlarm(static_cast<EPatternAlarmType>(1), &none.p), E_INVALIDARG);
    EXPECT_FALSE(none);
    CComPtr<IError> error;
    // 256 has a low byte of 0, so a lookup that cut the type to a byte would take it for type 0.
    // The whole value is compared instead.
    EXPECT_EQ(Statistic()->GetError(static_cast<EPatternErrorType>(256), &error.p), E_INVALIDARG) << "the exact type";
    EXPECT_FALSE(error);
}

// A test whose handler notes, each time the base application enters or
// withdraws the layer's saved record, which of the layer's controllers
// then watch the test's parameters, in the order they began to.
class StepHandler : public app_testing::RecordingHandler {
public:
    // The list is taken before the base class records the subject, so it shows the controllers as
    // they stood when the call arrived.
    void AttachToPowerRestoration(Subject* subject) override {
        at_base_join = watching();
        RecordingHandler::AttachToPowerRestoration(subject);
    }
    void DetachFromPowerRestoration(Subject* subject) override {
        at_base_leave = watching();
        RecordingHandler::DetachFromPowerRestoration(subject);
    }
    // Must be set before a layer joins, since calling an empty std::function throws.
    std::function<std::vector<std::string>()> watching;
    // The leave list starts with a marker because the expected result is an empty list; without
    // it, a detach that was not called would pass unnoticed.
    std::vector<std::string> at_base_join, at_base_leave{"not yet left"};
};

// Compares what the handler saw at the base application's own steps with the full list of
// controllers. On joining, all four must already watch the test; on leaving, none may be left.
TEST_F(PatternRxTest, TheBaseApplicationJoinsAndLeavesAfterEveryController) {
    StepHandler test;
    test.SetMainApp(&application);
    test.CreateDbObjects();
    test.GetTchAppParam()->RegisterOwner(&owner);
    test.GetInjection()->RegisterOwner(&owner);
    // Each controller of the layer, named by its record.
    std::vector<std::pair<const Observer*, std::string>> controllers = {
        {&host.GetController<SCtrlPatternConfigurationRx>(pattern_rx::Configuration), "Configuration"},
        {&host.GetController<SCtrlPatternStatisticRx>(pattern_rx::Statistic), "Statistic"}};
    const std::vector<DbEpmsStatisticRx*> epms = EpmsRecordsOf(host.Records());
    // The i-th EPMS controller serves the i-th EPMS record, so one index names both.
    for (std::size_t i = 0; i < epms.size(); ++i)
        controllers.emplace_back(&host.GetController<SCtrlEpmsStatisticRx>(pattern_rx::Epms, i),
                                 epms[i]->GetIdentifier().GetText());
    test.watching = [&] {
        std::vector<std::string> names;
        // The observers form the outer loop, so the names come out in the order in which the
        // controllers began to watch, not in the order of the table above. Observers that belong
        // to others are skipped.
        for (const Observer* observer : test.GetTchAppParam()->GetObservers())
            for (const auto& [controller, name] : controllers)
                if (controller == observer) names.push_back(name);
        return names;
    };

    host.JoinTestStructure(&test);
    const std::vector<std::string> joined = test.watching();
    EXPECT_EQ(joined, (std::vector<std::string>{"Configuration", "Statistic", kG821, kM2100}));
    EXPECT_EQ(test.at_base_join, joined) << "the base joins once every controller has";
    host.LeaveTestStructure();
    EXPECT_EQ(test.at_base_leave, std::vector<std::string>{}) << "and leaves once every controller has";
    test.DestroyDbObjects();
}

// An interface manager that notes, at each entry and removal, whether the
// layer then holds the mount path.
class PathWatch : public com_testing::WatchedInterfaces {
public:
    // Keeps a reference to the layer, which must therefore outlive this object.
    PathWatch(const std::string& path, const ApfTestApplication& layer)
        : WatchedInterfaces(path), path_(path), layer_(layer) {}
    HRESULT AddInterface(const std::string& key, IDispatch* object) override {
        return Noted(WatchedInterfaces::AddInterface(key, object));
    }
    HRESULT RemoveInterface(const std::string& key) override { return Noted(WatchedInterfaces::RemoveInterface(key)); }

private:
    // The base class call is an argument and so has run before this body, leaving its entry at the
    // back of `calls`. The mark is added to that entry: a removal made while the layer still has
    // its path reads "-Configuration mounted".
    HRESULT Noted(HRESULT answer) {
        if (layer_.GetDescription() == path_) calls.back() += " mounted";
        return answer;
    }
    std::string path_;
    const ApfTestApplication& layer_;
};

TEST_F(PatternRxTest, TheBaseApplicationMountsAfterTheEntriesAndUnmountsAfterTheRemovals) {
    // Declared before the watcher that refers to it, and so destroyed after it.
    TestAppPatternRxHost other(ApfIdentifier("PtrnSdhRx_2", 96));
    PathWatch watched(kPath, other);
    application.SetInterfaceManager(&watched);
    layer_testing::MakeLayer(other, application, owner);
    other.JoinTestStructure(&handler);
    other.Mount(kPath, 0);
    other.Unmount();
    layer_testing::StopLayer(other);
    // Put back before `watched` goes out of scope, so that the application is not left with a
    // pointer to a dead manager when the fixture is torn down.
    application.SetInterfaceManager(&interfaces);
    // Entries carry no mark because the path is not yet held while they are made; removals carry
    // it because the path is given up only after the last of them. This gives eight calls, from
    // "+Configuration" to the M2100 removal.
    std::vector<std::string> calls;
    for (const std::string sign : {"+", "-"})
        for (const std::string key : {"Configuration", "Statistic", kG821, kM2100})
            calls.push_back(sign + key + (sign == "-" ? " mounted" : ""));
    EXPECT_EQ(watched.calls, calls);
}

// The fixture takes its host by type alone, so the second receiver's identifier is fixed in a
// default constructor.
class SecondPatternRx : public TestAppPatternRxHost {
public:
    SecondPatternRx() : TestAppPatternRxHost(ApfIdentifier("PtrnDs1E1Rx_2", 84, 1)) {}
};
using SecondPatternRxTest = PatternTest<SecondPatternRx>;

TEST_F(SecondPatternRxTest, TheSecondReceiverServesOnlyInTheDualReceiveMode) {
    JoinAndMount();
    // The last row goes back from mode 2 to 0, to show that the states are withdrawn again and not
    // merely granted once.
    const struct {
        std::uint8_t mode;
        std::uint32_t configuration, statistic;
    } cases[] = {{0, U, U}, {1, U, U}, {2, ED, PE}, {0, U, U}};
    for (const auto& c : cases) {
        TestParameters().SetTestMode(c.mode);
        EXPECT_EQ(host.GetConfiguration().GetState(), c.configuration) << int(c.mode);
        EXPECT_EQ(host.GetStatistic().GetState(), c.statistic) << int(c.mode);
    }
}

// Both directions, coupled as the test structure couples them.
class PatternCouplingTest : public PatternRxTest {
protected:
    // Both sides are marked as coupled before either joins. The receiver is already joined and
    // mounted when the twins are introduced, while the transmitter joins only afterwards.
    PatternCouplingTest() {
        layer_testing::MakeLayer(tx, application, owner);
        for (ApfTestApplication* side : {static_cast<ApfTestApplication*>(&tx), static_cast<ApfTestApplication*>(&host)})
            side->GetAppParam()->SetCoupled(true);
        JoinAndMount();
        tx.SetCoupledApplication(&host);
        host.SetCoupledApplication(&tx);
        tx.JoinTestStructure(&handler);
        tx.Mount(kTxPath, 0);
    }
    // Uncoupled first, as the test structure takes them apart.
    ~PatternCouplingTest() override {
        // `tx` is a member of this class and is destroyed before the base fixture tears down the
        // receiver, so the receiver must give up its pointer to it here.
        host.ClearCoupledApplication();
        tx.ClearCoupledApplication();
        tx.DestroyControllers();
        tx.DestroyComObjects();
        tx.DestroyDbObjects();
    }
    CComPtr<IPatternConfigurationTx> Sent() { return Lookup<IPatternConfigurationTx>("Configuration", kTxPath); }

    // A path of its own keeps the transmitter's "Configuration" key apart from the receiver's.
    static inline const std::string kTxPath = "/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Tx']/Pattern/";
    TestAppPatternTxHost tx;
};

TEST_F(PatternCouplingTest, TheTwinsCopyPatternInversionAndIndexButNotLiveReception) {
    ASSERT_EQ(Configuration()->put_ReceiveLiveStatus(VARIANT_TRUE), S_OK);
    ASSERT_EQ(Configuration()->put_ReceiveLiveStatus(VARIANT_FALSE), S_OK);
    // The pattern is written before the index, which the transmitter accepts only with the user
    // pattern.
    ASSERT_EQ(Sent()->put_Pattern(PatternUser), S_OK);
    ASSERT_EQ(Sent()->put_CurrentUserPatternIndex(7), S_OK);
    ASSERT_EQ(Sent()->put_InvertedPatternStatus(VARIANT_TRUE), S_OK);
    const DbPatternConfigurationRx& received = host.GetConfiguration();
    EXPECT_EQ(received.Pattern().GetValue(), PatternUser);
    EXPECT_EQ(received.CurrentUserPatternIndex().GetValue(), 7);
    EXPECT_TRUE(received.Get(DbPatternConfigurationCoupled::kInverted).GetValue());
    ASSERT_EQ(Configuration()->put_ReceiveLiveStatus(VARIANT_TRUE), S_OK);
    EXPECT_FALSE(tx.GetConfiguration().FindMember(DbDataIdentifier("ReceiveLiveStatus"))) << "the receiver's own";
    // Live reception has to end first, as the receiver's pattern is NA while it lasts.
    ASSERT_EQ(Configuration()->put_ReceiveLiveStatus(VARIANT_FALSE), S_OK);
    ASSERT_EQ(Configuration()->put_Pattern(Pattern2e15), S_OK);
    EXPECT_EQ(tx.GetConfiguration().Pattern().GetValue(), Pattern2e15) << "either way";

    // The flag is cleared on both sides while the twins still know each other, so the flag alone
    // must stop the copying: the transmitter goes to Pattern2e9 and the receiver stays at
    // Pattern2e15.
    tx.GetAppParam()->SetCoupled(false);
    host.GetAppParam()->SetCoupled(false);
    ASSERT_EQ(Sent()->put_Pattern(Pattern2e9), S_OK);
    EXPECT_EQ(received.Pattern().GetValue(), Pattern2e15) << "uncoupled";
}

}  // namespace
