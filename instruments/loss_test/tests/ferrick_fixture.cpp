#include "instruments/loss_test/tests/ferrick_fixture.h"

#include "platform/win/text.h"

namespace ferrick_testing {

void FerrickTest::SetUp() {
    RegistryRootTest::SetUp();
    ASSERT_EQ(ControlerWq31::register_stand_in(), S_OK);
    ASSERT_EQ(ControlerWq31::get_simulation(&control_), S_OK);
    control_->Reset();
    ASSERT_EQ(create(Tavrick::IMonoModuleInstrument::iid, reinterpret_cast<void**>(&module_)), S_OK);
    ASSERT_EQ(module_->QueryInterface(Tavrick::IInstrument::iid, reinterpret_cast<void**>(&instrument_)), S_OK);
    ASSERT_EQ(module_->QueryInterface(Tavrick::IInitializeInstrumentLocation::iid,
                                      reinterpret_cast<void**>(&location_)),
              S_OK);
    // Throws away the log of the creation, so a test sees just the calls it causes itself.
    calls();
}

// The interface pointers go before the base class takes down the registry root.
void FerrickTest::TearDown() {
    location_.Release();
    instrument_.Release();
    module_.Release();
    control_.Release();
    RegistryRootTest::TearDown();
}

HRESULT FerrickTest::create(REFIID riid, void** object) const {
    CComPtr<IClassFactory> factory;
    const HRESULT got =
        quor::com::GetClassObject<Ferrick::CFerrick>(IClassFactory::iid, reinterpret_cast<void**>(&factory));
    if (FAILED(got)) return got;
    return factory->CreateInstance(nullptr, riid, object);
}

std::string FerrickTest::calls() {
    CComBSTR log;
    control_->get_Log(&log);
    const std::string all = text(log);
    // After a log of "put_Simulation 0\n", 17 characters, the next call starts at 17. The min
    // keeps substr from throwing if the log has become shorter.
    const std::string fresh = all.substr(std::min(seen_, all.size()));
    seen_ = all.size();
    return fresh;
}

void FerrickTest::initialize(const char16_t* options) {
    CComBSTR words(options);
    ASSERT_EQ(location_->Initialize(0, 0, 3, 0, nullptr, words), S_OK);
}

LONG FerrickTest::state() const {
    // A value outside the states, so a get_State that writes nothing shows up in the test.
    LONG value = -99;
    EXPECT_EQ(instrument_->get_State(&value), S_OK);
    return value;
}

std::string FerrickTest::state_text() const {
    CComBSTR value;
    EXPECT_EQ(instrument_->get_StateText(&value), S_OK);
    return text(value);
}

// A null BSTR gets a text of its own, so tests can tell it from an empty one.
std::string text(BSTR value) { return value ? quor::win::to_utf8(quor::win::wide_view(value)) : "(null)"; }

}  // namespace ferrick_testing
