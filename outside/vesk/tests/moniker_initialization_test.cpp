// The instrument moniker initialises what it creates, once: by the chassis
// entry's option text, else at the module's address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outside/tavrick/instrument.h"
#include "outside/vesk/platform_stand_in.h"
#include "platform/com/activation.h"
#include "platform/com/ccombstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/guid_text.h"
#include "platform/com/moniker.h"
#include "platform/win/tests/temp_root.h"

namespace vesk = quor::outside::vesk;

namespace {

// One class for each answer the moniker can get when it asks for the initialisation interfaces:
// both, the location one alone, or neither.
constexpr CLSID kBothClass = "{4F0A6C2E-91B7-4D38-A5E6-0C7D2B9E1F83}"_guid;
constexpr CLSID kLocationClass = "{7B3E9D14-2A6F-4C81-9E05-B4D8F1A2C637}"_guid;
constexpr CLSID kNeitherClass = "{A2C85E37-6D19-4B4F-8E72-3F1B0D9C5A64}"_guid;

// Gives the probes a dispatch interface of their own, since Bind asks for IDispatch. The protected
// destructor keeps anyone from deleting a probe through this interface; its lifetime is left to
// the reference count.
struct IMonikerProbe : IDispatch {
    static constexpr IID iid = "{E61D3B82-5C47-4A09-B3F8-9D2E7A1C4B56}"_guid;

protected:
    ~IMonikerProbe() = default;
};

// The probes are made by class factories inside the bind, so the test never holds their concrete
// type; they report through this shared list instead.
std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}
// What every probe's Initialize returns, set by the test before it binds.
HRESULT g_result = S_OK;

}  // namespace

// The table is empty because no member is called by name. The specialisation has to stand before
// the probe classes, ahead of any use that would instantiate the general template.
template <>
inline const quor::com::DispatchTable& quor::com::dispatch_table<IMonikerProbe>() {
    static const DispatchTable table{};
    return table;
}

namespace {

std::string Narrow(BSTR text) { return quor::com::to_utf8(quor::com::bstr_view(text)); }

class BothProbe : public quor::com::ComObject<BothProbe, IMonikerProbe, Tavrick::IInitializeInstrument,
                                              Tavrick::IInitializeInstrumentLocation> {
public:
    HRESULT Initialize(BSTR name, BSTR options) override {
        Calls().push_back("text " + Narrow(name) + " " + Narrow(options));
        return g_result;
    }
    // The two trailing strings are not recorded, so the tests fix only the four address numbers.
    HRESULT Initialize(SHORT card, SHORT link, SHORT unit, SHORT slot, BSTR, BSTR) override {
        Calls().push_back("location " + std::to_string(card) + "." + std::to_string(link) + "." +
                          std::to_string(unit) + "." + std::to_string(slot));
        return g_result;
    }
};

class LocationProbe
    : public quor::com::ComObject<LocationProbe, IMonikerProbe, Tavrick::IInitializeInstrumentLocation> {
public:
    HRESULT Initialize(SHORT card, SHORT link, SHORT unit, SHORT slot, BSTR, BSTR) override {
        Calls().push_back("location " + std::to_string(card) + "." + std::to_string(link) + "." +
                          std::to_string(unit) + "." + std::to_string(slot));
        return g_result;
    }
};

class NeitherProbe : public quor::com::ComObject<NeitherProbe, IMonikerProbe> {};

// `result` is what the probe's Initialize returns, `bind` what the first bind must return, and
// `calls` the whole log after all binds of the case.
struct BindCase {
    CLSID clsid;
    const char16_t* options;
    HRESULT result;
    HRESULT bind;
    std::vector<std::string> calls;
};

class MonikerInitialization : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(vesk::RegisterPlatformClasses(), S_OK);
        Register<BothProbe>(kBothClass);
        Register<LocationProbe>(kLocationClass);
        Register<NeitherProbe>(kNeitherClass);
        Calls().clear();
        g_result = S_OK;
    }
    // Class objects are revoked and the bound instruments dropped, by serving an empty chassis,
    // while COM is still initialised; CoUninitialize has to come after them.
    void TearDown() override {
        for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
        vesk::RevokePlatformClasses();
        vesk::SetChassis({});
        CoUninitialize();
        TempRootTest::TearDown();
    }
    template <class T>
    void Register(REFCLSID clsid) {
        CComPtr<IClassFactory> factory;
        // The extra parentheses keep the comma between the template arguments from splitting the
        // macro's arguments.
        ASSERT_EQ((quor::com::ComObject<quor::com::ClassFactory<T>, IClassFactory>::CreateInstance(factory)), S_OK);
        DWORD cookie = 0;
        ASSERT_EQ(CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
        cookies_.push_back(cookie);
    }
    // Serving a chassis drops the instruments bound before, so each case starts with an object not
    // yet made. The address must match the one Bind puts into its display name.
    static void Serve(REFCLSID clsid, const char16_t* options) {
        vesk::ChassisInstrument instrument;
        instrument.name = u"Transport";
        instrument.class_id = quor::com::to_utf16(quor::com::to_string(clsid));
        instrument.options = options;
        vesk::Chassis chassis;
        chassis.modules.push_back({.logical_number = 1, .physical_address = u"0.2.1.3", .user_given_name = u"",
                                   .instrument = instrument});
        vesk::SetChassis(chassis);
    }
    static HRESULT Bind(REFCLSID clsid) {
        const std::u16string name =
            u"QUOR.instrument:addr(0.2.1.3!" + quor::com::to_utf16(quor::com::to_string(clsid)) + u"):";
        // The reference is released on return, so a second bind finds the same object only if the
        // moniker itself keeps it.
        CComPtr<IDispatch> object;
        return CoGetObject(name.c_str(), nullptr, IDispatch::iid, reinterpret_cast<void**>(&object));
    }

    std::vector<DWORD> cookies_;
};

}  // namespace

TEST_F(MonikerInitialization, InitializesWhatItCreatesOnce) {
    const BindCase cases[] = {
        {kBothClass, u"/DEMO", S_OK, S_OK, {"text Transport /DEMO"}},
        {kBothClass, u"", S_OK, S_OK, {"location 0.2.1.3"}},
        {kLocationClass, u"/DEMO", S_OK, S_OK, {"location 0.2.1.3"}},
        {kNeitherClass, u"/DEMO", S_OK, S_OK, {}},
        {kBothClass, u"/DEMO", E_INVALIDARG, E_INVALIDARG, {"text Transport /DEMO"}},
    };
    for (const BindCase& bind : cases) {
        SCOPED_TRACE(quor::com::to_utf8(bind.options) + " " + quor::com::to_string(bind.clsid));
        Serve(bind.clsid, bind.options);
        Calls().clear();
        g_result = bind.result;
        EXPECT_EQ(Bind(bind.clsid), bind.bind);
        if (SUCCEEDED(bind.bind)) {
            EXPECT_EQ(Bind(bind.clsid), S_OK);  // the same object, not initialised again
        }
        // After two successful binds the log still has at most one entry, which shows that the
        // second one initialised nothing.
        EXPECT_EQ(Calls(), bind.calls);
    }
}
