// The server as installed: its registration, its class's interfaces, and the
// definition files shipped under data/.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/com/activation.h"
#include "platform/com/registry_text.h"
#include "platform/win/registry.h"
#include "remote/error_definitions/tests/namorel_fixture.h"

namespace quor::remote::testing {
namespace {

constexpr char kClassKey[] = "CLSID\\{C58B6B52-FF43-4B69-9288-6642836439AE}";

// An absent optional is unequal to any string, so a missing key or value shows up as a failed
// comparison and not as a crash.
std::optional<std::string> Classes(const std::string& key, const std::string& name = {}) {
    return quor::com::reg::read_text(HKEY_CLASSES_ROOT, key, name);
}

class NamorelServerTest : public DefinitionsTest {};

// The environment has already called DllRegisterServer, so this test only reads. The expected
// texts repeat kClasses and kTypeLibrary in the server's source and have to change together with
// them.
TEST_F(NamorelServerTest, RegistrationWritesTheClassKeys) {
    EXPECT_EQ(Classes("Quor.Namorel.KvScpiErrDef.1"), "QUOR KvScpiErrDef Class");
    EXPECT_EQ(Classes("Quor.Namorel.KvScpiErrDef.1\\CLSID"), "{C58B6B52-FF43-4B69-9288-6642836439AE}");
    EXPECT_EQ(Classes("Quor.Namorel.KvScpiErrDef\\CurVer"), "Quor.Namorel.KvScpiErrDef.1");
    EXPECT_EQ(Classes("Quor.Namorel.KvScpiErrDef\\CLSID"), "{C58B6B52-FF43-4B69-9288-6642836439AE}");
    EXPECT_EQ(Classes(kClassKey), "QUOR KvScpiErrDef Class");
    EXPECT_EQ(Classes(std::string(kClassKey) + "\\ProgID"), "Quor.Namorel.KvScpiErrDef.1");
    EXPECT_EQ(Classes(std::string(kClassKey) + "\\VersionIndependentProgID"), "Quor.Namorel.KvScpiErrDef");
    // A marker key: its presence is what counts, so the test asks for the key and not for a text.
    EXPECT_TRUE(quor::com::reg::key_exists(HKEY_CLASSES_ROOT, std::string(kClassKey) + "\\Programmable"));
    EXPECT_EQ(Classes(std::string(kClassKey) + "\\InprocServer32", "ThreadingModel"), "Both");
    // COM loads the path stored here, so it must be the very module the environment loaded.
    EXPECT_EQ(Classes(std::string(kClassKey) + "\\InprocServer32"), NAMOREL_MODULE);
    EXPECT_EQ(Classes(std::string(kClassKey) + "\\TypeLib"), "{7E7FFFCE-EC36-446D-8B0E-D1E80C2CC9D7}");
    EXPECT_EQ(Classes("TypeLib\\{7E7FFFCE-EC36-446D-8B0E-D1E80C2CC9D7}\\1.0"), "QUOR Namorel 1.0 Type Library");
    EXPECT_EQ(Classes("Interface\\{EF36064C-E054-4319-831F-EC90A9D0D621}"), "IKvScpiErrDef");
}

TEST_F(NamorelServerTest, ClassAnswersItsInterfaces) {
    WriteStandardDescriptions();
    CComPtr<IKvScpiErrDef> object;
    ASSERT_EQ(Create(object), S_OK);

    CComQIPtr<ISupportErrorInfo> support(object);
    ASSERT_NE(support, nullptr);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IKvScpiErrDef::iid), S_OK);
    // S_FALSE is the regular answer for an interface that posts no error objects; it is not a
    // failure code.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IDispatch::iid), S_FALSE);

    // Through IDispatch, as a script calls it: hRes, source, then the four
    // outputs by reference, the short name too: the method has no result.
    CComQIPtr<IDispatch> dispatch(object);
    ASSERT_NE(dispatch, nullptr);
    OLECHAR name[] = u"GetScpiErrInfo";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    // Scripts may bind to this number early, and the Invoke below passes it as a literal.
    EXPECT_EQ(id, 1);
    LONG code = 0, found = 5;
    BSTR text = nullptr, short_name = nullptr;
    CComBSTR source(u"abc.x");
    // Invoke takes its arguments last first: args[5] is hRes, the first parameter, and args[0] is
    // the short name, the last one.
    VARIANT args[6];
    for (VARIANT& arg : args) VariantInit(&arg);
    args[5].vt = VT_I4, args[5].lVal = E_FAIL;
    // The variant only borrows the string, which source frees. For that reason args is not cleared
    // at the end.
    args[4].vt = VT_BSTR, args[4].bstrVal = source;
    args[3].vt = VT_BYREF | VT_I4, args[3].plVal = &code;
    args[2].vt = VT_BYREF | VT_BSTR, args[2].pbstrVal = &text;
    args[1].vt = VT_BYREF | VT_I4, args[1].plVal = &found;
    args[0].vt = VT_BYREF | VT_BSTR, args[0].pbstrVal = &short_name;
    DISPPARAMS params{args, nullptr, 6, 0};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(dispatch->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
              S_OK);
    // Only the description file was written, so there is no index, no source is known, and the
    // call gives the fallback number -300 with found set to 0.
    EXPECT_EQ(code, -300);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(quor::com::bstr_view(text), u"Device-specific error");
    EXPECT_EQ(result.vt, VT_EMPTY);
    EXPECT_EQ(quor::com::bstr_view(short_name), u"compo:ABC.X");
    // Strings returned by reference belong to the caller.
    SysFreeString(text);
    SysFreeString(short_name);
    VariantClear(&result);
}

TEST_F(NamorelServerTest, ClassRefusesAnOuterObject) {
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_KvScpiErrDef, CLSCTX_INPROC_SERVER, nullptr, IClassFactory::iid,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    IUnknown* object = nullptr;
    // The factory serves as a handy non-null outer object. IUnknown is requested because
    // aggregation permits no other interface, which leaves the outer object as the only reason for
    // a refusal.
    EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory.p), IUnknown::iid,
                                      reinterpret_cast<void**>(&object)),
              CLASS_E_NOAGGREGATION);
}

// The files that set-up installs into the command-tree directory.
class ShippedDefinitionsTest : public DefinitionsTest {
protected:
    // The files are copied before Create, since the object reads them only while it is activated.
    // A copy that fails throws and so fails the test.
    void SetUp() override {
        DefinitionsTest::SetUp();
        for (const char* name : {"KvErrorDesc.xml", "ErrorFiles.xml", "KvTelemandErrors.xml"})
            std::filesystem::copy_file(std::filesystem::path(QUOR_DATA_DIR) / name, Folder() / name);
        ASSERT_EQ(Create(object_), S_OK);
    }
    CComPtr<IKvScpiErrDef> object_;
};

TEST_F(ShippedDefinitionsTest, ExecutiveErrorsMapToTheirScpiNumbers) {
    struct Case {
        HRESULT hr;
        LONG code;
        const char16_t* text;
    };
    const Case cases[] = {
        {hr(0xC0041010), -222, u"Data out of range"},
        {hr(0xC0040071), -113, u"Undefined header"},
        {hr(0xC0040067), -103, u"Invalid separator"},
        {hr(0xC004100A), -410, u"Query INTERRUPTED"},
        {hr(0xC004100B), -420, u"Query UNTERMINATED"},
        {hr(0xC004100D), -440, u"Query UNTERMINATED after indefinite response"},
        {hr(0xC0041017), -350, u"Queue overflow"},
        {E_FAIL, -300, u"Device-specific error"},
    };
    // Both sources belong to the component "Telemand", so the whole table must give the same
    // answers for either. E_FAIL has no entry there and shows the fallback: found is 1, the code
    // -300.
    for (const char16_t* source : {u"QUOR.Morvane.KvMain.1", u"Quor.InstrumentXXXX"}) {
        for (const Case& c : cases) {
            const Translation t = Translate(object_, c.hr, source);
            EXPECT_EQ(t.result, S_OK);
            EXPECT_EQ(t.found, 1);
            EXPECT_EQ(t.code, c.code) << std::hex << c.hr;
            EXPECT_EQ(t.text, c.text);
            EXPECT_EQ(t.short_name, u"Telemand");
        }
    }
    const Translation unknown = Translate(object_, E_FAIL, u"Quor.Unknown.1");
    EXPECT_EQ(unknown.code, -300);
    EXPECT_EQ(unknown.text, u"Device-specific error");
}

// Finds the codes by plain text search, independent of the server's XML reading, so an entry that
// the server passed over would show up here.
TEST_F(ShippedDefinitionsTest, EveryListedCodeHasAScpiText) {
    std::ifstream file(Folder() / "KvTelemandErrors.xml");
    std::stringstream text;
    text << file.rdbuf();
    const std::string content = text.str();
    const std::string open = "<HRESULT>0x", close = "</HRESULT>";
    int codes = 0;
    for (auto at = content.find(open); at != std::string::npos; at = content.find(open, at + 1), ++codes) {
        // The "0x" is part of the opening text, so an entry of 0xC0041010 gives the digits
        // "C0041010".
        const std::string digits = content.substr(at + open.size(), content.find(close, at) - at - open.size());
        // Parsed as unsigned because failure codes have the top bit set and do not fit a signed
        // 32-bit number; the cast then gives the negative HRESULT.
        const HRESULT code = static_cast<HRESULT>(std::stoul(digits, nullptr, 16));
        const Translation t = Translate(object_, code, u"QUOR.Morvane.KvMain.1");
        EXPECT_EQ(t.result, S_OK) << digits;
        // GetScpiErrInfo also gives -300 for codes it does not find, so a listed code must map to
        // some other number for this check to mean anything.
        EXPECT_NE(t.code, -300) << digits;
        EXPECT_GT(t.text.Length(), 0u) << digits;
    }
    // Guards against a search that matches nothing and passes without testing. The count has to
    // follow the shipped file when entries are added or removed.
    EXPECT_EQ(codes, 41);
}

}  // namespace
}  // namespace quor::remote::testing
