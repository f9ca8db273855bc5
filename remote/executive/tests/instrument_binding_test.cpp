// A server entry binding its instrument through the platform's module broker
// and instrument moniker, served by the platform stand-in.
#include <gtest/gtest.h>

#include <algorithm>

#include "outside/vesk/platform_stand_in.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/guid_text.h"
#include "remote/executive/tests/executive_fixture.h"
#include "remote/parser/central_log_trace.h"

using namespace quor::remote;
using namespace quor::remote::testing;
namespace vesk = quor::outside::vesk;

namespace {

constexpr CLSID kInstrumentClass = "{8E2B4C61-7A3D-4F95-B0C2-5D1E9F6A7B38}"_guid;

// Every test starts from an entry that is ready to bind: marked available, given a class that is
// registered in this process and a number the chassis knows. A test then spoils one of these to
// reach its failure.
class InstrumentBinding : public ExecutiveTest {
protected:
    void SetUp() override {
        ExecutiveTest::SetUp();
        // The logical_number 7 is the number given to NewEntry below, so the lookup succeeds; the
        // address is the part of the display name that the first test looks for.
        vesk::SetChassis(
            {.modules = {{.logical_number = 7, .physical_address = u"0.1.2.3", .user_given_name = u"", .instrument = {}}},
             .units = {},
             .option_enabled = false, .hardware = {}});
        ASSERT_EQ(vesk::RegisterPlatformClasses(), S_OK);
        CComPtr<IClassFactory> factory;
        ASSERT_EQ((quor::com::ComObject<quor::com::ClassFactory<FakeInstrument>, IClassFactory>::CreateInstance(factory)),
                  S_OK);
        ASSERT_EQ(CoRegisterClassObject(kInstrumentClass, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_),
                  S_OK);
        entry_ = NewEntry(7);
        entry_->InternalSetAvailable(VARIANT_TRUE);
        CComBSTR class_id(quor::com::to_string(kInstrumentClass).c_str());
        ASSERT_EQ(entry_->InternalSetClassId(class_id), S_OK);
    }
    void TearDown() override {
        // The entry goes first, while the classes it may have bound are still registered. The
        // empty chassis keeps this module from reaching a later test.
        entry_.Release();
        CoRevokeClassObject(cookie_);
        vesk::RevokePlatformClasses();
        vesk::SetChassis({});
        ExecutiveTest::TearDown();
    }
    VARIANT_BOOL Active() {
        // Starting from 1, which is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), makes a
        // getter that writes nothing fail either expectation.
        VARIANT_BOOL active = 1;
        entry_->get_ActiveState(&active);
        return active;
    }
    DWORD cookie_ = 0;
    CComPtr<CKvMonoServerEx> entry_;
};

}  // namespace

TEST_F(InstrumentBinding, BindsWithTheDisplayNameOfAddressAndClass) {
    // The level is raised around the start alone, because the address line looked up in the log
    // below is a trace; it goes back to 0 so that later calls log as usual.
    TraceLevel() = 2;
    ASSERT_EQ(entry_->put_ActiveState(VARIANT_TRUE), S_OK);
    TraceLevel() = 0;
    EXPECT_EQ(Active(), VARIANT_TRUE);
    const std::u16string expected =
        u"QUOR.instrument:addr(0.1.2.3!" + quor::com::to_utf16(quor::com::to_string(kInstrumentClass)) + u"):";
    EXPECT_EQ(vesk::BoundDisplayNames(), std::vector<std::u16string>{expected});
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(entry_->get_DispatchObject(&dispatch), S_OK);
    CComPtr<Tavrick::IInstrument> instrument;
    EXPECT_EQ(dispatch->QueryInterface(Tavrick::IInstrument::iid, reinterpret_cast<void**>(&instrument)), S_OK);
    const auto texts = LogTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "KvMonoServerEx instrument at physical address: 0.1.2.3"),
              texts.end());
}

TEST_F(InstrumentBinding, AModuleTheBrokerDoesNotKnowIsUnexpected) {
    // The chassis holds module 7 alone, so 9 finds no address and the start ends before any bind.
    entry_->put_LogicalIndex(9);
    EXPECT_EQ(entry_->put_ActiveState(VARIANT_TRUE), E_UNEXPECTED);
    EXPECT_EQ(Active(), VARIANT_FALSE);
    const auto texts = LogTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "UNEXPECTED in KvMonoServerEx::PerformStartup()."), texts.end());
}

TEST_F(InstrumentBinding, AFailingBindGivesItsResultAndStaysInactive) {
    CComBSTR unknown_class(u"QUOR.NoSuch.Instrument");
    entry_->InternalSetClassId(unknown_class);
    const HRESULT hr = entry_->put_ActiveState(VARIANT_TRUE);
    EXPECT_TRUE(FAILED(hr));
    // Tells a failed bind apart from the unknown module above: the result of the bind is handed on
    // and not replaced by E_UNEXPECTED.
    EXPECT_NE(hr, E_UNEXPECTED);
    EXPECT_EQ(Active(), VARIANT_FALSE);
}

TEST_F(InstrumentBinding, ANameTooLongForTheBufferRefusesTheStart) {
    CComBSTR long_class(std::u16string(300, u'x'));
    entry_->InternalSetClassId(long_class);
    EXPECT_EQ(entry_->put_ActiveState(VARIANT_TRUE), E_INVALIDARG);
    EXPECT_EQ(Active(), VARIANT_FALSE);
    // No name was bound, so the length is refused before the moniker is asked; a name cut to fit
    // would have shown up here.
    EXPECT_TRUE(vesk::BoundDisplayNames().empty());
}
