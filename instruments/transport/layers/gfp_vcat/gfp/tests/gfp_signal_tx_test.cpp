/*
 * Checks how a GFP channel transmitter's error injection, management frame settings and overhead
 * fields follow its own configuration and that of its global parent. In the first fixture the
 * tests change a record or call a COM method, then read the resulting values, member states and
 * the messages the platform collected. Taking those messages empties the collection, so a test
 * drains it before the step whose events it wants to count. The second fixture runs over the
 * module peer and withholds acknowledgements after set-up, to show that a put without an answer
 * fails and leaves the old value in place.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_global_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_signal_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/tests/gfp_fixture.h"
#include "outside/module_peer/module_peer.h"

namespace {

using namespace state_codes;
using db_testing::kInvalidArgument;
using db_testing::kOutOfRange;

// The channel transmitter below a GFP global transmitter, both joined and mounted.
class GfpSignalTxTest : public GfpChildTest<TestAppGfpSignalTxHost, TestAppGfpGlobalTxHost> {
protected:
    // Mounts in the constructor, so a test body starts with the channel in place and its mount
    // messages still waiting to be taken.
    GfpSignalTxTest() { JoinAndMount(); }
    // The member must belong to the parent's configuration, because that is the record updated
    // whichever member is passed.
    void SetGlobal(DbDataValidList<std::uint8_t>& member, std::uint8_t value) {
        member.Set(value);
        parent.GetConfiguration().Update();
    }
    void SetChannel(LayerHandle<DbData<bool>> member, bool value) {
        host.GetConfiguration().Get(member).Set(value);
        host.GetConfiguration().Update();
    }
    CComPtr<IGfpChannelInjection> Injection() { return Find<IGfpChannelInjection>("Injection"); }
    CComPtr<IGfpChannelOhInjection> Overhead(const char* frame) {
        return Find<IGfpChannelOhInjection>(std::string("OhInjection[@frame='") + frame + "']");
    }
    // Expects S_OK for a mode outside the enumeration too; such a mode shows up as an empty list,
    // not as an error.
    std::vector<LONG> ErrorTypes(EErrorGenerationMode mode) {
        CComPtr<IErrorTypeList> list;
        EXPECT_EQ(Injection()->GetAvailableErrorTypes(mode, &list.p), S_OK);
        return Values(list.p);
    }
    // Starts at -1, which no test expects of a field, so a getter that leaves its result unwritten
    // shows up in the comparison.
    LONG Field(const char* frame, HRESULT (IGfpChannelOhInjection::*get)(LONG*)) {
        LONG value = -1;
        EXPECT_EQ((Overhead(frame)->*get)(&value), S_OK);
        return value;
    }
    static std::string EventPrefix(const DbObject& record) { return "CA " + KeyHex(record) + " 00 "; }
    // The injection's events sent since the last call, by their code on the wire
    // (an event's message is its key, 00 and its code).
    std::vector<std::string> Events() {
        // A match needs the prefix plus exactly two hex digits, so a longer message with the same
        // beginning is dropped. Messages of other records are lost as well, since Take has already
        // removed them.
        const std::string injection = EventPrefix(host.GetInjection());
        std::vector<std::string> events;
        for (const std::string& message : application.platform.Take())
            if (message.rfind(injection, 0) == 0 && message.size() == injection.size() + 2)
                events.push_back(message.substr(injection.size(), 2));
        return events;
    }

};

// Type 4 depends on the PFI of the frames that carry the errors, types 2 and 3 on extension mode
// 1. Starting from {0, 1, 4}, the mode adds 2 and 3; switching to management frames, whose PFI is
// off, removes 4; turning that PFI on brings the list back to five.
TEST_F(GfpSignalTxTest, TheErrorTypesFollowThePfiOfTheCarryingFramesAndTheExtensionMode) {
    EXPECT_EQ(ErrorTypes(ErrorGenerationModeManual), (std::vector<LONG>{0, 1, 4}));
    SetGlobal(parent.GetConfiguration().ExtensionMode(), 1);
    EXPECT_EQ(ErrorTypes(ErrorGenerationModeAutomated), (std::vector<LONG>{0, 1, 2, 3, 4}));
    ASSERT_EQ(Injection()->put_ManagementFrameStatus(VARIANT_TRUE), S_OK);
    EXPECT_EQ(ErrorTypes(ErrorGenerationModeManual), (std::vector<LONG>{0, 1, 2, 3})) << "the management PFI is off";
    SetChannel(DbGfpSignalConfigurationCoupled::kMgtPfi, true);
    EXPECT_EQ(ErrorTypes(ErrorGenerationModeManual).size(), 5u);
    EXPECT_TRUE(ErrorTypes(static_cast<EErrorGenerationMode>(2)).empty());
}

TEST_F(GfpSignalTxTest, ATypeTheFramesNoLongerCarryStopsItsInjection) {
    ASSERT_EQ(Injection()->SetErrorType(ErrorGenerationModeManual, GfpChannelErrorTypeTxFcs), S_OK);
    ASSERT_EQ(Injection()->SetErrorType(ErrorGenerationModeAutomated, GfpChannelErrorTypeTxFcs), S_OK);
    ASSERT_EQ(Injection()->put_AutomatedErrorGenerationStatus(VARIANT_TRUE), S_OK);
    // Drops the start event of the automated generation, leaving only what the PFI change causes.
    Events();
    // Without the data PFI the FCS type is no longer offered, so both selected types fall back to
    // 0 and the running automated generation is switched off.
    SetChannel(DbGfpSignalConfigurationCoupled::kDataPfi, false);
    DbGfpSignalInjection& injection = host.GetInjection();
    EXPECT_EQ(injection.ManualErrorType().GetValue(), 0);
    EXPECT_EQ(injection.AutomatedErrorType().GetValue(), 0);
    EXPECT_FALSE(injection.AutomatedErrorGenerationStatus().GetValue()) << "generation off";
    EXPECT_EQ(Events(), (std::vector<std::string>{"6E"})) << "the stop event";
}

TEST_F(GfpSignalTxTest, AManualInjectionStartsOnceAndTheModulesDoneEventEndsItWithoutAStop) {
    Events();
    ASSERT_EQ(Injection()->put_ManualErrorGenerationStatus(VARIANT_TRUE), S_OK);
    // The status is already on, so repeating the put succeeds but must send no second start.
    ASSERT_EQ(Injection()->put_ManualErrorGenerationStatus(VARIANT_TRUE), S_OK);
    EXPECT_EQ(Events(), (std::vector<std::string>{"64"})) << "one start event";
    // 110 is 0x6E, the code the injection itself sends as a stop in the test above. Here it
    // arrives through the feedback object, so the status has to drop without the injection sending
    // that code in turn.
    host.GetFeedback().triggerEvent(110, false, true);
    VARIANT_BOOL on = VARIANT_TRUE;
    ASSERT_EQ(Injection()->get_ManualErrorGenerationStatus(&on), S_OK);
    EXPECT_EQ(on, VARIANT_FALSE);
    EXPECT_TRUE(Events().empty()) << "no stop";
    ASSERT_EQ(Injection()->put_ManualErrorGenerationStatus(1), S_OK);
    EXPECT_TRUE(Events().empty()) << "1 is not true";

    // The two types differ, correctable and uncorrectable, yet both concern the tHEC; with the
    // automated one running, the manual status is locked.
    ASSERT_EQ(Injection()->SetErrorType(ErrorGenerationModeManual, GfpChannelErrorTypeTxTHecCorrectable), S_OK);
    ASSERT_EQ(Injection()->SetErrorType(ErrorGenerationModeAutomated, GfpChannelErrorTypeTxTHecUncorrectable), S_OK);
    ASSERT_EQ(Injection()->put_AutomatedErrorGenerationStatus(VARIANT_TRUE), S_OK);
    EXPECT_EQ(State(host.GetInjection(), "ManualErrorGenerationStatus"), RO) << "both tHEC";
}

TEST_F(GfpSignalTxTest, ManagementFrameSettingsAreCheckedInTheirOrder) {
    struct Case {
        LONG interval;
        HRESULT result;
        const char* text;
    };
    // 1200 is the highest interval accepted. 1201 and 9 miss the range and give kOutOfRange, while
    // 70000 and -1 give kInvalidArgument with different texts, so both the code and the text are
    // compared.
    const Case cases[] = {{1200, S_OK, ""},
                          {1201, kOutOfRange, "Invalid value"},
                          {9, kOutOfRange, "Invalid value"},
                          {70000, kInvalidArgument, "Management frame interval too high."},
                          {-1, kInvalidArgument, "Invalid value"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Injection()->put_ManagementFrameInterval(c.interval), c.result) << c.interval;
        if (c.result != S_OK) {
            EXPECT_NE(ErrorText().find(c.text), std::string::npos) << c.interval;
        }
    }
    EXPECT_EQ(State(host.GetInjection(), "ClientManagementFrameUserDefinedUpiValue"), NA);
    // The user-defined value does not apply until this choice is made, so it has to precede the
    // puts below; their refusals then come from the limits and not from the member's state.
    ASSERT_EQ(Injection()->put_ManagementFrameUpiValue(GfpChannelCmfUpiUserDefined), S_OK);
    for (LONG bad : {256L, -1L}) {
        EXPECT_EQ(Injection()->put_ManagementFrameUserDefinedUpiValue(bad), kInvalidArgument) << bad;
        EXPECT_NE(ErrorText().find("Value outside limits"), std::string::npos) << bad;
    }
    ASSERT_EQ(Injection()->put_ManagementFrameStatus(VARIANT_TRUE), S_OK);
    EXPECT_EQ(State(host.GetInjection(), "ClientManagementFrameInterval"), RO);
    // Preset to a type other than the expected one, so the correctable tHEC read below must have
    // been written by the call.
    EGfpChannelErrorTypeTx type = GfpChannelErrorTypeTxFcs;
    EXPECT_EQ(Injection()->GetErrorType(static_cast<EErrorGenerationMode>(2), &type), S_OK);
    EXPECT_EQ(type, GfpChannelErrorTypeTxTHecCorrectable) << "another mode reads 0";
}

TEST_F(GfpSignalTxTest, TheConfiguredOverheadFollowsTheConfigurationInOneSend) {
    TestParameters().SetTestMode(TestModeThroughMode);  // every CDF UPI
    SetGlobal(parent.GetConfiguration().CdfUpi(), 6);
    // Confirms that the member took 6, so a mismatch further down points at the overhead and not
    // at the set-up.
    ASSERT_EQ(parent.GetConfiguration().CdfUpi().GetValue(), 6);
    // The configured choice is translated, not copied: setting 6 appears in the data frame's UPI
    // field as 8.
    EXPECT_EQ(Field("data", &IGfpChannelOhInjection::get_Upi), 8);
    EXPECT_EQ(Field("mgt", &IGfpChannelOhInjection::get_Pti), 4);
    EXPECT_EQ(Field("mgt", &IGfpChannelOhInjection::get_Upi), 1) << "loss of client signal";
    // The management UPI field read 1 before; with the user-defined choice it carries the number
    // given next, 0x55.
    ASSERT_EQ(Injection()->put_ManagementFrameUpiValue(GfpChannelCmfUpiUserDefined), S_OK);
    ASSERT_EQ(Injection()->put_ManagementFrameUserDefinedUpiValue(0x55), S_OK);
    EXPECT_EQ(Field("mgt", &IGfpChannelOhInjection::get_Upi), 0x55);
    EXPECT_EQ(State(host.GetOhInjection(0), "OhCid"), NA);
    SetGlobal(parent.GetConfiguration().ExtensionMode(), 1);
    EXPECT_EQ(State(host.GetOhInjection(0), "OhCid"), ED);
    EXPECT_EQ(Field("data", &IGfpChannelOhInjection::get_Exi), 1);
}

TEST_F(GfpSignalTxTest, AWrittenFieldStaysTheUsersUntilTheRestore) {
    EXPECT_EQ(State(host.GetOhInjection(0), "OhResetToConfigured"), RO);
    // Writing one field marks the overhead as changed by the user, which is what makes the restore
    // available.
    ASSERT_EQ(Overhead("data")->put_Pfi(0), S_OK);
    EXPECT_EQ(State(host.GetOhInjection(0), "OhResetToConfigured"), ED);
    // Switching off and on again ends with a configured PFI of 1. A field still following the
    // configuration would read 1, so the 0 below proves that the user's value was kept.
    SetChannel(DbGfpSignalConfigurationCoupled::kDataPfi, false);
    SetChannel(DbGfpSignalConfigurationCoupled::kDataPfi, true);
    EXPECT_EQ(Field("data", &IGfpChannelOhInjection::get_Pfi), 0) << "the user's";
    ASSERT_EQ(Overhead("data")->RestoreToConfiguredOh(), S_OK);
    EXPECT_EQ(Field("data", &IGfpChannelOhInjection::get_Pfi), 1);
    EXPECT_EQ(State(host.GetOhInjection(0), "OhResetToConfigured"), RO);
    // 16 is one past the largest four-bit number and 256 one past the largest byte; they are
    // refused with different codes and texts.
    EXPECT_EQ(Overhead("data")->put_Exi(16), kOutOfRange);
    EXPECT_NE(ErrorText().find("Invalid value"), std::string::npos);
    EXPECT_EQ(Overhead("data")->put_Exi(256), kInvalidArgument);
    EXPECT_NE(ErrorText().find("EXI too high."), std::string::npos);
}

TEST_F(GfpSignalTxTest, TheFeedbackHasNoKeyAndNoList) {
    // The manager finds the feedback record by its identifier, while the lookup by path yields no
    // interface, so clients cannot reach it that way.
    EXPECT_EQ(application.manager.Find(DbObjectIdentifier("GfpSignalTx", "InjectionFeedback")), &host.GetFeedback());
    CComPtr<IDispatch> none;
    interfaces.GetInterface(kPath + "InjectionFeedback", &none.p);
    EXPECT_FALSE(none);
    EXPECT_EQ(host.GetStatisticObjects(), (std::vector<DbBaseStatistic*>{&host.GetStatistic()}));
    EXPECT_EQ(host.GetInjectionObjects().size(), 3u);
}

// Over the module peer, whose acknowledgements are withheld: each of the
// channel's puts fails with the time-out and reads its old value again.
class GfpSignalTxUnacknowledgedTest : public GfpChildTest<TestAppGfpSignalTxHost, TestAppGfpGlobalTxHost> {
protected:
    // Joining and mounting happen while the peer still acknowledges; a test withholds the answers
    // later.
    GfpSignalTxUnacknowledgedTest() : GfpChildTest(true) { JoinAndMount(); }
    template <class Itf>
    CComPtr<Itf> Object(const char* key) { return Find<Itf>(key); }
    // What a get of `object` reads, as a number.
    template <class Itf, class T>
    static std::function<double()> read(CComPtr<Itf> object, HRESULT (Itf::*get)(T*)) {
        // Captures the pointer by value, so the closure holds its own reference to the object.
        // Converting to double lets flags, intervals, rates and identifiers share one table.
        return [object, get] {
            T value{};
            (object.p->*get)(&value);
            return static_cast<double>(value);
        };
    }
};

TEST_F(GfpSignalTxUnacknowledgedTest, EveryPutTimesOutAndKeepsTheOldValue) {
    CComPtr<IGfpChannelInjection> injection = Object<IGfpChannelInjection>("Injection");
    CComPtr<IGfpChannelConfigurationTx> configuration = Object<IGfpChannelConfigurationTx>("Configuration");
    ASSERT_TRUE(injection && configuration);
    struct Case {
        const char* name;
        std::function<HRESULT()> put;
        std::function<double()> read;
    };
    // The put lambdas capture the two interface pointers by reference, so those locals must
    // outlive the table.
    const Case cases[] = {
        {"ManualErrorGenerationStatus", [&] { return injection->put_ManualErrorGenerationStatus(VARIANT_TRUE); },
         read(injection, &IGfpChannelInjection::get_ManualErrorGenerationStatus)},
        {"ManagementFrameInterval", [&] { return injection->put_ManagementFrameInterval(600); },
         read(injection, &IGfpChannelInjection::get_ManagementFrameInterval)},
        {"AutomatedErrorRate", [&] { return injection->put_AutomatedErrorRate(1e-5); },
         read(injection, &IGfpChannelInjection::get_AutomatedErrorRate)},
        {"Cid", [&] { return configuration->put_Cid(7); }, read(configuration, &IGfpChannelConfigurationTx::get_Cid)},
    };
    // Done before answers are withheld, so that this change is still acknowledged. Without it the
    // put of Cid would be refused as read-only and never reach the time-out.
    parent.GetConfiguration().ExtensionMode().Set(1);  // the channel identifier is the client's then
    parent.GetConfiguration().Update();
    application.manager.SetAnswerWait(5);
    application.platform.Peer().Withhold(ModulePeer::Completed);
    for (const Case& c : cases) {
        // Read ahead of the put and compared after it, so an attempted value that remained would
        // show as a difference.
        const double before = c.read();
        EXPECT_EQ(c.put(), static_cast<HRESULT>(0xC004040C)) << c.name;
        EXPECT_EQ(ErrorText(), "Operation TimeOut") << c.name;
        EXPECT_EQ(c.read(), before) << c.name;
    }
    // Puts the wait back to 0 before the fixture is torn down, as the peer is still withholding
    // its answers.
    application.manager.SetAnswerWait(0);
}

}  // namespace
