/*
 * Loads the controls' module from its file and tests it as a COM server: registration, creation by
 * class id, the type library, and the property pages as a container uses them. The base fixture
 * gives a fresh registry root, so each test registers the module before it looks anything up.
 * Tests that create objects do so between CoInitializeEx and CoUninitialize, inside a block of
 * their own, so that the smart pointers release their objects before COM is shut down.
 */
#include <dlfcn.h>
#include <gmock/gmock.h>

#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include "controls/rimbolt_interfaces.h"
#include "platform/com/activation.h"
#include "platform/com/ccombstr.h"
#include "platform/com/guid_text.h"
#include "platform/com/task_memory.h"
#include "platform/com/tests/type_library_reading.h"
#include "platform/controls/page_object.h"
#include "platform/controls/property_bag.h"
#include "platform/controls/window_handle.h"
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
        // The pages are Qt widgets, and Qt needs its application object before the first widget is
        // made.
        quor::controls::testing::OffscreenApplication();
        // RTLD_NOW resolves the module's functions at once, so a missing one fails here with a
        // message and not in the middle of a test.
        module_ = ::dlopen(RIMBOLT_MODULE, RTLD_NOW);
        ASSERT_NE(module_, nullptr) << ::dlerror();
    }
    void TearDown() override {
        // TearDown runs even when the assertion in SetUp failed, and then there is no module to
        // close.
        if (module_) ::dlclose(module_);
        TempRootTest::TearDown();
    }
    HRESULT Call(const char* entry) {
        auto function = reinterpret_cast<HRESULT (*)()>(::dlsym(module_, entry));
        // An entry point the module does not export gives E_FAIL, so the test fails on the result
        // instead of calling a null pointer.
        return function ? function() : E_FAIL;
    }
    // An empty sub asks for the class's own key. The second backslash is then left out, so the
    // path ends with the class id.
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
    // The second call finds the keys already there and must succeed all the same.
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"RIMBOLT.BrelBttn", &clsid), S_OK);
    EXPECT_EQ(clsid, RIMBOLTLib::CLSID_BrelBttn);
    // The dot at the end is part of this ProgID.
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
    // On input this is the buffer's size in characters; the call replaces it with the length read.
    // The null name asks for the key's default value.
    ULONG chars = 32;
    ASSERT_EQ(misc.QueryStringValue(nullptr, text, &chars), ERROR_SUCCESS);
    // The status bits are stored as decimal text, not as a number.
    EXPECT_EQ(std::u16string(text), u"131473");
}

TEST_F(RimboltRegistration, BothControlsAreMadeByTheirClasses) {
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
        CComPtr<RIMBOLTLib::_DBrelBttn> button;
        ASSERT_EQ(button.CoCreateInstance(RIMBOLTLib::CLSID_BrelBttn, nullptr, CLSCTX_INPROC_SERVER), S_OK);
        // Starts at 0, so that the 2 must come from the new control.
        SHORT depth = 0;
        EXPECT_EQ(button->get_ShadowDepth(&depth), S_OK);
        EXPECT_EQ(depth, 2);
        CComPtr<RIMBOLTLib::_DBrelStatic> label;
        ASSERT_EQ(label.CoCreateInstance(RIMBOLTLib::CLSID_BrelStatic, nullptr, CLSCTX_INPROC_SERVER), S_OK);
        CComBSTR caption;
        EXPECT_EQ(label->get_Caption(&caption), S_OK);
        EXPECT_EQ(std::u16string(caption.m_str), u"Static");
        CComQIPtr<IPersistPropertyBag> bag(label);
        // CComQIPtr stays null when the object refuses the interface.
        EXPECT_TRUE(bag);
    }
    CoUninitialize();
}

TEST_F(RimboltRegistration, UnregisteringWithoutTheTypeLibraryKeepsTheClasses) {
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    ASSERT_EQ(Call("DllUnregisterServer"), S_OK);
    // With the type library registered, unregistering removes the class keys. The module is then
    // registered again for the second half.
    EXPECT_FALSE(HasKey(RIMBOLTLib::CLSID_BrelBttn, ""));
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    CRegKey typelib;
    ASSERT_EQ(typelib.Open(HKEY_CLASSES_ROOT, u"TypeLib"), ERROR_SUCCESS);
    // Deletes the library's key with everything below it, while the class keys stay.
    ASSERT_EQ(typelib.RecurseDeleteKey(quor::win::to_utf16(quor::com::to_string(RIMBOLTLib::LIBID_RIMBOLTLib)).c_str()),
              ERROR_SUCCESS);
    // The call fails over the missing library, and the button's key is still there afterwards. The
    // cast is needed because the literal is too large for a signed HRESULT.
    EXPECT_EQ(Call("DllUnregisterServer"), static_cast<HRESULT>(0x80040200));
    EXPECT_TRUE(HasKey(RIMBOLTLib::CLSID_BrelBttn, ""));
}

// The library lists its six entries in its own order, and a control's
// IDispatch answers with the same description.
TEST_F(RimboltRegistration, TheTypeLibraryDescribesBothControls) {
    using namespace quor::com::testing;
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    // Asks for version 1.2 in US English.
    const BrowsedLibrary library = BrowseRegisteredTypeLibrary(RIMBOLTLib::LIBID_RIMBOLTLib, 1, 2, 0x409);
    EXPECT_EQ(library.help, "Rimbolt ActiveX Control module");
    const struct {
        const char* name;
        TYPEKIND kind;
        WORD flags;
        const char* help;
    } expected[] = {
        {"_DBrelBttn", TKIND_DISPATCH, TYPEFLAG_FHIDDEN, "Dispatch interface for Quor BrelBttn Control"},
        {"_DBrelBttnEvents", TKIND_DISPATCH, 0, "Event interface for Quor BrelBttn Control"},
        {"BrelBttn", TKIND_COCLASS, TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL, "Quor BrelBttn Control"},
        {"_DBrelStatic", TKIND_DISPATCH, TYPEFLAG_FHIDDEN, "Dispatch interface for Quor BrelStatic Control"},
        {"_DBrelStaticEvents", TKIND_DISPATCH, 0, "Event interface for Quor BrelStatic Control"},
        {"BrelStatic", TKIND_COCLASS, TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL, "Quor BrelStatic Control"},
    };
    // Must stop the test on a mismatch, since the loop indexes both lists by the same number.
    ASSERT_EQ(library.types.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(library.types[i].name, expected[i].name);
        EXPECT_EQ(library.types[i].kind, expected[i].kind);
        // Checks that the expected flags are set and allows others beside them. An expected 0
        // therefore accepts whatever flags the entry has.
        EXPECT_EQ(library.types[i].flags & expected[i].flags, expected[i].flags);
        EXPECT_EQ(library.types[i].help, expected[i].help);
    }
    // The method's own name comes first, followed by its parameter's.
    EXPECT_EQ(library.type("_DBrelBttn")->member("ConnectTo")->names,
              (std::vector<std::string>{"ConnectTo", "idConnector"}));
    EXPECT_EQ(library.type("_DBrelBttnEvents")->members.size(), 4u);

    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
        CComPtr<RIMBOLTLib::_DBrelStatic> label;
        ASSERT_EQ(label.CoCreateInstance(RIMBOLTLib::CLSID_BrelStatic, nullptr, CLSCTX_INPROC_SERVER), S_OK);
        CComPtr<ITypeInfo> info;
        ASSERT_EQ(label->GetTypeInfo(0, 0, &info), S_OK);
        BSTR name = nullptr, doc = nullptr;
        // MEMBERID_NIL asks about the type itself rather than one of its members. The two null
        // pointers leave out the help context and the help file.
        ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr), S_OK);
        EXPECT_EQ(std::u16string(quor::com::bstr_view(doc)), u"Dispatch interface for Quor BrelStatic Control");
        // Both strings were handed over to the caller, who has to free them.
        SysFreeString(name);
        SysFreeString(doc);
    }
    CoUninitialize();
}

// A container's page site: the status changes the page tells it.
class PageSite : public quor::com::ComObject<PageSite, IPropertyPageSite> {
public:
    HRESULT OnStatusChange(DWORD flags) override {
        // Every call is kept in order, so a test can look for one combination of flags among
        // several.
        changes.push_back(flags);
        return S_OK;
    }
    HRESULT GetLocaleID(LCID* locale) override {
        *locale = 0x409;
        return S_OK;
    }
    HRESULT GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
    // S_FALSE tells the page that the site did not handle the key.
    HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }
    std::vector<DWORD> changes;
};

// Reads or writes a property by name through IDispatch, as a script would. With put it writes and
// returns 0; without it, it returns the value as a LONG.
LONG Property(IDispatch* control, const char16_t* name, const VARIANT* put = nullptr) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = 0;
    EXPECT_EQ(control->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    CComVariant value;
    // A property put must pass its new value as an argument with this reserved name; Invoke
    // rejects it otherwise. A get passes no arguments, so both counts are 0.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{const_cast<VARIANT*>(put), put ? &named : nullptr, put ? 1u : 0u, put ? 1u : 0u};
    EXPECT_EQ(control->Invoke(id, IID_NULL, 0, put ? DISPATCH_PROPERTYPUT : DISPATCH_PROPERTYGET, &params,
                              put ? nullptr : &value, nullptr, nullptr),
              S_OK);
    // The comma expression converts the result in place before reading lVal, because a property
    // such as ShadowDepth is a SHORT.
    return put ? 0 : (value.ChangeType(VT_I4), value.lVal);
}

// Each page's class makes a page object that a container shows in its own
// window through IPropertyPage: it loads the control, tells its site of an
// edit, applies only what its checks let through, and goes with Deactivate.
TEST_F(RimboltRegistration, BothPagesEditTheirControlThroughIPropertyPage) {
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    const std::pair<CLSID, CLSID> pages[] = {{RIMBOLTLib::CLSID_BrelBttnPropPage, RIMBOLTLib::CLSID_BrelBttn},
                                             {RIMBOLTLib::CLSID_BrelStaticPropPage, RIMBOLTLib::CLSID_BrelStatic}};
    for (const auto& [page_class, control_class] : pages) {
        CComPtr<IDispatch> control;
        ASSERT_EQ(control.CoCreateInstance(control_class, nullptr, CLSCTX_INPROC_SERVER), S_OK);
        // The low byte of a colour is red, so this value later appears as 255 in field 205.
        const CComVariant blue(static_cast<LONG>(0x0000FF));
        Property(control, u"TextColor", &blue);
        CComPtr<IPropertyPage> page;
        ASSERT_EQ(page.CoCreateInstance(page_class, nullptr, CLSCTX_INPROC_SERVER), S_OK);

        PROPPAGEINFO info{};
        ASSERT_EQ(page->GetPageInfo(&info), S_OK);
        EXPECT_EQ(std::u16string(info.pszTitle), u"General");
        // The page allocated the title, and the caller has to free it.
        CoTaskMemFree(info.pszTitle);
        // The page's size is given in dialog units, 250 by 110, and GetPageInfo reports it in
        // pixels.
        const QSize size = quor::controls::DialogUnitsToPixels(0, 0, 250, 110).size();
        EXPECT_EQ(QSize(info.size.cx, info.size.cy), size);
        // The page has no window before Activate, so there is nothing to show yet.
        EXPECT_EQ(page->Show(1), E_UNEXPECTED);

        CComPtr<PageSite> site;
        ASSERT_EQ(PageSite::CreateInstance(&site.p), S_OK);
        ASSERT_EQ(page->SetPageSite(site), S_OK);
        IUnknown* objects[] = {control};
        ASSERT_EQ(page->SetObjects(1, objects), S_OK);
        QWidget frame;
        frame.resize(600, 400);
        frame.show();
        // Gives the Qt widget a window handle that Activate can take as the parent. Declared after
        // the frame, it is destroyed before it.
        const quor::controls::WindowHandle handle(frame);
        const RECT rect{10, 10, 10 + info.size.cx, 10 + info.size.cy};
        // A handle that belongs to no window is refused, and the page can still be activated
        // afterwards.
        EXPECT_EQ(page->Activate(reinterpret_cast<HWND>(std::uintptr_t{0x7FFF0}), &rect, TRUE), E_INVALIDARG);
        ASSERT_EQ(page->Activate(handle.Handle(), &rect, TRUE), S_OK);
        // The fields carry their ids as object names, so they can be found from outside the
        // module.
        auto* red = frame.findChild<QLineEdit*>("205");
        ASSERT_NE(red, nullptr);
        EXPECT_EQ(red->text(), "255");
        EXPECT_EQ(red->parentWidget()->geometry(), QRect(QPoint(10, 10), size));
        // Filling the fields from the control does not count as an edit.
        EXPECT_EQ(page->IsPageDirty(), S_FALSE);

        auto* depth = frame.findChild<QLineEdit*>("217");
        ASSERT_NE(depth, nullptr);
        depth->selectAll();
        // keyClicks sends real key events, and the selection makes the digit replace the old text.
        QTest::keyClicks(depth, "0");
        EXPECT_EQ(page->IsPageDirty(), S_OK);
        EXPECT_THAT(site->changes, ::testing::Contains(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE));
        // A depth of 0 is below the lowest allowed, 1, so nothing is applied: the control keeps 2
        // and the page stays dirty for another try.
        EXPECT_EQ(page->Apply(), E_FAIL);
        EXPECT_EQ(Property(control, u"ShadowDepth"), 2);
        EXPECT_EQ(page->IsPageDirty(), S_OK);
        depth->selectAll();
        QTest::keyClicks(depth, "3");
        red->selectAll();
        QTest::keyClicks(red, "7");
        EXPECT_EQ(page->Apply(), S_OK);
        // Red is 7 and the other two components stay 0.
        EXPECT_EQ(Property(control, u"TextColor"), 0x000007);
        EXPECT_EQ(Property(control, u"ShadowDepth"), 3);
        EXPECT_EQ(page->IsPageDirty(), S_FALSE);

        const RECT moved{0, 0, info.size.cx, info.size.cy};
        EXPECT_EQ(page->Move(&moved), S_OK);
        // The rectangle is relative to the parent window, so the page moves to the frame's corner.
        EXPECT_EQ(red->parentWidget()->pos(), QPoint(0, 0));
        EXPECT_EQ(page->Show(SW_HIDE), S_OK);
        // Asks about visibility relative to the frame, so the answer depends on the page's own
        // state and not on whether the frame is on screen.
        EXPECT_FALSE(red->isVisibleTo(&frame));
        EXPECT_EQ(page->Deactivate(), S_OK);
        // Deactivate destroys the page's widgets. From there on red and depth point to nothing, so
        // the field is looked up again by name.
        EXPECT_EQ(frame.findChild<QLineEdit*>("205"), nullptr);
    }
    CoUninitialize();
}

}  // namespace
