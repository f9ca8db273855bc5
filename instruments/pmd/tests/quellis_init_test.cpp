// Initialisation over the stand-ins: the module's end makes the instrument
// ready or defective, with the module's identification stored and its
// calibration handed to the analysis.
#include <atomic>
#include <chrono>
#include <future>

#include "instruments/pmd/quellis_resources.h"
#include "instruments/pmd/tests/quellis_module_fixture.h"

namespace Quellis::testing {
namespace {

// Takes the getter as a member pointer, so one helper serves the serial number, the identifier and
// the versions; the BSTR handed out is freed once copied.
std::string Answer(HRESULT (CQuellis::*get)(BSTR*), CQuellis* object) {
    BSTR text = nullptr;
    EXPECT_EQ((object->*get)(&text), S_OK);
    std::string out = quor::com::to_utf8(quor::com::bstr_view(text));
    SysFreeString(text);
    return out;
}

std::string ValueText(PmdSimulation::IPmdSimulation* control, const char16_t* name) {
    CComVariant value;
    control->GetValue(CComBSTR(name), &value);
    // A value that is unset or not a text reads as empty, so a comparison fails instead of reading
    // the wrong member of the variant.
    return value.vt == VT_BSTR ? quor::com::to_utf8(quor::com::bstr_view(value.bstrVal)) : "";
}

class QuellisNoResultsTest : public QuellisModuleTest {
protected:
    void SetUp() override {
        // Has to be set before the base SetUp, which does the registering.
        register_results_ = false;
        QuellisModuleTest::SetUp();
    }
};

}  // namespace

TEST_F(QuellisModuleTest, InitialisationStartsThenTheModulesEndMakesItReady) {
    // Connected beside the fixture's sink to show that both are told the same states in the same
    // order.
    CComPtr<StateSink> second;
    ASSERT_EQ(StateSink::CreateInstance(&second), S_OK);
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(object_->FindConnectionPoint(Tavrick::IInstrumentEvents::iid, &point), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(second->GetUnknown(), &cookie), S_OK);

    ASSERT_EQ(Init("SIMULATE,NO_CALIB"), S_OK);
    ASSERT_TRUE(module_);
    // SIMULATE picks this controller class; empty options pick another, as the next test shows.
    EXPECT_EQ(ValueText(module_, u"Class"), "63894621");
    EXPECT_TRUE(Logged(module_, "Initialize 1 2 3 4 -1"));
    Settle();
    EXPECT_EQ(sink_->states, (std::vector<LONG>{1, 2}));
    // Which thread tells a state is not fixed: one thread delivers at a time,
    // and a thread finding another delivering leaves its notifications to it.
    // What is fixed is the order, checked above.
    EXPECT_EQ(sink_->texts, (std::vector<std::string>{"Initialisation in progress", "Ready"}));
    EXPECT_EQ(second->states, (std::vector<LONG>{1, 2}));
    EXPECT_EQ(second->texts.back(), "Ready");
    EXPECT_EQ(completions_->Calls(), (std::vector<std::pair<DISPID, LONG>>{{DISPID_InitCompleted, 0}}));
    // NO_CALIB lets the instrument become ready without reading the module's calibration.
    EXPECT_FALSE(Logged(module_, "get_CalibrationData"));
    EXPECT_EQ(Answer(&CQuellis::get_SerialNumber, object_), "PMD-0001");
    EXPECT_EQ(Answer(&CQuellis::get_Identifier, object_), "5123");
    EXPECT_EQ(Answer(&CQuellis::get_DSPVersions, object_), "DSP 2.04");

    // Once initialised, a second call is refused and tells nobody.
    BSTR none = nullptr;
    EXPECT_EQ(object_->Initialize(1, 2, 3, 4, nullptr, none), QUELLIS_E_ALREADY_INITIALIZED);
    EXPECT_EQ(sink_->states.size(), 2u);
    // An end of initialisation while ready fires its event and nothing else.
    ASSERT_EQ(module_->FireEvent(1, 0, VARIANT_TRUE), S_OK);
    EXPECT_EQ(sink_->states.size(), 2u);
    // One from the initialisation and one from the event just fired.
    EXPECT_EQ(completions_->Calls().size(), 2u);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

TEST_F(QuellisModuleTest, TheOptionsChooseTheControllerAndTheCalibration) {
    ASSERT_EQ(InitReady(""), S_OK);
    EXPECT_EQ(ValueText(module_, u"Class"), "B8F12A1E");
    EXPECT_TRUE(Logged(module_, "get_CalibrationData"));
    // Without NO_CALIB the calibration read from the module is handed on to the analysis.
    EXPECT_TRUE(Logged(analysis_, "SetCalibrationData 3"));
    EXPECT_FALSE(Logged(analysis_, "EngineeringAccess {5D21C7E4-9A3B-4F60-B8D2-71E0C4A93F58}"));
    EXPECT_EQ(State(), Tavrick::IS_READY);
}

TEST_F(QuellisModuleTest, TheAccessCodeReachesTheAnalysisThenTheModule) {
    // The code is found within other text: the letters around it do no harm.
    ASSERT_EQ(InitReady("a{5D21C7E4-9A3B-4F60-B8D2-71E0C4A93F58}b"), S_OK);
    EXPECT_TRUE(Logged(analysis_, "EngineeringAccess {5D21C7E4-9A3B-4F60-B8D2-71E0C4A93F58}"));
    // One copy of the log serves both searches, since the iterators compared below must belong to
    // the same vector. A missing access line would yield end(), which is not before start, so the
    // single check covers that too.
    const std::vector<std::string> log = Log(module_);
    const auto access = std::find(log.begin(), log.end(), "EngineeringAccess {5D21C7E4-9A3B-4F60-B8D2-71E0C4A93F58}");
    const auto start = std::find(log.begin(), log.end(), "Initialize 1 2 3 4 -1");
    EXPECT_TRUE(access < start && start != log.end());
    // An engineering setter that succeeds proves the mode is open.
    EXPECT_EQ(object_->put_MinPosition(1.0), S_OK);
    // The code is neither traced nor logged by the server.
    for (const std::string& text : LogTexts()) EXPECT_EQ(text.find("5D21C7E4"), std::string::npos);
}

TEST_F(QuellisModuleTest, AModuleWithoutCalibrationOrARefusingAnalysisLeavesItDefective) {
    struct Case {
        const char16_t* operation;
        bool in_module;
        HRESULT code;
        HRESULT told;
    };
    // A missing calibration is told as QUELLIS_W_NO_CALIBRATION in place of the module's E_FAIL; a
    // refusal by the analysis is told with its own code.
    for (const Case& c : {Case{u"get_CalibrationData", true, E_FAIL, QUELLIS_W_NO_CALIBRATION},
                          Case{u"SetCalibrationData", false, E_INVALIDARG, E_INVALIDARG}}) {
        object_ = nullptr;
        // An instrument accepts one initialisation only, so each case takes a new one; the
        // completions sink must then be connected to it and emptied of the earlier calls.
        ASSERT_EQ(CQuellis::CreateInstance(&object_), S_OK);
        CComPtr<IConnectionPoint> point;
        ASSERT_EQ(object_->FindConnectionPoint(_IPMDKx47InstrumentEvents::iid, &point), S_OK);
        DWORD cookie = 0;
        ASSERT_EQ(point->Advise(completions_->GetUnknown(), &cookie), S_OK);
        completions_->calls.clear();
        HoldFirstEvents();
        ASSERT_EQ(Init("SIMULATE"), S_OK);  // the module's end is still to come
        Fail(c.in_module ? module_.p : analysis_.p, c.operation, c.code);
        Release();
        EXPECT_EQ(State(), Tavrick::IS_DEFECTIVE);
        EXPECT_EQ(completions_->Calls(), (std::vector<std::pair<DISPID, LONG>>{{DISPID_InitCompleted, c.told}}));
        EXPECT_EQ(point->Unadvise(cookie), S_OK);
    }
}

TEST_F(QuellisModuleTest, AnInitializeDuringTheInitialisationIsRefusedAndChangesNothing) {
    HoldFirstEvents();
    ASSERT_EQ(Init(), S_OK);
    const std::size_t told = sink_->states.size();
    BSTR options = Text("SIMULATE,NO_CALIB");
    // Location and options both differ from the first call's, so a refused call that stored its
    // location would show in the card number below: 5, not 1.
    EXPECT_EQ(object_->Initialize(5, 6, 7, 8, nullptr, options), QUELLIS_E_INITIALIZING);
    SysFreeString(options);
    EXPECT_EQ(State(), Tavrick::IS_INITIALIZING);
    EXPECT_EQ(sink_->states.size(), told);
    USHORT card = 0, link = 0, unit = 0, slot = 0;
    EXPECT_EQ(object_->GetLocation(&card, &link, &unit, &slot), S_OK);
    EXPECT_EQ(card, 1);
    Release();  // the first initialisation's end still makes it ready
    EXPECT_EQ(State(), Tavrick::IS_READY);
}

TEST_F(QuellisModuleTest, AnEventConnectionRefusedFailsTheInitialisation) {
    // The two components have their event connection refused in turn; either one alone must fail
    // Init and leave the instrument defective.
    for (const char16_t* component : {u"ModuleKx47", u"Pellmar"}) {
        CRegKey key;
        const std::u16string name = std::u16string(u"SOFTWARE\\QUOR\\Simulation\\") + component;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, name.c_str()), ERROR_SUCCESS);
        // Set before Init, during which the connection is made and has to be refused.
        ASSERT_EQ(key.SetDWORDValue(u"FailAdvise", static_cast<DWORD>(E_ACCESSDENIED)), ERROR_SUCCESS);
        object_ = nullptr;
        ASSERT_EQ(CQuellis::CreateInstance(&object_), S_OK);
        EXPECT_EQ(Init(), E_ACCESSDENIED) << quor::com::to_utf8(component);
        EXPECT_EQ(State(), Tavrick::IS_DEFECTIVE);
        // Removed before the next round, which must fail by its own component and not by this one.
        ASSERT_EQ(key.DeleteValue(u"FailAdvise"), ERROR_SUCCESS);
    }
}

TEST_F(QuellisModuleTest, AnEmptyListOfSignalProcessorVersionsHasNoFirst) {
    ASSERT_EQ(InitReady(), S_OK);
    CComPtr<IUnknown> information;
    ASSERT_EQ(object_->get_ModuleInformation(&information), S_OK);
    CComQIPtr<RESULTSKX47Lib::IModuleInformation> info(information);
    SAFEARRAYBOUND none{0, 0};
    // An array with no elements, not a null one: the getter wants the first version, answers that
    // the index is out of range and leaves the out-pointer null.
    SAFEARRAY* empty = SafeArrayCreate(VT_BSTR, 1, &none);
    ASSERT_EQ(info->put_DSPVersions(empty), S_OK);
    SafeArrayDestroy(empty);
    BSTR text = nullptr;
    EXPECT_EQ(object_->get_DSPVersions(&text), DISP_E_BADINDEX);
    EXPECT_EQ(text, nullptr);
}

TEST_F(QuellisModuleTest, TheLocationIsAnsweredAllOrNothing) {
    ASSERT_EQ(InitReady(), S_OK);
    USHORT card = 0, link = 0, unit = 0, slot = 0;
    // The last pointer is the null one: card still 0 shows that it is checked before the first is
    // written.
    EXPECT_EQ(object_->GetLocation(&card, &link, &unit, nullptr), E_POINTER);
    EXPECT_EQ(card, 0);
    EXPECT_EQ(object_->GetLocation(&card, &link, &unit, &slot), S_OK);
    EXPECT_EQ((std::vector<USHORT>{card, link, unit, slot}), (std::vector<USHORT>{1, 2, 3, 4}));
}

TEST_F(QuellisNoResultsTest, WithoutTheResultsLibraryNoControllerIsMade) {
    EXPECT_EQ(Init(), REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(module_);
    EXPECT_EQ(State(), Tavrick::IS_DEFECTIVE);
    BSTR none = nullptr;
    // A failed initialisation uses up the instrument: a second attempt is refused as already
    // initialised.
    EXPECT_EQ(object_->Initialize(1, 2, 3, 4, nullptr, none), QUELLIS_E_ALREADY_INITIALIZED);
    USHORT card = 0, link = 0, unit = 0, slot = 0;
    // The location is kept although the initialisation failed, so it was stored before the failing
    // step.
    EXPECT_EQ(object_->GetLocation(&card, &link, &unit, &slot), S_OK);
    EXPECT_EQ((std::vector<USHORT>{card, link, unit, slot}), (std::vector<USHORT>{1, 2, 3, 4}));
}

namespace {

// Holds the only reference to an instrument and lets it go when told that
// its initialisation ended, on the module's thread, inside the event.
class ReleasingSink : public quor::com::ComObject<ReleasingSink, _IPMDKx47InstrumentEvents> {
public:
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        if (id != DISPID_InitCompleted) return S_OK;
        // The exchange takes the pointer out in one step, so a second completion finds null and
        // cannot release twice.
        if (CQuellis* last = held.exchange(nullptr)) {
            last->Release();
            // Set after Release has returned, so it also shows that the call came back.
            released = true;
        }
        return S_OK;
    }
    // Atomic because the test's thread fills and reads them while the module's thread runs the
    // event.
    std::atomic<CQuellis*> held{nullptr};
    std::atomic<bool> released{false};
};

}  // namespace

TEST_F(QuellisModuleTest, ALastReleaseInsideAnEventFreesNothingUnderIt) {
    CComPtr<ReleasingSink> sink;
    ASSERT_EQ(ReleasingSink::CreateInstance(&sink), S_OK);
    CComPtr<CQuellis> other;
    CComPtr<PmdSimulation::IPmdSimulation> module;
    ASSERT_NO_FATAL_FAILURE(
        InitSecondHeld(other, _IPMDKx47InstrumentEvents::iid, sink->GetUnknown(), "SIMULATE,NO_CALIB", module));
    // Moves the client's only reference into the sink; it has to be in place before the held
    // events are let go.
    sink->held = other.Detach();
    ASSERT_EQ(module->HoldEvents(VARIANT_FALSE), S_OK);
    EXPECT_EQ(module->WaitForEvents(5000), S_OK);
    EXPECT_TRUE(sink->released);
}

TEST_F(QuellisModuleTest, TwoInstrumentsShareOneEventLogReleasedWithTheLast) {
    // Takes back the fixture's own use, so that the counts below are those of the instruments
    // alone and the log is made by their initialisation.
    QuorError::CentralLog().use_count = 0;
    QuorError::CentralLog().log.Release();
    ASSERT_EQ(RegisterStandIn(QUOR_EVENT_LOG), S_OK);
    ASSERT_EQ(Init(), S_OK);
    CComPtr<CQuellis> other;
    ASSERT_EQ(CQuellis::CreateInstance(&other), S_OK);
    BSTR options = Text("SIMULATE");
    ASSERT_EQ(other->Initialize(5, 6, 7, 8, nullptr, options), S_OK);
    SysFreeString(options);
    const CComPtr<QUORLOGLib::IEventLog> shared = QuorError::CentralLog().InUse();
    EXPECT_TRUE(shared);
    EXPECT_EQ(QuorError::CentralLog().use_count.load(), 2);
    Settle();
    module_ = nullptr;
    object_ = nullptr;
    EXPECT_EQ(QuorError::CentralLog().use_count.load(), 1);
    EXPECT_TRUE(QuorError::CentralLog().InUse());
    // An event under way holds its instrument: once the other module's have
    // been delivered, this release is the last.
    const CComPtr<PmdSimulation::IPmdSimulation> second = ModuleAt(u"5.6.7.8");
    ASSERT_TRUE(second);
    ASSERT_EQ(second->WaitForEvents(5000), S_OK);
    other = nullptr;
    EXPECT_EQ(QuorError::CentralLog().use_count.load(), 0);
    EXPECT_FALSE(QuorError::CentralLog().InUse());
}

namespace {

// Keeps the telling of Ready, on the module's thread, until let go.
class ReadyGate : public quor::com::ComObject<ReadyGate, Tavrick::IInstrumentEvents> {
public:
    HRESULT InstrumentStateChanged(LONG state) override {
        if (state != Tavrick::IS_READY) return S_OK;
        // A promise can be fulfilled once only, so a gate serves for a single Ready; a second
        // would make this throw.
        entered.set_value();
        // Bounded, so a test that fails before letting go does not leave the module's thread
        // waiting for good.
        go.get_future().wait_for(std::chrono::seconds(5));
        return S_OK;
    }
    HRESULT InstrumentStateTextChanged(BSTR) override { return S_OK; }
    std::promise<void> entered, go;
};

}  // namespace

// A client's release while an event is being told is not the last: the log
// stays with the instrument and goes with it when the telling ends.
TEST_F(QuellisModuleTest, TheLogOfAnInstrumentReleasedDuringAnEventGoesAtTheEventsEnd) {
    QuorError::CentralLog().use_count = 0;
    QuorError::CentralLog().log.Release();
    ASSERT_EQ(RegisterStandIn(QUOR_EVENT_LOG), S_OK);
    CComPtr<ReadyGate> gate;
    ASSERT_EQ(ReadyGate::CreateInstance(&gate), S_OK);
    std::future<void> entered = gate->entered.get_future();
    CComPtr<CQuellis> other;
    CComPtr<PmdSimulation::IPmdSimulation> module;
    // Held, so that Ready is told on the module's thread.
    ASSERT_NO_FATAL_FAILURE(
        InitSecondHeld(other, Tavrick::IInstrumentEvents::iid, gate->GetUnknown(), "SIMULATE", module));
    ASSERT_EQ(module->HoldEvents(VARIANT_FALSE), S_OK);
    // From here the module's thread stands inside the callback, so the release that follows falls
    // during the event.
    ASSERT_EQ(entered.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    other = nullptr;
    EXPECT_EQ(QuorError::CentralLog().use_count.load(), 1);
    EXPECT_TRUE(QuorError::CentralLog().InUse());
    // Ends the telling: the reference held for the event goes, the instrument with it, and the
    // count of the log's users drops to 0.
    gate->go.set_value();
    ASSERT_EQ(module->WaitForEvents(5000), S_OK);
    EXPECT_EQ(QuorError::CentralLog().use_count.load(), 0);
    EXPECT_FALSE(QuorError::CentralLog().InUse());
}

// The stand-ins number their objects over the whole process: each new
// instrument's are found, however many instruments came before it.
TEST_F(QuellisModuleTest, EachNewInstrumentIsBoundToItsOwnStandInsHoweverManyCameBefore) {
    for (int round = 0; round < 9; ++round) {
        SCOPED_TRACE("instrument " + std::to_string(round + 1));
        ASSERT_EQ(InitReady(""), S_OK);
        ASSERT_TRUE(analysis_ && parameters_);
        EXPECT_TRUE(Logged(analysis_, "SetCalibrationData 3"));
        EXPECT_EQ(State(), Tavrick::IS_READY);
        // Called by hand to replace the whole fixture within one test. The SetUp of the last round
        // is matched by the TearDown the framework runs at the end, so the pairs stay even.
        TearDown();
        SetUp();
    }
}

}  // namespace Quellis::testing
