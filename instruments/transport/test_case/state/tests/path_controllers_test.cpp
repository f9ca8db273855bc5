/*
 * Checks five path controllers, two transmitting and three receiving, against the database objects
 * whose states, valid sets and limits they keep. A test changes an input, such as the shared
 * `parameters`, a payload's mapping, a trace source or a monitoring switch, and then reads what
 * the controller made of it. Setting a line rate does not evaluate by itself, so tests follow it
 * with a parameter change, an attach or a reset. The later tests count refreshes and sent messages
 * to pin down when a reset may leave its controller out. Trace and payload sources that live in a
 * test body are detached before that body ends, because the controllers would otherwise outlast
 * what they observe.
 */
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <utility>

#include "instruments/transport/database/db_base_path_injection.h"
#include "instruments/transport/database/db_base_path_injection_rx.h"
#include "instruments/transport/database/db_base_path_oh_injection.h"
#include "instruments/transport/database/db_base_path_oh_statistic_rx.h"
#include "instruments/transport/database/db_base_path_statistic_rx.h"
#include "instruments/transport/test_case/state/sctrl_base_path_injection.h"
#include "instruments/transport/test_case/state/sctrl_base_path_injection_rx.h"
#include "instruments/transport/test_case/state/sctrl_base_path_oh_injection.h"
#include "instruments/transport/test_case/state/sctrl_base_path_oh_statistic_rx.h"
#include "instruments/transport/test_case/state/sctrl_base_path_statistic_rx.h"
#include "instruments/transport/test_case/state/tests/controller_fixture.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/database/db_sdt_triggers.h"
#include "instruments/transport/test_case/state/tests/state_codes.h"

namespace {

using namespace state_codes;

// "HopTx"§"Injection", as the peer sees its key.
const std::string kPathKey = "48 6F 70 54 78 A7 49 6E 6A 65 63 74 69 6F 6E 00";

// The injection object of a VCG member, as far as a path reads it.
class VcgMember : public DbObject {
public:
    // The indicator has to be added as a member here; the field declaration alone does not make it
    // part of the object.
    VcgMember() : DbObject(DbObjectIdentifier("VcgMember", "Injection"), true) { AddMember(sequence); }
    void SetDefaults() override {}
    // The start value 5 is what shows up as "SQ5" in the generated traces below.
    DbData<std::uint32_t> sequence{DbDataIdentifier("AppliedSequenceIndicator"), 5};
};

// Sets up both transmit controllers on one path, evaluated and attached, so that a test only has
// to change an input and look at the result.
class TransmitPathTest : public ControllerTest {
protected:
    TransmitPathTest() {
        // The line rate comes before any reset or attach, so the first evaluation already has a
        // rate to derive the error rate limit from.
        controller.SetLayerIndex(4);
        oh_controller.AttachApplication(&handler);
        oh_controller.ResetAndUpdate();
        controller.ResetAndUpdate();
        controller.AttachApplication(&handler);
    }
    ~TransmitPathTest() override {
        // Both controllers let go of the application while all the fixture's members still exist;
        // members are destroyed only after this body has run.
        controller.DetachApplication();
        oh_controller.DetachApplication();
    }
    bool AlarmValid(std::uint8_t type) { return path.AlarmType().GetValidValues().contains(type); }
    double Maximum() { return path.AutomatedErrorRate().GetMaximum(); }

    // The order of the members matters. C++ destroys them in reverse, so the controllers go first,
    // then each `Owned` registration, and then the object it registered. Moving a controller above
    // the objects it is built from would leave it with references to members not yet constructed.
    DbBasePathInjection path{DbObjectIdentifier("HopTx", "Injection"), true};
    Owned owned_path{*this, path};
    DbBasePathOhInjection overhead{DbObjectIdentifier("HopTx", "OhInjection")};
    Owned owned_overhead{*this, overhead};
    DbAppParamBase payload{DbObjectIdentifier("E1Tx", "AppParam")};
    Owned owned_payload{*this, payload};
    SCtrlBasePathInjection controller{path, parameters};
    // The overhead controller takes the path as well because the trace status there decides
    // whether J1 can be edited.
    SCtrlBasePathOhInjection oh_controller{overhead, path, parameters};
};

// Everything is evaluated but the cap, which keeps the maximum: no NaN.
TEST_F(ControllerTest, WithoutALineRateTheMaximumStays) {
    DbBasePathInjection path(DbObjectIdentifier("HopTx", "Injection"), true);
    Owned owned(*this, path);
    SCtrlBasePathInjection controller(path, parameters);
    controller.SetLayerIndex(9);
    EXPECT_EQ(controller.GetLayerIndex(), SCtrlBasePathInjection::kNoLineRate);
    // Attaching evaluates at once, which is why the path is already editable on the next check
    // although no reset was made.
    controller.AttachApplication(&handler);
    EXPECT_EQ(path.GetState(), ED);
    EXPECT_EQ(path.AutomatedErrorRate().GetMaximum(), DbBaseInjection::kMaximumErrorRate);
    // Setting the rate changes nothing yet; the mapping change after it causes the evaluation that
    // brings the limit down to 1.3e-3.
    controller.SetLayerIndex(5);
    parameters.SetMapping(14);
    EXPECT_DOUBLE_EQ(path.AutomatedErrorRate().GetMaximum(), 1.3e-3);
}

TEST_F(TransmitPathTest, TheRateLimitFollowsTheMapping) {
    // The standard matters for mapping 14: it allows 1.3e-3 under standard 0 but 1.2e-3 under
    // standard 4. Mapping 99 stands for a value without a limit of its own and ends up at the same
    // 1.3e-3 as mapping 14 under standard 0.
    const struct {
        std::uint8_t mapping;
        std::uint8_t standard;
        double maximum;
    } cases[] = {{12, 0, 4.2e-4}, {28, 0, 4.2e-4}, {14, 0, 1.3e-3}, {14, 4, 1.2e-3}, {6, 0, 2.1e-4},
                 {8, 0, 1.0e-4},  {11, 0, 6.6e-6}, {16, 0, 1.2e-3}, {99, 0, 1.3e-3}};
    for (const auto& c : cases) {
        // The expected limit is the same for all seven rates, so once a line rate is known the
        // mapping and standard decide alone.
        for (std::int32_t rate = 0; rate <= 6; ++rate) {
            controller.SetLayerIndex(rate);
            parameters.SetStandard(c.standard);
            parameters.SetMapping(c.mapping);
            // Within this loop mapping and standard repeat, and the rate does not evaluate by
            // itself. A name that differs on each round supplies a real parameter change, so the
            // limit checked next belongs to the current rate.
            parameters.SetLayerName("rate " + std::to_string(rate));
            EXPECT_DOUBLE_EQ(Maximum(), c.maximum) << int(c.mapping) << " on rate " << rate;
        }
    }
}

// Two mappings decide together: the path's own and that of the attached payload. With own 12,
// payload 17 allows LOM and locks H4, while payload 20 withdraws LOM and frees H4. The two results
// are not simply opposites, since own 13 withdraws LOM and still keeps H4 locked.
TEST_F(TransmitPathTest, LomByOwnAndPayloadMapping) {
    parameters.SetMapping(12);
    // Each controller observes the payload on its own, so both must be attached and later
    // detached; the alarm set comes from one and the H4 state from the other.
    controller.AttachPayloadSource(&payload);
    oh_controller.AttachPayloadSource(&payload);
    payload.SetMapping(17);
    EXPECT_TRUE(AlarmValid(PathAlarmTypeLom));
    EXPECT_EQ(overhead.OhByte(PathOhByteH4).GetState(), NA) << "driven by the payload";
    payload.SetMapping(20);
    EXPECT_FALSE(AlarmValid(PathAlarmTypeLom));
    EXPECT_EQ(overhead.OhByte(PathOhByteH4).GetState(), ED);
    // Payload 17 allowed LOM before, so the refusal that follows can only come from the own
    // mapping 13.
    payload.SetMapping(17);
    parameters.SetMapping(13);
    EXPECT_FALSE(AlarmValid(PathAlarmTypeLom)) << "own 13 withdraws it over the payload";
    EXPECT_EQ(overhead.OhByte(PathOhByteH4).GetState(), NA);
    parameters.SetMapping(16);
    EXPECT_FALSE(AlarmValid(PathAlarmTypeLom));
    EXPECT_EQ(overhead.OhByte(PathOhByteH4).GetState(), ED);
    controller.SetDefaultTraces();
    EXPECT_EQ(path.Trace(TraceFormat64Byte)->GetValue().GetText(), DbBasePathInjection::kDefaultLowOrderTrace64);
    controller.DetachPayloadSource();
    oh_controller.DetachPayloadSource();
    // Nobody may be left observing the payload under this mask, which proves that both detaches
    // took effect.
    EXPECT_EQ(payload.GetObserverCount(1), 0);
}

// The signal labels grow with the standard: 20 at the start, 22 under standard 3 and 48 under
// standard 4. The resets after each change make the controllers rebuild the sets before they are
// read.
TEST_F(TransmitPathTest, ValidSetsByStandard) {
    EXPECT_EQ(path.AlarmType().GetValidValues(), (std::set<unsigned char>{0, 1, 2, 3, 4, 5, 6, 10}));
    EXPECT_EQ(overhead.PathSignalLabel().GetValidValues().size(), 20u);
    parameters.SetStandard(3);
    oh_controller.ResetAndUpdate();
    EXPECT_EQ(overhead.PathSignalLabel().GetValidValues().size(), 22u);
    parameters.SetStandard(4);
    oh_controller.ResetAndUpdate();
    controller.ResetAndUpdate();
    EXPECT_EQ(overhead.PathSignalLabel().GetValidValues().size(), 48u);
    EXPECT_TRUE(AlarmValid(PathAlarmTypePdi));
    EXPECT_EQ(path.TraceFormat().GetValidValues(), (std::set<unsigned char>{0, 1}));
}

// The evaluation runs inside the notification, so its exception comes out of `SetMapping` to
// whoever changed the parameter. The limit and the alarm set are recorded first to show that a
// failed evaluation leaves both as they were.
TEST_F(TransmitPathTest, AnUnexpectedErrorTypeReachesTheNotifier) {
    const double maximum = Maximum();
    const bool lom = AlarmValid(PathAlarmTypeLom);
    // The valid set is widened to include 2 before 2 is set, so the value is a valid one for the
    // member and it is the controller that rejects it.
    path.AutomatedErrorType().SetValidValues({0, 1, 2});
    path.AutomatedErrorType().Set(2);
    try {
        parameters.SetMapping(14);
        FAIL() << "accepted";
    } catch (const ExceptionInvalidArgumentError& e) {
        EXPECT_STREQ(e.what(), "Unexpected error type");
        EXPECT_STREQ(e.GetFile(), ".\\Src\\SCtrlBasePathInjection");
        EXPECT_EQ(e.GetLine(), 307);
    }
    EXPECT_EQ(Maximum(), maximum);
    EXPECT_EQ(AlarmValid(PathAlarmTypeLom), lom);
    // Puts an ordinary type back before the fixture is torn down. Should teardown evaluate again,
    // the same exception would leave a destructor and end the program.
    path.AutomatedErrorType().Set(0);
}

// J1 and the trace members exclude each other: without a trace J1 is editable and the trace
// members are not, and switching the trace on swaps them. B3 stays out of reach in both cases, and
// also once an injection has been started.
TEST_F(TransmitPathTest, TraceMembersFollowTraceStatusAndB3IsNeverEditable) {
    EXPECT_EQ(path.GetState(), ED);
    EXPECT_EQ(path.Trace(TraceFormat16Byte)->GetState(), NA);
    EXPECT_EQ(path.TraceFormat().GetState(), NA);
    EXPECT_EQ(overhead.OhByte(PathOhByteB3).GetState(), NA);
    EXPECT_EQ(overhead.OhByte(PathOhByteJ1).GetState(), ED);
    path.SetTraceStatus(true);
    EXPECT_EQ(path.Trace(TraceFormat64Byte)->GetState(), ED);
    EXPECT_EQ(overhead.OhByte(PathOhByteJ1).GetState(), NA) << "the trace is in J1";
    TestInjection().Start();
    // Changing a parameter after the start makes the controller evaluate again, so the states
    // below reflect the running injection.
    parameters.SetReserved(false);
    EXPECT_EQ(overhead.GetState(), NA);
    EXPECT_EQ(overhead.OhByte(PathOhByteB3).GetState(), NA);
}

TEST_F(TransmitPathTest, AVcgMemberSendsItsTraceOnceAndNeverOverAUserTrace) {
    VcgMember member, second;
    // Drops what the fixture's setup has sent, so that the count below covers the attach alone.
    application.platform.Take();
    // The index counts from zero while the trace counts from one, so index 2 gives "VCG3"; the
    // sequence 5 gives "SQ5". Both trace formats receive the text, yet only one message goes out.
    controller.AttachTraceSource(&member, 2);
    EXPECT_EQ(path.Trace(TraceFormat16Byte)->GetValue().GetText(), "QUOR-VCG3-SQ5");
    EXPECT_EQ(path.Trace(TraceFormat64Byte)->GetValue().GetText(), "QUOR-VCG3-SQ5");
    EXPECT_EQ(SentTo(application.platform, kPathKey), 1);
    parameters.SetLayerName("again");
    // No `Take` stands between the two counts, so `SentTo` itself uses up what it counted. The
    // renamed layer evaluates again, finds the trace unchanged and sends nothing.
    EXPECT_EQ(SentTo(application.platform, kPathKey), 0);
    controller.AttachTraceSource(&second, 7);
    EXPECT_EQ(second.GetObserverCount(2), 0) << "a second source is ignored";

    // With the trace switched on and its members editable, "user" becomes a trace the controller
    // has to respect.
    path.TraceStatus().Set(true);
    path.SetMembersState(ED);
    path.SetTrace(TraceFormat16Byte, "user");
    // Sequence 6 would give "QUOR-VCG3-SQ6" if the trace were generated again; the rename gives
    // the controller the chance to do so, and "user" must survive it.
    member.sequence.Set(6);
    parameters.SetLayerName("once more");
    EXPECT_EQ(path.Trace(TraceFormat16Byte)->GetValue().GetText(), "user");
    // `member` is local and is destroyed before the fixture's controller, so the controller has to
    // stop observing it here.
    controller.DetachTraceSource();
    EXPECT_EQ(member.GetObserverCount(2), 0);
}

// A path's reset that changes nothing leaves its controller out, until a
// line rate comes that it has not evaluated, or a value is off its default.
TEST_F(ControllerTest, APathResetThatChangesNothingLeavesItsControllerOut) {
    DbBasePathInjection path(DbObjectIdentifier("HopTx", "Injection"), true);
    Owned owned(*this, path);
    SCtrlBasePathInjection controller(path, parameters);
    parameters.SetMapping(14);
    controller.SetLayerIndex(SCtrlBasePathInjection::kNoLineRate);
    controller.AttachApplication(&handler);
    // Counters are cleared right before the reset, so the result covers that reset alone and not
    // the refreshes caused by the change made before it.
    const auto reset_told = [&] {
        application.platform.Take();
        controller.GetStats().Reset();
        controller.ResetAndUpdate();
        EXPECT_GE(SentTo(application.platform, kPathKey), 1) << "every reset is sent";
        return controller.GetStats().GetRefreshCount();
    };
    EXPECT_EQ(reset_told(), 1) << "the first reset fills the valid sets";
    EXPECT_EQ(reset_told(), 0);
    // Still the full maximum, since no evaluation so far has had a line rate to work with.
    EXPECT_EQ(path.AutomatedErrorRate().GetMaximum(), DbBaseInjection::kMaximumErrorRate);

    controller.SetLayerIndex(5);
    // Everything is at its defaults here, so only the rate not yet evaluated can bring the
    // controller back in. Without that, the limit would stay at the maximum instead of falling to
    // 1.3e-3.
    EXPECT_NE(reset_told(), 0) << "a line rate set without an update";
    EXPECT_DOUBLE_EQ(path.AutomatedErrorRate().GetMaximum(), 1.3e-3);
    EXPECT_EQ(reset_told(), 0);
    path.SetTraceStatus(true);
    EXPECT_EQ(reset_told(), 1) << "a value off its default";
    // The reset switched the trace off again, and the trace members are locked only because the
    // controller was told of it.
    EXPECT_EQ(path.Trace(TraceFormat16Byte)->GetState(), NA);
    controller.DetachApplication();
}

// Sets up the receive side with standard 3 and mapping 12. The settings are reset before their
// controller is attached, so tests start from defaults, and both statistics are marked valid.
class ReceivePathTest : public ControllerTest {
protected:
    ReceivePathTest() {
        statistic.RegisterOwner(&owner);
        parameters.SetStandard(3);
        parameters.SetMapping(12);
        settings_controller.ResetAndUpdate();
        settings_controller.AttachApplication(&handler);
        controller.AttachApplication(&handler);
        oh_controller.AttachApplication(&handler);
        // Validity shows in the states: valid statistics read RO, whereas after a reset they read
        // PE. The tests that expect RO rely on these two calls.
        statistic.Validate(true);
        bytes.Validate(true);
    }
    ~ReceivePathTest() override {
        controller.DetachApplication();
        statistic.UnregisterOwner(&owner);
    }
    // Copies the valid set in its own sorted order, so a test can compare the whole list at once.
    std::vector<unsigned int> Triggers() {
        const auto& valid = triggers.TriggerList().GetValidValues();
        return {valid.begin(), valid.end()};
    }
    std::uint32_t Alarm(EPathAlarmType type) { return statistic.Alarm(type).GetState(); }

    DbBasePathInjectionRx settings{DbObjectIdentifier("HopRx", "InjectionRx")};
    Owned owned_settings{*this, settings};
    DbBasePathStatisticRx statistic{DbObjectIdentifier("HopRx", "Statistic")};
    Registered registered_statistic{*this, statistic};
    DbBasePathOhStatisticRx bytes{DbObjectIdentifier("HopRx", "OhStatistic")};
    Owned owned_bytes{*this, bytes};
    DbSdtTriggers triggers{DbObjectIdentifier("HopRx", "SdtTriggers")};
    Registered registered_triggers{*this, triggers};
    DbAppParamBase payload{DbObjectIdentifier("E1Rx", "AppParam")};
    Owned owned_payload{*this, payload};
    SCtrlBasePathInjectionRx settings_controller{settings, parameters};
    // This controller reads the settings and parameters and writes to two objects, the statistics
    // and the trigger list. A monitoring switch in the settings can therefore change both.
    SCtrlBasePathStatisticRx controller{statistic, settings, parameters, triggers, ESdtLayerHop};
    SCtrlBasePathOhStatisticRx oh_controller{bytes, parameters};
};

TEST_F(ReceivePathTest, TriggersFollowTheMonitors) {
    EXPECT_EQ(statistic.GetState(), RO);
    EXPECT_EQ(bytes.GetState(), RO);
    EXPECT_EQ(Triggers(), (std::vector<unsigned int>{0x51000, 0x51001, 0x51002, 0x51003, 0x51004, 0x51005, 0x51006,
                                                     0x52000, 0x52001}));
    EXPECT_EQ(Alarm(PathAlarmTypeTim), NA);
    EXPECT_EQ(settings.ExpectedTrace(TraceFormat16Byte)->GetState(), NA);
    EXPECT_EQ(settings.ExpectedTraceFormat().GetState(), NA);
    EXPECT_EQ(settings.PathSignalLabel().GetValidValues().size(), 19u);
    EXPECT_EQ(statistic.Trace().GetState(), NA) << "no valid trace received";
    application.platform.Take();

    // Switching on PLM monitoring also brings UNEQ in. The list grows from 9 to 11 triggers and is
    // sent once.
    settings.SetPlmMonitoringStatus(true);
    EXPECT_EQ(Triggers().size(), 11u);
    EXPECT_EQ(Alarm(PathAlarmTypeUneq), RO);
    const std::string triggers_key = "48 6F 70 52 78 A7 53 64 74 54 72 69 67 67 65 72 73 00";
    EXPECT_EQ(SentTo(application.platform, triggers_key), 1);
    // The alarm becomes readable and the expected trace editable, but the trigger list stays as it
    // was and is therefore not sent again.
    settings.SetTimMonitoringStatus(true);
    EXPECT_EQ(Alarm(PathAlarmTypeTim), RO);
    EXPECT_EQ(Triggers().size(), 11u) << "the path's TIM cannot trigger";
    EXPECT_EQ(SentTo(application.platform, triggers_key), 0);
    EXPECT_EQ(settings.ExpectedTrace(TraceFormat64Byte)->GetState(), ED);
}

// LOM depends on the mapping in these cases, while PDI depends on the standard too: mapping 12
// gives U under standard 3 and RO under standard 4. U and NA are distinct results, as mappings 15
// and 25 show under the same standard.
TEST_F(ReceivePathTest, LomAndPdiByMappingAndStandard) {
    const struct {
        std::uint8_t mapping;
        std::uint8_t standard;
        std::uint32_t lom;
        std::uint32_t pdi;
    } cases[] = {{12, 3, RO, U}, {12, 4, RO, RO}, {16, 4, NA, RO}, {13, 4, NA, U}, {15, 3, NA, U},
                 {25, 3, NA, NA}, {26, 4, NA, RO}};
    for (const auto& c : cases) {
        parameters.SetStandard(c.standard);
        parameters.SetMapping(c.mapping);
        EXPECT_EQ(Alarm(PathAlarmTypeLom), c.lom) << int(c.mapping) << "/" << int(c.standard);
        EXPECT_EQ(Alarm(PathAlarmTypePdi), c.pdi) << int(c.mapping) << "/" << int(c.standard);
    }
    parameters.SetMapping(12);
    // Own mapping 12 allows LOM even without a payload, as the table shows. Attaching one can take
    // it away: payload 18 keeps it, payload 20 withdraws it.
    controller.AttachPayloadSource(&payload);
    payload.SetMapping(18);
    EXPECT_EQ(Alarm(PathAlarmTypeLom), RO);
    payload.SetMapping(20);
    EXPECT_EQ(Alarm(PathAlarmTypeLom), NA);
    controller.DetachPayloadSource();
}

TEST_F(ReceivePathTest, AVcgMemberExpectsItsTrace) {
    VcgMember member;
    settings.SetTimMonitoringStatus(true);
    settings_controller.AttachTraceSource(&member, 2);
    EXPECT_EQ(settings.ExpectedTrace(TraceFormat16Byte)->GetValue().GetText(), "QUOR-VCG3-SQ5");
    EXPECT_EQ(settings.ExpectedTrace(TraceFormat64Byte)->GetValue().GetText(), "QUOR-VCG3-SQ5");
    // The trace follows the member's indicator, to its largest value.
    member.sequence.Set(4294967295u);
    // The rename makes the controller evaluate and so read the new indicator.
    parameters.SetLayerName("again");
    // The largest value must be printed as unsigned; taken as a signed 32-bit number it would read
    // -1. The text is then 22 characters long, and the 16-byte trace is still expected to return
    // it uncut.
    EXPECT_EQ(settings.ExpectedTrace(TraceFormat16Byte)->GetValue().GetText(), "QUOR-VCG3-SQ4294967295");
    settings_controller.DetachTraceSource();
}

TEST_F(ReceivePathTest, AResetKeepsBothTraceFormats) {
    // Narrows the set first; otherwise a reset that left the formats alone would pass as well.
    statistic.TraceFormat().SetValidValues({1});
    controller.ResetDbObjects();
    EXPECT_EQ(statistic.TraceFormat().GetValidValues(), (std::set<unsigned char>{0, 1}));
    EXPECT_FALSE(statistic.IsValid());
}

// The receiver's settings: their controller is left out of a reset that
// changes nothing, while the statistics that read them are told every time.
TEST_F(ReceivePathTest, ASettingsResetThatChangesNothingLeavesOnlyItsControllerOut) {
    const auto reset_told = [&] {
        settings_controller.GetStats().Reset();
        controller.GetStats().Reset();
        settings_controller.ResetAndUpdate();
        // Exactly one refresh of the statistics controller is expected per reset, whatever the
        // settings controller does, because it reads the settings too.
        EXPECT_EQ(controller.GetStats().GetRefreshCount(), 1);
        EXPECT_EQ(settings.ExpectedTrace(TraceFormat16Byte)->GetState(), NA);
        return settings_controller.GetStats().GetRefreshCount();
    };
    // The fixture has already reset the settings and nothing has moved since.
    EXPECT_EQ(reset_told(), 0);
    settings.SetTimMonitoringStatus(true);
    EXPECT_EQ(settings.ExpectedTrace(TraceFormat16Byte)->GetState(), ED);
    EXPECT_EQ(reset_told(), 1);
    // No setting is off its default here, but the standard changes which labels are valid. One
    // reset takes that in, and the next has nothing left to tell.
    parameters.SetStandard(4);
    EXPECT_EQ(reset_told(), 1) << "the labels of another standard";
    EXPECT_EQ(reset_told(), 0);
}

// Counts notifications without looking at the subject or the argument, so it shows how often
// something was told but not what.
struct Watcher : Observer {
    void Update(Subject*, Argument*) override { ++told; }
    int told = 0;
};

using Changes = std::span<const std::pair<const char*, std::function<void()>>>;

// After each change the next reset tells the controller once, and the reset
// after it, with nothing changed, not at all.
template <class ResetTold>
void ExpectEachChangeToldOnce(Changes changes, const ResetTold& reset_told) {
    for (const auto& [what, change] : changes) {
        change();
        EXPECT_EQ(reset_told(), 1) << what;
        // The second reset catches an incomplete first one: anything left off its default would
        // make the controller be told again.
        EXPECT_EQ(reset_told(), 0) << what << ", reset again";
    }
}

// A mount's reset of the module's copy: one already at its defaults is left
// alone and tells nobody, while its controller evaluated everything it
// watches; anything from the module, another watcher, or a payload let go
// without an evaluation makes it a full reset again.
TEST_F(ControllerTest, AReceivedPathCopyAtItsDefaultsIsNotResetAgain) {
    DbBasePathInjectionRx settings(DbObjectIdentifier("HopRx", "InjectionRx"));
    Owned owned_settings(*this, settings);
    DbBasePathStatisticRx statistic(DbObjectIdentifier("HopRx", "Statistic"));
    Registered registered(*this, statistic);
    DbSdtTriggers triggers(DbObjectIdentifier("HopRx", "SdtTriggers"));
    Registered registered_triggers(*this, triggers);
    DbAppParamBase payload(DbObjectIdentifier("E1Rx", "AppParam"));
    Owned owned_payload(*this, payload);
    parameters.SetStandard(3);
    parameters.SetMapping(12);
    SCtrlBasePathStatisticRx controller(statistic, settings, parameters, triggers, ESdtLayerHop);
    controller.AttachApplication(&handler);
    const auto reset_told = [&] {
        controller.GetStats().Reset();
        controller.ResetDbObjects();
        EXPECT_EQ(statistic.GetState(), PE);
        EXPECT_TRUE(statistic.Alarm(PathAlarmTypeAis).GetValue().IsReset());
        EXPECT_TRUE(statistic.Error(PathErrorTypeB3).GetValue().IsReset());
        return controller.GetStats().GetRefreshCount();
    };
    // Attaching has already evaluated everything, so even the first reset finds nothing to do.
    EXPECT_EQ(reset_told(), 0) << "already at its defaults";

    // The changes run in this order and each starts from the defaults that the previous pair of
    // resets restored. They write to the values directly, as data from the module would.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"an alarm", [&] { statistic.Alarm(PathAlarmTypeAis).GetModifiableValue().UpdateSecond(AlarmStatePresent, false); }},
        {"a count", [&] { statistic.Error(PathErrorTypeB3).SetValue(ErrorContainer(1)); }},
        {"a trace", [&] { statistic.Trace().SetValue(StringContainer("QUOR")); }},
    };
    ExpectEachChangeToldOnce(changes, reset_told);

    Watcher watcher;
    // With a second watcher registered the reset cannot be skipped, even at defaults. It then
    // tells everyone, so the controller is counted along with the watcher.
    statistic.Register(&watcher, 0x02);
    EXPECT_EQ(reset_told(), 1) << "another watcher hears every reset";
    EXPECT_EQ(watcher.told, 1);
    // Left registered, this watcher would force a full reset by itself, and the count of 1 after
    // the payload is detached would prove nothing.
    statistic.Unregister(&watcher);

    controller.AttachPayloadSource(&payload);
    payload.SetMapping(20);
    EXPECT_EQ(statistic.Alarm(PathAlarmTypeLom).GetState(), NA);
    controller.DetachPayloadSource();
    EXPECT_EQ(statistic.Alarm(PathAlarmTypeLom).GetState(), NA) << "until the next evaluation";
    EXPECT_EQ(reset_told(), 1);
    // Without a payload the own mapping 12 allows LOM again. It reads PE and not RO because the
    // reset statistics hold no valid result.
    EXPECT_EQ(statistic.Alarm(PathAlarmTypeLom).GetState(), PE);
    controller.DetachApplication();
}

// A mount's reset of the transmitted overhead is always sent and told to
// every other watcher; one that changes nothing leaves its controller out
// while that evaluated everything it watches. A byte moved, new valid
// labels, another watcher of its own notifications, or a payload let go
// without an evaluation make it tell the controller again.
TEST_F(TransmitPathTest, AnOverheadResetThatChangesNothingIsSentButLeavesItsControllerOut) {
    const std::string key = "48 6F 70 54 78 A7 4F 68 49 6E 6A 65 63 74 69 6F 6E 00";
    parameters.SetMapping(12);
    const auto reset_told = [&] {
        application.platform.Take();
        oh_controller.GetStats().Reset();
        oh_controller.ResetAndUpdate();
        // Exactly one message per reset is required even when the controller is left out, so
        // skipping the controller must never skip the sending.
        EXPECT_EQ(SentTo(application.platform, key), 1);
        EXPECT_TRUE(overhead.AtDefaults());
        // A reset that leaves the controller out must not undo its work: B3 has to stay locked
        // with nobody there to lock it again.
        EXPECT_EQ(overhead.OhByte(PathOhByteB3).GetState(), NA);
        EXPECT_EQ(overhead.OhByte(PathOhByteF2).GetState(), ED);
        return oh_controller.GetStats().GetRefreshCount();
    };
    EXPECT_EQ(reset_told(), 0) << "already at its defaults";

    // Resetting the bytes counts as a change although they are at their defaults by then, as the
    // previous `AtDefaults` check shows. Like the other entries it costs one more telling.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"a byte", [&] { overhead.SetOhByte(PathOhByteF2, 7); }},
        {"the bytes' reset", [&] { overhead.ResetOhBytes(); }},
        {"the label", [&] { overhead.SetPathSignalLabel(2); }},
        {"the labels of another standard", [&] { parameters.SetStandard(4); }},
    };
    ExpectEachChangeToldOnce(changes, reset_told);

    Watcher restoration, own;
    // The mask decides what a watcher costs. One registered with 0x04 hears the reset while the
    // controller stays out; one registered with 0x01 makes the reset tell the controller as well.
    overhead.Register(&restoration, 0x04);
    EXPECT_EQ(reset_told(), 0);
    EXPECT_EQ(restoration.told, 1) << "another watcher hears every reset";
    overhead.Register(&own, 0x01);
    EXPECT_EQ(reset_told(), 1) << "another watcher of its own notifications";
    EXPECT_EQ(own.told, 1);
    // Has to go before the payload step, where the single telling must come from the detached
    // payload and not from this watcher.
    overhead.Unregister(&own);
    overhead.Unregister(&restoration);

    oh_controller.AttachPayloadSource(&payload);
    payload.SetMapping(17);
    EXPECT_EQ(overhead.OhByte(PathOhByteH4).GetState(), NA);
    // Detaching does not evaluate, so H4 keeps the lock that payload 17 gave it. The next reset
    // must notice this although all values are at their defaults, and with own mapping 12 alone H4
    // becomes editable again.
    oh_controller.DetachPayloadSource();
    EXPECT_EQ(overhead.OhByte(PathOhByteH4).GetState(), NA) << "until the next evaluation";
    EXPECT_EQ(reset_told(), 1);
    EXPECT_EQ(overhead.OhByte(PathOhByteH4).GetState(), ED);
}

}  // namespace
