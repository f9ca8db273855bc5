// Measurement control over the stand-ins: the offset nulling with the power
// meter, the progress reads by state, removal and the defaults.
#include <thread>

#include "instruments/pmd/quellis_resources.h"
#include "instruments/pmd/tests/quellis_module_fixture.h"

namespace Quellis::testing {
namespace {

constexpr HRESULT kLightDetected = static_cast<HRESULT>(0xC5000012);

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

TEST_F(QuellisModuleTest, TheNullingSwitchesThePowerMeterAroundItAndEndsWithoutAStateEvent) {
    ASSERT_EQ(InitReady(), S_OK);
    FLOAT power = 0;
    EXPECT_EQ(object_->get_PowerMeterValue(&power), QUELLIS_E_WRONG_MODE);
    EXPECT_TRUE(Contains(LogTexts(), "CQuellis::get_PowerMeterValue"));
    ASSERT_EQ(object_->put_ActivePowerMode(TRUE), S_OK);
    EXPECT_EQ(object_->get_PowerMeterValue(&power), S_OK);
    EXPECT_EQ(power, -12.5f);
    ASSERT_EQ(module_->ClearLog(), S_OK);
    const std::size_t told = sink_->states.size();

    // With events held the nulling cannot end, so the calls down to Release() meet a busy
    // instrument.
    ASSERT_EQ(module_->HoldEvents(VARIANT_TRUE), S_OK);
    ASSERT_EQ(object_->DoOffsetNulling(), S_OK);
    EXPECT_EQ(State(), Tavrick::IS_BUSY);
    EXPECT_EQ(object_->Start(nullptr, FALSE), QUELLIS_E_BUSY);
    LONG progress = 0;
    EXPECT_EQ(object_->AcquisitionProgressGet(&progress), S_OK);
    EXPECT_EQ(progress, 40);
    // The module's log below has one get_Progress for the two reads, so one of them is answered
    // without asking the module.
    EXPECT_EQ(object_->AnalysisProgressGet(&progress), S_OK);
    EXPECT_EQ(progress, 60);
    // Cancel succeeds during a nulling but sends the module nothing: the log below shows no line
    // for it, and the nulling still completes with 0.
    EXPECT_EQ(object_->Cancel(), S_OK);
    Release();
    // The order matters: the power mode goes off before the nulling and comes back (-1 is
    // VARIANT_TRUE) only after the offsets were read.
    EXPECT_EQ(Log(module_), (std::vector<std::string>{"put_PowerMode 0", "ExecuteOffsetNulling", "get_Progress",
                                                      "get_Offsets", "put_PowerMode -1"}));
    EXPECT_EQ(State(), Tavrick::IS_READY);
    EXPECT_EQ(completions_->Calls().back(), (std::pair<DISPID, LONG>{DISPID_SettingCompleted, 0}));
    // The busy spell and its end were never told: the next change tells the state then current.
    EXPECT_EQ(sink_->states.size(), told + 1);  // Start's refusal told the pending Busy
}

TEST_F(QuellisModuleTest, ARefusedNullingOrPowerSwitchLeavesThingsAsTheyWere) {
    ASSERT_EQ(InitReady(), S_OK);
    ASSERT_EQ(object_->put_ActivePowerMode(TRUE), S_OK);
    Fail(module_, u"ExecuteOffsetNulling", kLightDetected, 1);
    ASSERT_EQ(module_->ClearLog(), S_OK);
    EXPECT_EQ(object_->DoOffsetNulling(), kLightDetected);
    EXPECT_EQ(State(), Tavrick::IS_READY);
    // The power mode was already off when the nulling was refused, so the same call puts it back;
    // with no nulling begun, no offsets are read.
    EXPECT_EQ(Log(module_), (std::vector<std::string>{"put_PowerMode 0", "ExecuteOffsetNulling", "put_PowerMode -1"}));

    // A refused switch keeps the flag as it was.
    ASSERT_EQ(object_->put_ActivePowerMode(FALSE), S_OK);
    Fail(module_, u"put_PowerMode", E_ACCESSDENIED, 1);
    quor::outside::clear_event_log_records();
    EXPECT_EQ(object_->put_ActivePowerMode(TRUE), E_ACCESSDENIED);
    FLOAT power = 0;
    EXPECT_EQ(object_->get_PowerMeterValue(&power), QUELLIS_E_WRONG_MODE);
    // An assertion, not an expectation: the checks below index the first record, which has to
    // exist.
    ASSERT_FALSE(quor::outside::event_log_records().empty());
    EXPECT_EQ(quor::outside::event_log_records()[0].text, "CQuellis::put_ActivePowerMode");
    EXPECT_EQ(quor::outside::event_log_records()[0].event_type, 0);
    EXPECT_EQ(quor::outside::event_log_records()[0].category, 0);
}

TEST_F(QuellisModuleTest, ProgressReadsAnswerByState) {
    // A mark that no refused read may overwrite, as the last line checks.
    LONG progress = 7;
    // Must come before Init, whose events could otherwise end the initialisation before the reads.
    HoldFirstEvents();
    ASSERT_EQ(Init(), S_OK);
    // The null pointer is refused ahead of the state.
    EXPECT_EQ(object_->AcquisitionProgressGet(nullptr), E_POINTER);
    EXPECT_EQ(object_->AcquisitionProgressGet(&progress), QUELLIS_E_INITIALIZING);
    EXPECT_EQ(object_->DoOffsetNulling(), QUELLIS_E_INITIALIZING);
    Release();
    EXPECT_EQ(object_->AnalysisProgressGet(&progress), QUELLIS_E_NOT_ACQUIRING);
    ASSERT_EQ(object_->PrepareForRemoval(), S_OK);
    EXPECT_EQ(State(), Tavrick::IS_DISCONNECTED);
    EXPECT_EQ(sink_->texts.back(), "Disconnected");
    EXPECT_EQ(object_->AcquisitionProgressGet(&progress), QUELLIS_E_DISCONNECTED);
    EXPECT_EQ(progress, 7);
}

TEST_F(QuellisModuleTest, RemovalPreparesOnlyAReadyModule) {
    ASSERT_EQ(InitReady(), S_OK);
    Fail(module_, u"PrepareForRemoval", E_FAIL, 1);
    const std::size_t told = sink_->states.size();
    // The module's refusal is passed on and the instrument stays ready: no state change, so
    // nothing is told either.
    EXPECT_EQ(object_->PrepareForRemoval(), E_FAIL);
    EXPECT_EQ(State(), Tavrick::IS_READY);
    EXPECT_EQ(sink_->states.size(), told);

    ASSERT_EQ(module_->HoldEvents(VARIANT_TRUE), S_OK);
    ASSERT_EQ(object_->DoOffsetNulling(), S_OK);
    ASSERT_EQ(module_->ClearLog(), S_OK);
    EXPECT_EQ(object_->PrepareForRemoval(), S_OK);  // busy: the module is left alone
    EXPECT_FALSE(Logged(module_, "PrepareForRemoval"));
    // Lets the nulling end, so that no held event outlives the test.
    Release();
}

TEST_F(QuellisModuleTest, DefaultsAreRestoredInTheParametersAndTheModule) {
    ASSERT_EQ(InitReady(), S_OK);
    EXPECT_EQ(object_->RestoreDefaultConfig(), S_OK);
    CComPtr<Tavrick::IInstrument> instrument = As<Tavrick::IInstrument>();
    // The method is reached once through the class and once through Tavrick::IInstrument; the
    // counts of 2 below show that each way resets both the parameters and the module.
    EXPECT_EQ(instrument->RestoreDefaultConfig(), S_OK);
    const std::vector<std::string> parameters = Log(parameters_);
    EXPECT_EQ(std::count(parameters.begin(), parameters.end(), "ResetToDefault"), 2);
    const std::vector<std::string> module = Log(module_);
    EXPECT_EQ(std::count(module.begin(), module.end(), "RestoreDefaultConfig"), 2);
    Fail(module_, u"RestoreDefaultConfig", E_ABORT);
    EXPECT_EQ(object_->RestoreDefaultConfig(), E_ABORT);
}

TEST_F(QuellisModuleTest, AnObjectThatIsNoInspectionIsRefusedKeepingTheOld) {
    ASSERT_EQ(InitReady(), S_OK);
    CComPtr<IUnknown> old;
    ASSERT_EQ(object_->get_Inspection(&old), S_OK);
    // A valid COM object, but one that does not answer the inspection interface: the setter has to
    // find that out before letting the old one go.
    EXPECT_EQ(object_->put_Inspection(sink_->GetUnknown()), E_NOINTERFACE);
    CComPtr<IUnknown> kept;
    ASSERT_EQ(object_->get_Inspection(&kept), S_OK);
    EXPECT_EQ(kept.p, old.p);
    EXPECT_EQ(object_->put_Inspection(nullptr), E_POINTER);
}

TEST_F(QuellisModuleTest, AMissingSubInterfaceFailsAtItsFirstUse) {
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\QUOR\\Simulation\\ModuleKx47"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue(u"Omit", u"ModuleProcess,ModuleParam"), ERROR_SUCCESS);
    ASSERT_EQ(InitReady("SIMULATE,NO_CALIB"), S_OK);
    EXPECT_EQ(State(), Tavrick::IS_READY);
    EXPECT_EQ(object_->DoOffsetNulling(), E_UNEXPECTED);
    EXPECT_EQ(object_->Start(nullptr, FALSE), E_UNEXPECTED);
    EXPECT_EQ(State(), Tavrick::IS_READY);
    CComPtr<IUnknown> inspection;
    ASSERT_EQ(object_->get_Inspection(&inspection), S_OK);
    CComQIPtr<RESULTSKX47Lib::IInspection> duts(inspection);
    // Starts at -1, so that the 0 below can only come from get_Count.
    LONG count = -1;
    ASSERT_EQ(duts->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);  // the refused start took its DUT back
}

// A sink that calls the instrument back from every callback (the
// completions come on the module's thread), starting further nullings from
// there, while another thread starts nullings in a loop.
class CallingBackSink
    : public quor::com::ComObject<CallingBackSink, Tavrick::IInstrumentEvents, _IPMDKx47InstrumentEvents> {
public:
    explicit CallingBackSink(CQuellis* object) : object_(object) {}
    HRESULT InstrumentStateChanged(LONG) override { return Touch(false); }
    HRESULT InstrumentStateTextChanged(BSTR) override { return Touch(false); }
    // Completions pass true, so that the next nulling is asked for inside the event that ended the
    // last one; the state callbacks only read the instrument.
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return Touch(true);
    }
    HRESULT Touch(bool again) {
        LONG state = 0, progress = 0;
        object_->get_State(&state);
        object_->AcquisitionProgressGet(&progress);
        // calls grows for completions alone. The 49th still asks for a nulling (49 < 50), the 50th
        // does not, which ends the chain of nullings starting nullings.
        if (again && ++calls < 50) object_->DoOffsetNulling();
        return S_OK;
    }
    // No reference is taken: the instrument holds its sinks while they are advised, and a
    // reference back would keep both alive.
    CQuellis* object_;
    std::atomic<int> calls{0};
};

TEST_F(QuellisModuleTest, ASinkCallingBackWhileAnotherThreadNullsDoesNotDeadlock) {
    CComPtr<CallingBackSink> caller;
    ASSERT_EQ(CallingBackSink::CreateInstance(&caller, object_.p), S_OK);
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(object_->FindConnectionPoint(Tavrick::IInstrumentEvents::iid, &point), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(caller->GetUnknown(), &cookie), S_OK);
    CComPtr<IConnectionPoint> completions;
    ASSERT_EQ(object_->FindConnectionPoint(_IPMDKx47InstrumentEvents::iid, &completions), S_OK);
    DWORD completion_cookie = 0;
    ASSERT_EQ(completions->Advise(caller->GetUnknown(), &completion_cookie), S_OK);
    // Comes after both Advise calls, so that the callbacks run from the initialisation's own
    // events on.
    ASSERT_EQ(InitReady(), S_OK);
    std::thread nulling([&] {
        for (int i = 0; i < 200; ++i) {
            // The results are not checked: whether a call finds the instrument ready or busy
            // depends on the timing of the threads.
            object_->DoOffsetNulling();
            object_->Start(nullptr, FALSE);  // tells the pending state, calling the sinks here too
        }
    });
    // Joined before settling, or a Ready seen below could be followed by one more nulling from the
    // loop.
    nulling.join();
    // A start that found the instrument ready runs a scan; its ends may
    // start further nullings from the sink: settle until nothing is left.
    for (int round = 0; round < 60 && State() == Tavrick::IS_BUSY; ++round) {
        // The rounds are bounded, so that an instrument stuck in Busy fails the state check
        // instead of hanging the test; 60 rounds exceed the 49 nullings the sink can ask for.
        Settle();
        ASSERT_EQ(analysis_->WaitForEvents(5000), S_OK);
    }
    EXPECT_GT(caller->calls.load(), 0);
    EXPECT_EQ(State(), Tavrick::IS_READY);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    EXPECT_EQ(completions->Unadvise(completion_cookie), S_OK);
}

}  // namespace Quellis::testing
