// The executive adapter over the loss test set's server, both from their
// modules as the executive's process loads them, with the module
// controller stand-in driven through its control object.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "outside/controler_wq31/controller_wq31.h"
#include "outside/exec_adapter/exec_adapter.h"
#include "platform/com/ccombstr.h"
#include "platform/com/ccomvariant.h"
#include "platform/com/safearray.h"
#include "platform/com/tests/error_seen.h"
#include "platform/com/tests/registry_root.h"
#include "platform/win/text.h"

namespace {

using namespace QuorExecAdapter;
using quor::com::testing::take_error;

// The cast is needed because the value has its top bit set, which makes it negative as an HRESULT
// and therefore a failure.
constexpr HRESULT kSecondInitialization = static_cast<HRESULT>(0xC5302002);

// Null and empty print differently, so an expectation can tell "no text" from "empty text".
std::string text(BSTR value) { return value ? quor::win::to_utf8(quor::win::wide_view(value)) : "(null)"; }

// One of the loss test set module's entry points, "DllRegisterServer" or "DllUnregisterServer".
HRESULT CallFerrick(const char* entry) {
    // A module that does not load and an entry point that is missing both end as E_FAIL. The entry
    // is called before dlclose, as its address may be invalid afterwards.
    void* module = ::dlopen(QUOR_FERRICK_MODULE, RTLD_NOW);
    if (!module) return E_FAIL;
    auto call = reinterpret_cast<HRESULT (*)()>(::dlsym(module, entry));
    const HRESULT result = call ? call() : E_FAIL;
    ::dlclose(module);
    return result;
}

class ExecAdapterTest : public quor::com::testing::RegistryRootTest {
protected:
    void SetUp() override {
        RegistryRootTest::SetUp();
        ASSERT_EQ(ControlerWq31::register_stand_in(), S_OK);
        // Initialize looks the wrapped class up by its ProgID, so the server has to be registered
        // before a test initialises the adapter.
        ASSERT_EQ(CallFerrick("DllRegisterServer"), S_OK);
        ASSERT_EQ(ControlerWq31::get_simulation(&control_), S_OK);
        control_->Reset();
        CComPtr<IClassFactory> factory;
        // The class object is asked for directly, so the adapter's own class needs no registration
        // here.
        ASSERT_EQ(GetAdapterClassObject(Rows()[0].registration.clsid, IClassFactory::iid,
                                        reinterpret_cast<void**>(&factory)),
                  S_OK);
        ASSERT_EQ(factory->CreateInstance(nullptr, IExecAdapter::iid, reinterpret_cast<void**>(&adapter_)), S_OK);
        // These are further interfaces of the same object, obtained by query, not other adapters.
        remote_ = adapter_;
        instrument_ = adapter_;
        location_ = adapter_;
        ASSERT_TRUE(remote_ && instrument_ && location_);
    }
    void TearDown() override {
        // The last of these adapter references also lets go of the wrapped object, so both are
        // released before the base class tears down its part.
        location_.Release();
        instrument_.Release();
        remote_.Release();
        adapter_.Release();
        control_.Release();
        RegistryRootTest::TearDown();
    }

    HRESULT initialize(const char16_t* options = nullptr) {
        // A null `options` makes a null BSTR, so the default case reaches the adapter as "no
        // options".
        CComBSTR words(options);
        return location_->Initialize(0, 0, 3, 0, nullptr, words);
    }
    std::string identification() {
        CComBSTR value;
        EXPECT_EQ(remote_->get_Identification(&value), S_OK);
        return text(value);
    }
    // Power as the executive reads it: the dispatch member by number.
    HRESULT power(DOUBLE& dbm) {
        DISPPARAMS none{};
        CComVariant result;
        const HRESULT hr = adapter_->Invoke(DISPID_Power, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result,
                                            nullptr, nullptr);
        // `dbm` is written only for a successful call that returned a double; otherwise it keeps
        // the value the test gave it.
        if (SUCCEEDED(hr) && result.vt == VT_R8) dbm = result.dblVal;
        return hr;
    }

    CComPtr<ControlerWq31::IControllerWq31Simulation> control_;
    CComPtr<IExecAdapter> adapter_;
    CComQIPtr<DrummelLib::IKvRemoteServer> remote_;
    CComQIPtr<Tavrick::IInstrument> instrument_;
    CComQIPtr<Tavrick::IInitializeInstrumentLocation> location_;
};

TEST_F(ExecAdapterTest, AnInitialisedAdapterAnswersWhatTheExecutiveAsks) {
    ASSERT_EQ(initialize(), S_OK);
    LONG state = 0;
    CComBSTR state_text;
    EXPECT_EQ(instrument_->get_State(&state), S_OK);
    EXPECT_EQ(instrument_->get_StateText(&state_text), S_OK);
    // The adapter holds no state of its own, so the number and the text must have come through
    // from the wrapped object.
    EXPECT_EQ(state, 2);
    EXPECT_EQ(text(state_text), "Module ready.");

    EXPECT_EQ(identification(), "Quor Engineering Inc.,Wq31,OLT-0001,1.0");
    CComBSTR options;
    EXPECT_EQ(remote_->get_Options(&options), S_OK);
    EXPECT_EQ(text(options), "NO OPTIONS");
    CComBSTR left(u"left");
    // The out value starts non-null to show that the failing getter clears it. `left` still owns
    // the string and frees it.
    BSTR file = left.m_str;
    EXPECT_EQ(remote_->get_CommandTreeFile(&file), E_NOTIMPL);
    EXPECT_EQ(file, nullptr) << "no name";
    const auto seen = take_error();
    // The error names the remote-server interface, the one the call was made on, and not the
    // adapter's dispatch interface.
    EXPECT_EQ(seen.iid, DrummelLib::IKvRemoteServer::iid);
    EXPECT_EQ(seen.source, "Quor.ExecAdapter.Ferrick");
    EXPECT_EQ(seen.description, "Not implemented");
    CComBSTR message;
    // Starts at -1 so that the expected 0 must have been written by the call.
    LONG code = -1;
    EXPECT_EQ(remote_->PopPendingError(&message, &code), S_OK);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(message.m_str, nullptr);

    DOUBLE dbm = 0;
    EXPECT_EQ(power(dbm), S_OK);
    EXPECT_DOUBLE_EQ(dbm, -3.25);
    // The level changes between two readings, which shows that each reading goes to the controller
    // and none is remembered.
    control_->put_Level(1310, -5.5);
    EXPECT_EQ(power(dbm), S_OK);
    EXPECT_DOUBLE_EQ(dbm, -5.5);

    // Its own status registers.
    CComQIPtr<DrummelLib::IKvScpiModel> model(adapter_);
    // The status registers are on the adapter object itself, reached by another query on it.
    ASSERT_TRUE(model);
    SHORT enable = 0;
    EXPECT_EQ(model->put_Enable1(0x1234), S_OK);
    EXPECT_EQ(model->get_Enable1(&enable), S_OK);
    EXPECT_EQ(enable, 0x1234);

    // The reset is the instrument's default configuration.
    CComBSTR before;
    control_->get_Log(&before);
    EXPECT_EQ(remote_->Reset(), S_OK);
    CComBSTR after;
    control_->get_Log(&after);
    // Only the log's tail after `before` is compared, which shows that Reset caused exactly this
    // one controller operation.
    EXPECT_EQ(text(after).substr(text(before).size()), "RestoreDefaultConfig\n");
    // A second initialisation is the wrapped object's to refuse.
    EXPECT_EQ(initialize(), kSecondInitialization);
}

// The wrapped object is put in simulation unless options came, which it
// then takes as they are.
TEST_F(ExecAdapterTest, TheDefaultOptionsSimulateUnlessOptionsCame) {
    struct Case {
        const char16_t* options;
        LONG simulation;
    };
    // Null and empty both turn into the row's default and simulate; "REAL" replaces the default
    // and does not. "xxSIMULATEyy" also simulates, so the wrapped object accepts the word inside a
    // longer text.
    for (const Case& c : {Case{nullptr, 1}, Case{u"", 1}, Case{u"REAL", 0}, Case{u"xxSIMULATEyy", 1}}) {
        CComPtr<IClassFactory> factory;
        GetAdapterClassObject(Rows()[0].registration.clsid, IClassFactory::iid, reinterpret_cast<void**>(&factory));
        // Each case needs a new adapter, because a second initialisation of the same one is
        // refused. The old pointer is released first, since its address is then passed as an out
        // parameter.
        location_.Release();
        ASSERT_EQ(factory->CreateInstance(nullptr, Tavrick::IInitializeInstrumentLocation::iid,
                                          reinterpret_cast<void**>(&location_)),
                  S_OK);
        control_->Reset();
        ASSERT_EQ(initialize(c.options), S_OK);
        // Starts at a value that no case expects, so a getter that wrote nothing would fail the
        // comparison.
        LONG simulation = -1;
        control_->get_Simulation(&simulation);
        EXPECT_EQ(simulation, c.simulation) << (c.options ? quor::win::to_utf8(c.options) : "null");
    }
}

// Before an initialisation there is nothing to relay; a null out is
// refused before anything is called. Both with the adapter's error information.
TEST_F(ExecAdapterTest, NothingIsRelayedBeforeInitialisationOrIntoANullOut) {
    LONG state = 0;
    CComBSTR value;
    DOUBLE dbm = 0;
    LONG code = 0;
    // `before_only` marks calls with valid arguments, which fail only for want of a wrapped
    // object. The others pass a null out and must fail at any time.
    struct Call {
        const char* name;
        std::function<HRESULT()> run;
        bool before_only;
    };
    const std::vector<Call> calls = {
        {"get_State", [&] { return instrument_->get_State(&state); }, true},
        {"get_StateText", [&] { return instrument_->get_StateText(&value); }, true},
        {"RestoreDefaultConfig", [&] { return instrument_->RestoreDefaultConfig(); }, true},
        {"get_Identification", [&] { return remote_->get_Identification(&value); }, true},
        {"Reset", [&] { return remote_->Reset(); }, true},
        {"get_Power", [&] { return adapter_->get_Power(&dbm); }, true},
        {"get_State null", [&] { return instrument_->get_State(nullptr); }, false},
        {"get_StateText null", [&] { return instrument_->get_StateText(nullptr); }, false},
        {"get_Identification null", [&] { return remote_->get_Identification(nullptr); }, false},
        {"get_Options null", [&] { return remote_->get_Options(nullptr); }, false},
        {"PopPendingError null", [&] { return remote_->PopPendingError(nullptr, &code); }, false},
        {"get_Power null", [&] { return adapter_->get_Power(nullptr); }, false},
    };
    auto check_all = [&](bool initialized) {
        for (const Call& call : calls) {
            // Once initialised, these calls have an object to reach and are no longer expected to
            // fail.
            if (initialized && call.before_only) continue;
            EXPECT_EQ(call.run(), E_POINTER) << call.name;
            // The error is taken after each call, so the source and text checked belong to that
            // call.
            const auto seen = take_error();
            EXPECT_EQ(seen.source, "Quor.ExecAdapter.Ferrick") << call.name;
            EXPECT_EQ(seen.description, "Invalid pointer") << call.name;
        }
    };
    check_all(false);
    CComBSTR log;
    control_->get_Log(&log);
    // All twelve calls have run by now, and an empty log shows that none of them got as far as the
    // controller.
    EXPECT_EQ(text(log), "") << "no wrapped object, no controller";
    ASSERT_EQ(initialize(), S_OK);
    // The null outs are tried again with a wrapped object present, so the refusal cannot be put
    // down to its absence.
    check_all(true);
}

// What the controller answers, through the wrapped object: a failing power
// reading is the executive's failure; null texts and versions of another
// kind leave their field empty.
TEST_F(ExecAdapterTest, TheControllersAnswersReachTheExecutive) {
    ASSERT_EQ(initialize(), S_OK);
    control_->FailOperation(CComBSTR("get_Power"), E_FAIL);
    DOUBLE dbm = 0;
    // The failure code is the same through the dispatch member and through the direct call;
    // neither replaces it with a code of its own.
    EXPECT_EQ(power(dbm), E_FAIL);
    EXPECT_EQ(adapter_->get_Power(&dbm), E_FAIL);
    // Setting the operation's result back to S_OK ends the forced failure.
    control_->FailOperation(CComBSTR("get_Power"), S_OK);

    control_->put_Identifier(nullptr);
    control_->put_SerialNumber(nullptr);
    // Null texts become empty fields, but their commas remain and the version is still the fourth
    // field.
    EXPECT_EQ(identification(), "Quor Engineering Inc.,,,1.0");
    control_->put_DSPVersions(nullptr);
    EXPECT_EQ(identification(), "Quor Engineering Inc.,,,");
    // No elements from lower bound 0: the upper bound is -1, so the adapter finds no first version
    // and the identification still succeeds.
    SAFEARRAYBOUND none{0, 0};
    SAFEARRAY* empty = SafeArrayCreate(VT_BSTR, 1, &none);
    control_->put_DSPVersions(empty);
    SafeArrayDestroy(empty);
    EXPECT_EQ(identification(), "Quor Engineering Inc.,,,");
    SAFEARRAYBOUND two{2, 0};
    // Two elements, but of VT_I4: the type test stops the adapter before it would read a number as
    // a BSTR.
    SAFEARRAY* numbers = SafeArrayCreate(VT_I4, 1, &two);
    control_->put_DSPVersions(numbers);
    SafeArrayDestroy(numbers);
    EXPECT_EQ(identification(), "Quor Engineering Inc.,,,");
}

TEST_F(ExecAdapterTest, AWrappedServerThatIsNotRegisteredFailsTheInitialisation) {
    // Without the registration the ProgID lookup fails, and that failure carries the adapter's
    // error information.
    ASSERT_EQ(CallFerrick("DllUnregisterServer"), S_OK);
    EXPECT_TRUE(FAILED(initialize()));
    EXPECT_TRUE(take_error().present);
    LONG state = 0;
    // E_POINTER here shows that the failed initialisation left the adapter as it was before.
    EXPECT_EQ(instrument_->get_State(&state), E_POINTER) << "nothing kept";
    ASSERT_EQ(CallFerrick("DllRegisterServer"), S_OK);
    // The same adapter object is used again, so a failed attempt does not spoil it.
    EXPECT_EQ(initialize(), S_OK) << "a later initialisation tries again";
}

}  // namespace
