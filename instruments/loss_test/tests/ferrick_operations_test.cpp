// The loss test set's initialisation, module operations, state queries and
// initialisation event, over the controller stand-in.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "instruments/loss_test/tests/ferrick_fixture.h"
#include "platform/com/safearray.h"

namespace {

using namespace Ferrick;
using ferrick_testing::FerrickTest;
using ferrick_testing::take_error;
using ferrick_testing::text;

struct OptionCase {
    // The null case and the empty text are separate cases, since a null BSTR and a BSTR of length
    // zero are different arguments and neither may switch the simulation on.
    const char16_t* options;  // null: a null BSTR
    bool simulate;
};

TEST_F(FerrickTest, SimulationIsAskedByTheCapitalWordAnywhereInTheOptions) {
    const OptionCase cases[] = {
        {u"SIMULATE", true}, {u"xxSIMULATEyy", true}, {u"simulate", false}, {u"", false}, {nullptr, false}};
    for (const OptionCase& c : cases) {
        // Each case needs a new object, because an object that has been initialised refuses a
        // second Initialize. The held interfaces go first, so that location_ is empty when its
        // address is handed out again.
        module_.Release();
        instrument_.Release();
        location_.Release();
        ASSERT_EQ(create(Tavrick::IInitializeInstrumentLocation::iid, reinterpret_cast<void**>(&location_)), S_OK);
        // Reading the log also empties it, so what the creation logged cannot mix with the calls
        // compared below.
        calls();
        CComBSTR options(c.options);
        ASSERT_EQ(location_->Initialize(1, 2, 3, 4, nullptr, c.options ? options.m_str : nullptr), S_OK);
        // The order matters as well as the presence: for xxSIMULATEyy the log must read
        // "put_Simulation 1" and then "Initialize 1 2 3 4 -1", while for simulate in small letters
        // the second line stands alone.
        EXPECT_EQ(calls(), std::string(c.simulate ? "put_Simulation 1\n" : "") + "Initialize 1 2 3 4 -1\n");
    }
}

TEST_F(FerrickTest, TheStateFollowsTheControllerWithinItsRange) {
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(state_text(), "(null)");
    EXPECT_EQ(calls(), "");  // nothing asked before the initialisation
    initialize();
    EXPECT_EQ(state(), 2);
    EXPECT_EQ(state_text(), "Module ready.");
    control_->put_State(3);
    EXPECT_EQ(state(), 3);
    EXPECT_EQ(state_text(), "Module is busy.");
    // A value outside the range leaves the last accepted state in place: after 3, the reports 6, 7
    // and -1 each still read as 3.
    for (LONG outside : {6, 7, -1}) {
        control_->put_State(outside);
        EXPECT_EQ(state(), 3) << outside;
    }
    // The controller now holds 2 but leaves its out value unwritten, so the state must stay at 3
    // and not take whatever the caller's variable happened to hold.
    control_->put_LeaveOutsUnwritten(VARIANT_TRUE);
    control_->put_State(2);
    EXPECT_EQ(state(), 3);
}

TEST_F(FerrickTest, AFailedInitialisationIsDefectiveAndMayBeRetried) {
    control_->FailOperation(CComBSTR(u"Initialize"), E_FAIL);
    initialize();
    EXPECT_EQ(state(), 5);
    EXPECT_EQ(state_text(), "An error has occured.");
    CComPtr<IFerrick> ferrick;
    ASSERT_EQ(module_->QueryInterface(IFerrick::iid, reinterpret_cast<void**>(&ferrick)), S_OK);
    CComPtr<IUnknown> controller;
    ASSERT_EQ(ferrick->get_Controller(&controller), S_OK);
    // The controller is still held after the failure, so the retry can go through the same object.
    EXPECT_TRUE(controller);
    control_->FailOperation(CComBSTR(u"Initialize"), S_OK);
    initialize();
    EXPECT_EQ(state(), 2);
}

TEST_F(FerrickTest, ASecondInitialisationIsRefusedAndChangesNothing) {
    initialize();
    CComBSTR none;
    EXPECT_EQ(location_->Initialize(0, 0, 3, 0, nullptr, none), kSecondInitialization);
    // The refused call must not have cut the object off from its controller: a state put
    // afterwards is still followed, and the module flag can still be read.
    control_->put_State(3);
    EXPECT_EQ(state(), 3);
    VARIANT_BOOL flag = VARIANT_TRUE;
    EXPECT_EQ(module_->get_ModuleFlag(&flag), S_OK);
}

// Checks the error object left by the call just before it, so it has to follow that call directly.
// The interface named is IMonoModuleInstrument even when the failing call came through
// instrument_, as with get_State below.
void expect_invalid_pointer() {
    const ferrick_testing::ErrorSeen error = take_error();
    EXPECT_TRUE(error.present);
    EXPECT_EQ(error.iid, Tavrick::IMonoModuleInstrument::iid);
    EXPECT_EQ(error.source, "QUOR.Ferrick.Ferrick.1");
    EXPECT_EQ(error.description, "Invalid pointer");
}

TEST_F(FerrickTest, NullOutsAreRefusedBeforeTheControllerIsCalled) {
    USHORT n = 0;
    // The first and the last out pointer are each tried as null with the others valid, so a check
    // of one end of the argument list alone would not pass.
    EXPECT_EQ(module_->GetLocation(nullptr, &n, &n, &n), E_POINTER);
    expect_invalid_pointer();
    EXPECT_EQ(module_->GetLocation(&n, &n, &n, nullptr), E_POINTER);
    EXPECT_EQ(module_->get_SerialNumber(nullptr), E_POINTER);
    expect_invalid_pointer();
    EXPECT_EQ(module_->get_Identifier(nullptr), E_POINTER);
    EXPECT_EQ(module_->get_ModuleFlag(nullptr), E_POINTER);
    EXPECT_EQ(module_->get_DSPVersions(nullptr), E_POINTER);
    EXPECT_EQ(instrument_->get_State(nullptr), E_POINTER);
    expect_invalid_pointer();
    EXPECT_EQ(instrument_->get_StateText(nullptr), E_POINTER);
    EXPECT_EQ(calls(), "");
}

TEST_F(FerrickTest, TheModuleOperationsReachTheController) {
    initialize();
    calls();
    // The nines do not occur in the expected location 0 0 3 0, so an out value that was left
    // unwritten would show.
    USHORT where[4] = {9, 9, 9, 9};
    ASSERT_EQ(module_->GetLocation(&where[0], &where[1], &where[2], &where[3]), S_OK);
    EXPECT_EQ((std::vector<USHORT>(where, where + 4)), (std::vector<USHORT>{0, 0, 3, 0}));
    CComBSTR serial;
    CComBSTR identifier;
    ASSERT_EQ(module_->get_SerialNumber(&serial), S_OK);
    ASSERT_EQ(module_->get_Identifier(&identifier), S_OK);
    EXPECT_EQ(text(serial), "OLT-0001");
    EXPECT_EQ(text(identifier), "Wq31");
    SAFEARRAY* versions = nullptr;  // the stand-in answers an array through this slot
    ASSERT_EQ(module_->get_DSPVersions(reinterpret_cast<BSTR*>(&versions)), S_OK);
    ASSERT_NE(versions, nullptr);
    // The array belongs to the caller once it has been handed out.
    SafeArrayDestroy(versions);
    for (VARIANT_BOOL flag : {VARIANT_TRUE, VARIANT_FALSE}) {
        ASSERT_EQ(module_->put_ModuleFlag(flag), S_OK);
        // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the comparison fails if the
        // getter does not write its result.
        VARIANT_BOOL read = 7;
        ASSERT_EQ(module_->get_ModuleFlag(&read), S_OK);
        EXPECT_EQ(read, flag);
    }
    ASSERT_EQ(module_->RestoreDefaultConfig(), S_OK);
    ASSERT_EQ(instrument_->RestoreDefaultConfig(), S_OK);
    // VARIANT_TRUE is logged as -1. RestoreDefaultConfig stands twice because it was called once
    // through each of the two interfaces.
    EXPECT_EQ(calls(),
              "GetLocation\nget_SerialNumber\nget_Identifier\nget_DSPVersions\nput_ModuleFlag -1\nget_ModuleFlag\n"
              "put_ModuleFlag 0\nget_ModuleFlag\nRestoreDefaultConfig\nRestoreDefaultConfig\n");

    control_->FailOperation(CComBSTR(u"RestoreDefaultConfig"), E_ACCESSDENIED);
    // The controller's own failure code has to come through unchanged, not replaced by a general
    // one.
    EXPECT_EQ(instrument_->RestoreDefaultConfig(), E_ACCESSDENIED);
    control_->FailOperation(CComBSTR(u"PrepareForRemoval"), E_FAIL);
    EXPECT_EQ(module_->PrepareForRemoval(), E_FAIL);
    // A removal that failed leaves the module ready; the state turns to 4 after the one that
    // succeeds.
    EXPECT_EQ(state(), 2);
    control_->FailOperation(CComBSTR(u"PrepareForRemoval"), S_OK);
    ASSERT_EQ(module_->PrepareForRemoval(), S_OK);
    // The log is emptied here so that the last check can show that a removed module answers its
    // state and text without asking the controller.
    calls();
    EXPECT_EQ(state(), 4);
    EXPECT_EQ(state_text(), "Module is disconnected.");
    EXPECT_EQ(calls(), "");
}

TEST_F(FerrickTest, StateTextsAreCopiesOfTheirOwn) {
    initialize();
    BSTR first = nullptr;
    BSTR second = nullptr;
    ASSERT_EQ(instrument_->get_StateText(&first), S_OK);
    ASSERT_EQ(instrument_->get_StateText(&second), S_OK);
    EXPECT_NE(first, second);
    // The first text is freed before the second is read, so shared storage would show here. The
    // query at the end shows that the object's own text outlived both frees.
    SysFreeString(first);
    EXPECT_EQ(text(second), "Module ready.");
    SysFreeString(second);
    EXPECT_EQ(state_text(), "Module ready.");
}

// Records the initialisation events that reach it.
class EventSink : public quor::com::ComObject<EventSink, IDispatch> {
public:
    std::vector<std::pair<LONG, std::string>> seen;
    // Runs inside the callback, after the event has been recorded, so that a test can act while
    // the event is still being fired.
    std::function<void()> on_event;

    HRESULT GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        // Dispatch arguments arrive in reverse order: the state, which is the first parameter, is
        // rgvarg[1] and the description is rgvarg[0].
        if (id != DISPID_InitializationCompleted || params->cArgs != 2) return E_INVALIDARG;
        const VARIANT& state = params->rgvarg[1];
        const VARIANT& description = params->rgvarg[0];
        if (state.vt != VT_I4 || description.vt != VT_BSTR) return E_INVALIDARG;
        seen.emplace_back(state.lVal, text(description.bstrVal));
        if (on_event) on_event();
        return S_OK;
    }
    HRESULT QueryInterface(REFIID riid, void** object) override {
        // The event interface is a dispatch interface with no methods of its own in the table, so
        // a request for it is answered with the IDispatch pointer.
        if (riid == _IFerrickEvents::iid) return ComObject::QueryInterface(IDispatch::iid, object);
        return ComObject::QueryInterface(riid, object);
    }
};

TEST_F(FerrickTest, TheEventsCatcherTellsEveryFerrickSink) {
    initialize();
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(module_->QueryInterface(IConnectionPointContainer::iid, reinterpret_cast<void**>(&container)), S_OK);
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(_IFerrickEvents::iid, &point), S_OK);
    CComPtr<EventSink> leaving;
    CComPtr<EventSink> staying;
    ASSERT_EQ(EventSink::CreateInstance(&leaving.p), S_OK);
    ASSERT_EQ(EventSink::CreateInstance(&staying.p), S_OK);
    DWORD leaving_cookie = 0;
    DWORD staying_cookie = 0;
    ASSERT_EQ(point->Advise(leaving->GetUnknown(), &leaving_cookie), S_OK);
    ASSERT_EQ(point->Advise(staying->GetUnknown(), &staying_cookie), S_OK);
    // This sink leaves from within its own callback. The other sink must still be told, so the
    // firing has to bear a change of the connections while it runs.
    leaving->on_event = [&] { point->Unadvise(leaving_cookie); };
    control_->put_State(3);

    CComPtr<IFerrick> ferrick;
    ASSERT_EQ(module_->QueryInterface(IFerrick::iid, reinterpret_cast<void**>(&ferrick)), S_OK);
    // The handler is called directly on the object behind the interface, without an event from the
    // controller. The downcast holds because the interface pointer leads straight to a CFerrick in
    // this process.
    auto* catcher = static_cast<ControlerWq31::CEventsCatcher*>(static_cast<CFerrick*>(ferrick.p));
    ASSERT_EQ(catcher->OnInitializationCompleted(0), S_OK);
    // The handler was given 0, yet the sinks must see 3: the event carries the module's state and
    // its text, not the handler's argument.
    const std::vector<std::pair<LONG, std::string>> expected{{3, "Module is busy."}};
    EXPECT_EQ(leaving->seen, expected);
    EXPECT_EQ(staying->seen, expected);
    point->Unadvise(staying_cookie);
}

// Eight threads initialise and query at once, then the queries go on while
// the module is removed: one initialisation is taken, and the removal, which
// comes after it, is what the state shows.
TEST_F(FerrickTest, InitialisationQueriesAndRemovalRunTogether) {
    std::atomic<int> accepted{0};
    // Starts eight threads on the same work and returns after all have ended, so the second round
    // begins with the initialisation settled.
    auto run = [&](auto work) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                // COM is entered and left on each thread, around its whole work.
                CoInitializeEx(nullptr, COINIT_MULTITHREADED);
                work(t);
                CoUninitialize();
            });
        for (std::thread& thread : threads) thread.join();
    };
    auto query = [&] {
        // The results are not looked at: the loop is there to keep queries running against the
        // other threads' changes.
        for (int i = 0; i < 50; ++i) {
            LONG value = 0;
            CComBSTR description;
            instrument_->get_State(&value);
            instrument_->get_StateText(&description);
        }
    };
    run([&](int) {
        CComBSTR options(u"SIMULATE");
        if (location_->Initialize(0, 0, 3, 0, nullptr, options) == S_OK) ++accepted;
        query();
    });
    EXPECT_EQ(accepted, 1);
    run([&](int t) {
        // One thread removes the module and then queries like the other seven, so the removal
        // falls among running queries.
        if (t == 7) module_->PrepareForRemoval();
        query();
    });
    // A query that asked the controller before the removal must not put its older answer back over
    // the 4.
    EXPECT_EQ(state(), 4);
}

}  // namespace
