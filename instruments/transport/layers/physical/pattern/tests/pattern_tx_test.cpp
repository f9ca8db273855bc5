/*
 * Checks which patterns, errors and alarms a pattern transmitter offers and how it refuses the
 * rest, as its parent's Mapping, the running test and a GFP channel above it change. Most tests
 * join and mount the host, place a parent where one is needed, then write through the COM
 * interfaces and compare the answer, the stored value and the member's state. The GFP fixture puts
 * a channel transmitter two levels up and changes its record directly to act as the client
 * management frames being switched.
 */
#include <gtest/gtest.h>

#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_signal_tx_host.h"
#include "instruments/transport/layers/physical/pattern/test_app_pattern_tx_host.h"
#include "instruments/transport/layers/physical/pattern/tests/pattern_fixture.h"
#include "platform/win/debug_output.h"

namespace {

using namespace state_codes;
using db_testing::kInvalidArgument;
using db_testing::kOutOfRange;
using db_testing::kReadOnly;

class PatternTxTest : public PatternTest<TestAppPatternTxHost> {
protected:
    CComPtr<IPatternConfigurationTx> Configuration() { return Lookup<IPatternConfigurationTx>("Configuration"); }
    CComPtr<IPatternInjection> Injection() { return Lookup<IPatternInjection>("Injection"); }
    V AlarmTypes() {
        CComPtr<IAlarmTypeList> list;
        EXPECT_EQ(Injection()->GetAvailableAlarmTypes(&list.p), S_OK);
        return Values(list.p);
    }
    V ErrorTypes(EErrorGenerationMode mode) {
        CComPtr<IErrorTypeList> list;
        EXPECT_EQ(Injection()->GetAvailableErrorTypes(mode, &list.p), S_OK);
        return Values(list.p);
    }
    LONG Index() {
        LONG index = 0;
        EXPECT_EQ(Configuration()->get_CurrentUserPatternIndex(&index), S_OK);
        return index;
    }
};

// The rows run on one host, so each starts from the pattern and the set that the row before it
// left.
TEST_F(PatternTxTest, TheParentsMappingGivesTheOfferedPatterns) {
    EXPECT_TRUE(host.GetConfiguration().Pattern().GetValidValues().empty()) << "filled by the controller";
    EXPECT_EQ(host.GetConfiguration().Pattern().GetValue(), 6);
    EXPECT_EQ(host.GetConfiguration().CurrentUserPatternIndex().GetMaximum(), 0);
    JoinAndMount();
    EXPECT_EQ(Patterns(*Configuration()), PatternsFrom(0, 16)) << "no parent";
    // Starting from 6, the first Mapping 48 keeps both the set and the value. Mapping 45 offers
    // only 7 and moves the value there, and the later sets all contain 7, so it stays. The last 48
    // follows 5 and still shows the set of 5: this Mapping leaves the offered patterns as they
    // were, so the rows cannot be reordered freely.
    const V offered = PatternsFrom(2, 16, {8, 15});
    const struct {
        std::uint8_t mapping;
        V patterns;
        LONG pattern;
    } cases[] = {
        {48, PatternsFrom(0, 16), 6},    {45, {7}, 7},           {39, PatternsFrom(2, 16), 7},
        {40, PatternsFrom(2, 16, {8}), 7}, {43, PatternsFrom(2, 16, {8}), 7}, {5, offered, 7},
        {48, offered, 7},
    };
    for (const auto& c : cases) {
        PdhChild& parent = Parent(c.mapping);
        // Taken before the placement, so that the count below covers only what this parent causes
        // to be sent.
        application.platform.Take();
        Place(parent);
        EXPECT_EQ(Patterns(*Configuration()), c.patterns) << int(c.mapping);
        EXPECT_EQ(Pattern(*Configuration()), c.pattern) << int(c.mapping);
        if (c.mapping == 45) {
            EXPECT_EQ(Sent("Configuration"), 1) << "the module learns 2^31-1";
        }
        host.ClearParentApplication();
    }
}

// Shows the order of the checks: the offered set, then the state. A value is cut to its low byte
// before it is looked up.
TEST_F(PatternTxTest, APatternIsCheckedAgainstTheSetThenTheStateAndTakenByItsLowByte) {
    JoinAndMount();
    PdhChild& parent = Parent(5);
    Place(parent);
    EXPECT_EQ(Configuration()->put_Pattern(Pattern2e6), kInvalidArgument);
    EXPECT_EQ(Error(), "Invalid value");
    EXPECT_EQ(Pattern(*Configuration()), 6) << "unchanged";
    // PatternUser + 256 has the same low byte as PatternUser, so it is accepted and stored as that
    // pattern.
    ASSERT_EQ(Configuration()->put_Pattern(static_cast<EPattern>(PatternUser + 256)), S_OK);
    EXPECT_EQ(Pattern(*Configuration()), PatternUser);
    // Only VARIANT_TRUE, which is -1, counts as true; a plain 1 is accepted but stored as false.
    for (const auto& [written, stored] : {std::pair{VARIANT_BOOL(1), false}, {VARIANT_TRUE, true}}) {
        ASSERT_EQ(Configuration()->put_InvertedPatternStatus(written), S_OK);
        EXPECT_EQ(host.GetConfiguration().Get(DbPatternConfigurationCoupled::kInverted).GetValue(), stored) << written;
    }
    SetRunning(true);
    // This pattern is in the set and is refused for the state. The next one fails both checks and
    // gets the set's answer, which shows which check comes first.
    EXPECT_EQ(Configuration()->put_Pattern(Pattern2e9), kReadOnly);
    EXPECT_EQ(Error(), "Cannot edit this attribute");
    EXPECT_EQ(Configuration()->put_Pattern(Pattern2e7), kInvalidArgument) << "the set first";
}

TEST_F(PatternTxTest, TheUserPatternIndexIsEditableOnlyWithTheUserPattern) {
    JoinAndMount();
    CComQIPtr<IBaseObject> object(Configuration().p);
    ASSERT_EQ(Configuration()->put_Pattern(PatternUser), S_OK);
    // The range is 1 to 10 with both ends included. The two refused values leave the last accepted
    // one, 10, in place.
    for (LONG index : {1, 10}) EXPECT_EQ(Configuration()->put_CurrentUserPatternIndex(index), S_OK) << index;
    for (LONG index : {0, 11}) EXPECT_EQ(Configuration()->put_CurrentUserPatternIndex(index), kOutOfRange) << index;
    EXPECT_EQ(Index(), 10);
    EXPECT_EQ(Bound(*object, "CurrentUserPatternIndex", false), (std::pair<VARTYPE, LONG>{VT_I4, 1}));
    EXPECT_EQ(Bound(*object, "CurrentUserPatternIndex", true), (std::pair<VARTYPE, LONG>{VT_I4, 10}));
    SetRunning(true);
    EXPECT_EQ(State(host.GetConfiguration(), "CurrentUserPatternIndex"), RO) << "read-only while the test runs";
    SetRunning(false);
    ASSERT_EQ(Configuration()->put_Pattern(Pattern2e23), S_OK);
    EXPECT_EQ(State(host.GetConfiguration(), "CurrentUserPatternIndex"), NA);
    EXPECT_EQ(Configuration()->put_CurrentUserPatternIndex(3), kReadOnly);
    // With another pattern chosen, NA wins over the read-only state of a running test, while the
    // pattern itself does become read-only. The bounds stay the same in either case.
    SetRunning(true);
    EXPECT_EQ(State(host.GetConfiguration(), "CurrentUserPatternIndex"), NA);
    EXPECT_EQ(State(host.GetConfiguration(), "Pattern"), RO);
    EXPECT_EQ(Bound(*object, "CurrentUserPatternIndex", true), (std::pair<VARTYPE, LONG>{VT_I4, 10}));
}

TEST_F(PatternTxTest, TheInjectionOffersTheBitErrorAndLssAndKnowsTwoModes) {
    JoinAndMount();
    EXPECT_EQ(AlarmTypes(), (V{0}));
    EXPECT_EQ(ErrorTypes(ErrorGenerationModeManual), (V{0}));
    EXPECT_EQ(ErrorTypes(ErrorGenerationModeAutomated), (V{0}));
    EPatternErrorType type{};
    EXPECT_EQ(Injection()->GetErrorType(ErrorGenerationModeAutomated, &type), S_OK);
    EXPECT_EQ(type, PatternErrorTypeBitError);
    // The two known modes are manual and automated; any other number gets an error text of its
    // own.
    EXPECT_EQ(Injection()->GetErrorType(static_cast<EErrorGenerationMode>(2), &type), kInvalidArgument);
    EXPECT_EQ(Error(), "Unknown error injection mode");
    EXPECT_EQ(Injection()->put_AlarmType(static_cast<EPatternAlarmType>(1)), kInvalidArgument);
    // Without a GFP parent 50 errors are accepted, whereas a GFP client is held to one.
    EXPECT_EQ(Injection()->put_AmountOfManualErrors(50), S_OK);
}

// The channel transmitter two levels up, its client management frames
// switched as its client would see them.
class PatternGfpClientTest : public PatternTxTest {
protected:
    // The channel gets its records but no controllers, so nothing but the test changes its
    // injection. The host will reach it through the adapter, whose Mapping is 45.
    PatternGfpClientTest() {
        channel.SetMainApp(&application);
        channel.CreateDbObjects();
        channel.GetInjection().RegisterOwner(&owner);
        adapter.SetParentApplication(&channel);
    }
    // The host is torn down here because `channel` and `adapter` are destroyed before the base
    // destructor runs, which would be too late for a host that still follows them.
    ~PatternGfpClientTest() override {
        TearDownHost();
        channel.DestroyDbObjects();
    }
    // Setting the value and then notifying is what makes observers of the channel's injection look
    // at it again.
    void SetFrames(bool on) {
        channel.GetInjection().Get(DbGfpSignalInjection::kCmfStatus).Set(on);
        channel.GetInjection().Notify(nullptr, 0x02);
    }

    TestAppGfpSignalTxHost channel;
    PdhChild adapter{application, owner, 45};
};

TEST_F(PatternGfpClientTest, AGfpClientOffersAtMostOneManualBitErrorAndNoneWhileFramesAreSent) {
    JoinAndMount();
    // Set above the client's maximum beforehand, so that the placement has to lower it from 20 to
    // 1 and send the record once.
    ASSERT_EQ(Injection()->put_AmountOfManualErrors(20), S_OK);
    application.platform.Take();
    Place(adapter);
    EXPECT_EQ(Sent("Injection"), 1) << "the lowered amount reaches the module";
    EXPECT_TRUE(host.GetInjectionControl().IsGfpClient());
    EXPECT_EQ(AlarmTypes(), V{});
    EXPECT_EQ(ErrorTypes(ErrorGenerationModeAutomated), V{});
    EXPECT_EQ(ErrorTypes(ErrorGenerationModeManual), (V{0}));
    EXPECT_EQ(host.GetInjection().AmountOfManualErrors().GetValue(), 1) << "lowered to the new maximum";
    EXPECT_EQ(Injection()->put_AmountOfManualErrors(2), kInvalidArgument);
    EXPECT_EQ(State(host.GetInjection(), "AlarmGenerationStatus"), NA);
    // The frames take away the manual bit error, the only one a client still has. Once they stop,
    // both the offer and the editable state must return.
    SetFrames(true);
    EXPECT_EQ(ErrorTypes(ErrorGenerationModeManual), V{});
    EXPECT_EQ(ErrorTypes(ErrorGenerationModeAutomated), V{});
    EXPECT_EQ(State(host.GetInjection(), "SendManualError"), NA);
    SetFrames(false);
    EXPECT_EQ(ErrorTypes(ErrorGenerationModeManual), (V{0})) << "the bit error again";
    EXPECT_EQ(State(host.GetInjection(), "SendManualError"), ED);
}

TEST_F(PatternGfpClientTest, AGfpMappingWithoutTheChannelAboveIsNoClientAndLeavingLetsGo) {
    JoinAndMount();
    // This parent has the GFP Mapping but no layer above it. The two controllers then differ: the
    // configuration goes by the Mapping and offers only pattern 7, while the injection also needs
    // the channel and keeps its alarm.
    PdhChild& orphan = Parent(45);
    Place(orphan);
    EXPECT_FALSE(host.GetInjectionControl().IsGfpClient());
    EXPECT_EQ(AlarmTypes(), (V{0}));
    EXPECT_EQ(Configuration().p ? Patterns(*Configuration()) : V{}, (V{7})) << "still a GFP client's pattern";
    bool traced = false;
    for (const std::string& line : quor::win::trace_lines()) traced |= line.find("no GFP channel transmitter") != std::string::npos;
    EXPECT_TRUE(traced);
    host.ClearParentApplication();
    // The same host must become a client once a parent with a channel above it is placed, so the
    // failed search leaves no lasting mark.
    Place(adapter);
    ASSERT_TRUE(host.GetInjectionControl().IsGfpClient());
    host.LeaveTestStructure();
    EXPECT_FALSE(host.GetInjectionControl().IsGfpClient());
    SetFrames(true);  // tells nobody
}

TEST_F(PatternTxTest, ClearingTheParentLetsGoOfTheTestAndUnmountRemovesEveryPathsKeys) {
    JoinAndMount();
    PdhChild& parent = Parent(5);
    Place(parent);
    // The parent is cleared while the host is still joined. The running test would otherwise make
    // the pattern read-only, so the accepted write shows that the configuration no longer follows
    // it.
    host.ClearParentApplication();
    SetRunning(true);
    EXPECT_EQ(Configuration()->put_Pattern(Pattern2e9), S_OK) << "no test to follow: its states stay";
    SetRunning(false);
    const std::string second = kPath + "Again/";
    // Pattern2e9 was stored just above, so the 6 read after this mount comes from the reset. The
    // first path stays entered, and one Unmount must remove the keys of both.
    host.Mount(second, 0);
    EXPECT_EQ(Pattern(*Configuration()), 6) << "every mount resets";
    EXPECT_TRUE(Lookup<IPatternInjection>("Injection", second));
    host.Unmount();
    for (const std::string& path : {kPath, second})
        for (const char* key : {"Configuration", "Injection"}) EXPECT_FALSE(Lookup<IDispatch>(key, path)) << path << key;
    EXPECT_EQ(host.GetDescription(), "INVALID");
}

}  // namespace
