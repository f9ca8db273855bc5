#include <dlfcn.h>
#include <gmock/gmock.h>

#include "controls/rimbolt_interfaces.h"
#include "platform/com/activation.h"
#include "platform/com/ccombstr.h"
#include "platform/com/guid_text.h"
#include "platform/controls/property_bag.h"
#include "platform/controls/tests/offscreen.h"
#include "platform/win/reg_key.h"
#include "platform/win/tests/temp_root.h"
#include "platform/win/text.h"

namespace {

// The module's entry points, loaded from its file in a fresh machine root.
class RimboltRegistration : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        quor::controls::testing::OffscreenApplication();
        module_ = ::dlopen(RIMBOLT_MODULE, RTLD_NOW);
        ASSERT_NE(module_, nullptr) << ::dlerror();
    }
    void TearDown() override {
        if (module_) ::dlclose(module_);
        TempRootTest::TearDown();
    }
    HRESULT Call(const char* entry) {
        auto function = reinterpret_cast<HRESULT (*)()>(::dlsym(module_, entry));
        return function ? function() : E_FAIL;
    }
    static bool HasKey(const CLSID& clsid, const char* sub) {
        CRegKey key;
        const std::u16string path = u"CLSID\\" + quor::win::to_utf16(quor::com::to_string(clsid)) +
                                    (*sub ? u"\\" : u"") + quor::win::to_utf16(sub);
        return key.Open(HKEY_CLASSES_ROOT, path.c_str(), KEY_READ) == ERROR_SUCCESS;
    }
    void* module_ = nullptr;
};

TEST_F(RimboltRegistration, RegistersTwiceAndResolvesBothProgIds) {
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"RIMBOLT.BrelBttn", &clsid), S_OK);
    EXPECT_EQ(clsid, RIMBOLTLib::CLSID_BrelBttn);
    ASSERT_EQ(CLSIDFromProgID(u"RIMBOLT.BrelStaticCtrl.", &clsid), S_OK);
    EXPECT_EQ(clsid, RIMBOLTLib::CLSID_BrelStatic);
    EXPECT_TRUE(HasKey(RIMBOLTLib::CLSID_BrelBttn, "Insertable"));
    EXPECT_FALSE(HasKey(RIMBOLTLib::CLSID_BrelStatic, "Insertable"));
    EXPECT_TRUE(HasKey(RIMBOLTLib::CLSID_BrelStatic, "Control"));
    CRegKey misc;
    ASSERT_EQ(misc.Open(HKEY_CLASSES_ROOT,
                        (u"CLSID\\" + quor::win::to_utf16(quor::com::to_string(RIMBOLTLib::CLSID_BrelBttn)) +
                         u"\\MiscStatus\\1")
                            .c_str(),
                        KEY_READ),
              ERROR_SUCCESS);
    char16_t text[32];
    ULONG chars = 32;
    ASSERT_EQ(misc.QueryStringValue(nullptr, text, &chars), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(text), u"131473");
}

TEST_F(RimboltRegistration, BothControlsAreMadeByTheirClasses) {
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
        CComPtr<RIMBOLTLib::_DBrelBttn> button;
        ASSERT_EQ(button.CoCreateInstance(RIMBOLTLib::CLSID_BrelBttn, nullptr, CLSCTX_INPROC_SERVER), S_OK);
        SHORT depth = 0;
        EXPECT_EQ(button->get_ShadowDepth(&depth), S_OK);
        EXPECT_EQ(depth, 2);
        CComPtr<RIMBOLTLib::_DBrelStatic> label;
        ASSERT_EQ(label.CoCreateInstance(RIMBOLTLib::CLSID_BrelStatic, nullptr, CLSCTX_INPROC_SERVER), S_OK);
        CComBSTR caption;
        EXPECT_EQ(label->get_Caption(&caption), S_OK);
        EXPECT_EQ(std::u16string(caption.m_str), u"Static");
        CComQIPtr<IPersistPropertyBag> bag(label);
        EXPECT_TRUE(bag);
    }
    CoUninitialize();
}

TEST_F(RimboltRegistration, UnregisteringWithoutTheTypeLibraryKeepsTheClasses) {
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    ASSERT_EQ(Call("DllUnregisterServer"), S_OK);
    EXPECT_FALSE(HasKey(RIMBOLTLib::CLSID_BrelBttn, ""));
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    CRegKey typelib;
    ASSERT_EQ(typelib.Open(HKEY_CLASSES_ROOT, u"TypeLib"), ERROR_SUCCESS);
    ASSERT_EQ(typelib.RecurseDeleteKey(quor::win::to_utf16(quor::com::to_string(RIMBOLTLib::LIBID_RIMBOLTLib)).c_str()),
              ERROR_SUCCESS);
    EXPECT_EQ(Call("DllUnregisterServer"), static_cast<HRESULT>(0x80040200));
    EXPECT_TRUE(HasKey(RIMBOLTLib::CLSID_BrelBttn, ""));
}

}  // namespace
