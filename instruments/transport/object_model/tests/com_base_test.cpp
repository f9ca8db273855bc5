// The identity every server object shares: error information for its own
// interface only, class information, a container without points, the
// method frame naming the object, the ProgID rule and the row-3 warning.
#include <gtest/gtest.h>

#include <string>

#include "instruments/transport/object_model/com_base.h"
#include "instruments/transport/object_model/object_model_interfaces.h"
#include "instruments/transport/object_model/pirrow_type_library.h"
#include "platform/com/multi_dispatch.h"
#include "platform/com/tests/registry_root.h"
#include "instruments/transport/object_model/tests/error_info_fixture.h"

namespace quor::transport {
namespace {

// The interface behind both ITestList classes below. get_Count has a null path that fails, and
// Refuse can return a success code carrying a warning, so the two together reach both kinds of
// error report.
struct ITestList : IDispatch {
    static constexpr IID iid = "{3C0A51E2-7B14-4E6D-9A82-5F1D0C7B3E41}"_guid;
    virtual HRESULT get_Count(LONG* count) = 0;
    virtual HRESULT Refuse() = 0;

protected:
    // The destructor is protected and not virtual, so no one can delete an object through this
    // interface; its life ends through Release.
    ~ITestList() = default;
};

// Shares get_Shared, with the same signature and the same dispatch id 2, with ISecondFace. Level
// exists here alone, so the test can tell which interface answered a call.
struct IFirstFace : IDispatch {
    static constexpr IID iid = "{3C0A51E2-7B14-4E6D-9A82-5F1D0C7B3E51}"_guid;
    virtual HRESULT get_Level(LONG* value) = 0;
    virtual HRESULT get_Shared(LONG* value) = 0;

protected:
    ~IFirstFace() = default;
};

// Depth (3) and Record (4) are missing from IFirstFace, so an Invoke with these ids succeeds only
// if the walk goes on past the first interface.
struct ISecondFace : IDispatch {
    static constexpr IID iid = "{3C0A51E2-7B14-4E6D-9A82-5F1D0C7B3E52}"_guid;
    virtual HRESULT get_Shared(LONG* value) = 0;
    virtual HRESULT get_Depth(LONG* value) = 0;
    virtual HRESULT Record(VARIANT_BOOL isError, LONG code) = 0;

protected:
    ~ISecondFace() = default;
};

}  // namespace
}  // namespace quor::transport

// An explicit specialisation must stand in a namespace enclosing the template and be declared
// before anything instantiates it. That is why the anonymous namespace is closed here and reopened
// before the first ComBase class.
template <>
inline const quor::com::DispatchTable& quor::com::dispatch_table<quor::transport::IFirstFace>() {
    using quor::transport::IFirstFace;
    // A function-local static is built once, on the first call, so every caller gets a reference
    // to the same table.
    static const DispatchTable table{prop_get(1, "Level", &IFirstFace::get_Level),
                                     prop_get(2, "Shared", &IFirstFace::get_Shared)};
    return table;
}
template <>
inline const quor::com::DispatchTable& quor::com::dispatch_table<quor::transport::ISecondFace>() {
    using quor::transport::ISecondFace;
    // Id 2 repeats the entry of the first table on purpose. Record names VT_BOOL for isError
    // because VARIANT_BOOL is a plain short, which the C++ type alone cannot tell from a VT_I2
    // argument.
    static const DispatchTable table{prop_get(2, "Shared", &ISecondFace::get_Shared),
                                     prop_get(3, "Depth", &ISecondFace::get_Depth),
                                     method(4, "Record", &ISecondFace::Record, {VT_BOOL, VT_EMPTY})};
    return table;
}

template <>
inline const quor::com::DispatchTable& quor::com::dispatch_table<quor::transport::ITestList>() {
    using quor::transport::ITestList;
    static const DispatchTable table{prop_get(1, "Count", &ITestList::get_Count),
                                     method(2, "Refuse", &ITestList::Refuse)};
    return table;
}

namespace quor::transport {
namespace {

// The frame test spells this CLSID out as text, so a change here has to be made there too.
constexpr CLSID kListClass = "{3C0A51E2-7B14-4E6D-9A82-5F1D0C7B3E42}"_guid;
constexpr CLSID kLayerClass = "{3C0A51E2-7B14-4E6D-9A82-5F1D0C7B3E43}"_guid;

// A class without a ProgID, as the collections are.
class ComTestList : public ComBase<ComTestList, kListClass, ITestList> {
public:
    // The lambda throws on null before it writes, and Frame turns the throw into the returned
    // E_POINTER plus error information for the interface passed to it.
    HRESULT get_Count(LONG* count) override {
        return Frame(ITestList::iid, [&] {
            if (!count) ComInstrumentErrorInfo::Throw(E_POINTER);
            *count = 3;
        });
    }
    // 0x503 comes back as 0x00040503: the severity bit is clear, so SUCCEEDED holds, the facility
    // is 4 (FACILITY_ITF) and the low word keeps the code.
    HRESULT Refuse() override { return ReportWarning(ITestList::iid, 0x503); }
};

// A class named as a layer class, with the ProgID of the rule.
class ComE3Injection : public ComBase<ComE3Injection, kLayerClass, ITestList> {
public:
    // The resulting ProgID contains the class name, so renaming the class also means changing the
    // text the frame test expects.
    const char* GetProgId() override { return LayerProgId<ComE3Injection>(); }
    // Leaves *count unwritten on success; the tests call it with null only, to see which name the
    // error carries.
    HRESULT get_Count(LONG* count) override {
        return Frame(ITestList::iid, [&] {
            if (!count) ComInstrumentErrorInfo::Throw(E_POINTER);
        });
    }
    HRESULT Refuse() override { return S_OK; }
};

using com_testing::thread_error;

TEST(ComBase, PromisesErrorInformationForItsOwnInterfaceOnly) {
    CComPtr<ComTestList> list;
    ASSERT_EQ(ComTestList::CreateInstance(&list.p), S_OK);
    CComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(list->QueryInterface(&support.p), S_OK);
    // S_FALSE is expected even for IDispatch and IUnknown, which ITestList derives from, and for
    // ISupportErrorInfo itself: the promise is tied to the exact IID and not to inheritance.
    const std::pair<IID, HRESULT> cases[] = {{ITestList::iid, S_OK},
                                             {IID_IDispatch, S_FALSE},
                                             {IID_IUnknown, S_FALSE},
                                             {ISupportErrorInfo::iid, S_FALSE},
                                             {IConnectionPointContainer::iid, S_FALSE}};
    for (const auto& [iid, expected] : cases) EXPECT_EQ(support->InterfaceSupportsErrorInfo(iid), expected);
}

TEST(ComBase, DescribesItsClassAndHasNoConnectionPoints) {
    CComPtr<ComTestList> list;
    ASSERT_EQ(ComTestList::CreateInstance(&list.p), S_OK);

    CComPtr<IProvideClassInfo2> classInfo;
    ASSERT_EQ(list->QueryInterface(&classInfo.p), S_OK);
    CComPtr<ITypeInfo> info;
    ASSERT_EQ(classInfo->GetClassInfo(&info.p), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->guid, kListClass);
    EXPECT_EQ(attributes->typekind, TKIND_COCLASS);
    // The TYPEATTR belongs to the type info that gave it out, so it goes back to that object
    // before the pointer is reused for the dual interface.
    info->ReleaseTypeAttr(attributes);
    // Starts as a non-null GUID, so finding GUID_NULL afterwards proves that the failing call
    // cleared its output.
    GUID source = kListClass;
    EXPECT_EQ(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), E_FAIL);
    EXPECT_EQ(source, GUID_NULL);

    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(list->QueryInterface(&container.p), S_OK);
    // The value 1 is a marker that is not dereferenced; it shows that the failed search writes
    // null instead of leaving the caller's pointer alone.
    IConnectionPoint* point = reinterpret_cast<IConnectionPoint*>(1);
    EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, &point), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point, nullptr);

    // Unlike GetClassInfo, which described the coclass, this describes the dual interface, so the
    // GUID is that of ITestList and not kListClass.
    CComPtr<ITypeInfo> dual;
    ASSERT_EQ(list->GetLastDispatchTypeInfo(&dual.p), S_OK);
    ASSERT_EQ(dual->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->guid, ITestList::iid);
    dual->ReleaseTypeAttr(attributes);
    EXPECT_EQ(list->GetLastDispatchTypeInfo(nullptr), E_POINTER);
}

TEST(ComBase, FrameNamesTheObjectByProgIdOrClsid) {
    const char* const expectedList = "{3C0A51E2-7B14-4E6D-9A82-5F1D0C7B3E42}";
    CComPtr<ComTestList> list;
    ASSERT_EQ(ComTestList::CreateInstance(&list.p), S_OK);
    // With no ProgID to name the object, the frame falls back to the CLSID in braces as the error
    // source.
    EXPECT_EQ(list->GetProgId(), nullptr);
    LONG count = 0;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(list->get_Count(nullptr), E_POINTER);
    com_testing::Reported error = thread_error();
    ASSERT_TRUE(error.present);
    EXPECT_EQ(error.guid, ITestList::iid);
    // 38 is the length of a GUID in braces: 32 hex digits, 4 hyphens and 2 braces. The range
    // constructor widens the ASCII characters one by one to UTF-16.
    EXPECT_EQ(error.source, std::u16string(expectedList, expectedList + 38));
    EXPECT_EQ(error.description, u"Invalid pointer");

    CComPtr<ComE3Injection> layer;
    ASSERT_EQ(ComE3Injection::CreateInstance(&layer.p), S_OK);
    EXPECT_STREQ(layer->GetProgId(), "Quor.Pirrow.ComE3Injection.1");
    EXPECT_EQ(layer->get_Count(nullptr), E_POINTER);
    error = thread_error();
    EXPECT_EQ(error.source, u"Quor.Pirrow.ComE3Injection.1");
}

TEST(ComBase, RowThreeWarningIsASuccessWithErrorInformation) {
    CComPtr<ComTestList> list;
    ASSERT_EQ(ComTestList::CreateInstance(&list.p), S_OK);
    EXPECT_EQ(list->Refuse(), 0x00040503);
    const com_testing::Reported error = thread_error();
    ASSERT_TRUE(error.present);
    EXPECT_EQ(error.guid, ITestList::iid);
    // A warning names the class itself, whereas an error raised through Frame on the same object
    // carries the CLSID.
    EXPECT_EQ(error.source, u"ComTestList");
    EXPECT_EQ(error.description, u"");
    // The object's own report keeps the value that was returned; ComTwoFaces below builds its
    // dispatch hook on this call.
    EXPECT_EQ(list->ErrorReport().GetLastHResult(), 0x00040503);
}

constexpr CLSID kTwoFacesClass = "{3C0A51E2-7B14-4E6D-9A82-5F1D0C7B3E53}"_guid;

// Two dual interfaces behind one IDispatch, the error report's last result
// being what the walk looks at after each interface.
class ComTwoFaces
    : public quor::com::CoclassDispatch<ComTwoFaces, ComBase<ComTwoFaces, kTwoFacesClass, IFirstFace, IFirstFace::iid,
                                                             LIBID_PirrowLib, quor::com::ConnectionPoints<>,
                                                             ISecondFace>> {
public:
    using coclass = quor::com::Coclass<quor::com::Implements<IFirstFace, IMPLTYPEFLAG_FDEFAULT>,
                                       quor::com::Implements<ISecondFace>>;

    // Assignment binds tighter than the comma, so this stores 10 and then returns S_OK. The
    // getters answer ten times their dispatch id, which makes a wrongly routed call visible.
    HRESULT get_Level(LONG* value) override { return *value = 10, S_OK; }
    HRESULT get_Depth(LONG* value) override { return *value = 30, S_OK; }
    // Returns S_OK whatever it records, so Invoke can learn of the warning only through
    // dispatch_recorded.
    HRESULT Record(VARIANT_BOOL isError, LONG code) override {
        ErrorReport().ReportError("ComTwoFaces", ISecondFace::iid, isError == VARIANT_TRUE, code,
                                  "Framing not served here");
        return S_OK;
    }

protected:
    // Hands the walk the last recorded result; without it a warning recorded by Record would be
    // lost behind its S_OK.
    HRESULT dispatch_recorded() override { return ErrorReport().GetLastHResult(); }

private:
    // One override fills the get_Shared slot of both interfaces, since the signatures match. Being
    // private does not matter, because calls arrive through the interfaces, where it is public.
    HRESULT get_Shared(LONG* value) override { return *value = 20, S_OK; }
};

TEST(ComBaseMultiDispatch, WalksTheDualInterfacesAndTurnsRecordedWarningsIntoExceptions) {
    CComPtr<ComTwoFaces> object;
    ASSERT_EQ(ComTwoFaces::CreateInstance(&object.p), S_OK);
    CComPtr<IDispatch> dispatch;
    // The class inherits IDispatch twice, once per face, so a plain conversion would be ambiguous;
    // QueryInterface picks the one to use.
    ASSERT_EQ(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch.p)), S_OK);
    DISPPARAMS none{};
    const std::pair<DISPID, LONG> gets[] = {{1, 10}, {2, 20}, {3, 30}};
    for (const auto& [id, expected] : gets) {
        VARIANT value{};
        EXPECT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr), S_OK);
        EXPECT_EQ(value.lVal, expected) << id;
    }

    // Both severity and code decide. Code 0x301 as a warning becomes an exception, the same code
    // as an error does not, and neither does the warning 0x00041234.
    const struct {
        bool isError;
        LONG code;
        HRESULT invoked;
    } records[] = {{false, 0x301, DISP_E_EXCEPTION}, {true, 0x301, S_OK}, {false, 0x00041234, S_OK}};
    for (const auto& r : records) {
        SCOPED_TRACE(r.code);
        VARIANT args[2];
        // DISPPARAMS holds arguments last to first: args[0] is code, the second parameter, and
        // args[1] is isError, the first.
        args[0].vt = VT_I4;  // in reverse order
        args[0].lVal = r.code;
        args[1].vt = VT_BOOL;
        args[1].boolVal = r.isError ? VARIANT_TRUE : VARIANT_FALSE;
        DISPPARAMS params{args, nullptr, 2, 0};
        // Zeroed on each pass, so the null description checked for the S_OK rows cannot be hidden
        // by text from an earlier row.
        EXCEPINFO exception{};
        EXPECT_EQ(dispatch->Invoke(4, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &exception, nullptr), r.invoked);
        if (r.invoked != DISP_E_EXCEPTION) {
            EXPECT_EQ(exception.bstrDescription, nullptr);
            continue;
        }
        EXPECT_EQ(exception.scode, 0x00040301);
        // wCode is the low word of scode: 0x00040301 gives 0x0301.
        EXPECT_EQ(exception.wCode, 0x0301);
        EXPECT_EQ(quor::com::bstr_view(exception.bstrDescription), u"Framing not served here");
        EXPECT_EQ(quor::com::bstr_view(exception.bstrSource), u"ComTwoFaces");
        // The caller owns the strings of a filled EXCEPINFO. SysFreeString accepts null, so a help
        // file that was not set needs no check.
        for (BSTR text : {exception.bstrSource, exception.bstrDescription, exception.bstrHelpFile})
            SysFreeString(text);
    }

    UINT count = 0;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 2u);
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
    // Two interfaces give the valid indexes 0 and 1, so 2 is the first one out of range; the
    // marker pointer must come back null.
    EXPECT_EQ(dispatch->GetTypeInfo(2, 0, &info), E_FAIL);
    EXPECT_EQ(info, nullptr);
}

// The test writes registry keys and reads them back, hence the registry root fixture as its base.
class PirrowTypeLibraryTest : public quor::com::testing::RegistryRootTest {};

TEST_F(PirrowTypeLibraryTest, DescribesTheSharedTypesAndRegistersThem) {
    const quor::com::TypeLibrary& library = PirrowTypeLibrary();
    EXPECT_EQ(library.libid, LIBID_PirrowLib);
    EXPECT_EQ(library.major, 1);
    EXPECT_EQ(library.minor, 0);
    const quor::com::EnumDescription* states = library.find_enumeration("EObjectState");
    ASSERT_NE(states, nullptr);
    EXPECT_EQ(states->guid, GUID_EObjectState);
    // The position in the array is the enumeration value, so the order matters: 0 is
    // ObjectStateUnsupported and 4 is ObjectStatePending.
    const char* names[] = {"ObjectStateUnsupported", "ObjectStateUnapplicable", "ObjectStateReadOnly",
                           "ObjectStateEditable", "ObjectStatePending"};
    for (LONG value = 0; value < 5; ++value) {
        // A fatal check, because the next line dereferences the result.
        ASSERT_NE(states->find(value), nullptr);
        EXPECT_EQ(states->find(value)->name, names[value]);
    }
    // Addresses are compared, not contents: the library has to refer to the very table that
    // dispatch_table returns, so that description and Invoke cannot drift apart.
    const std::pair<IID, const quor::com::DispatchTable*> interfaces[] = {
        {IBaseObject::iid, &quor::com::dispatch_table<IBaseObject>()},
        {IBaseConfiguration::iid, &quor::com::dispatch_table<IBaseConfiguration>()},
        {IBaseInjection::iid, &quor::com::dispatch_table<IBaseInjection>()},
        {IBaseObjectEvents::iid, &quor::com::dispatch_table<IBaseObjectEvents>()}};
    for (const auto& [iid, table] : interfaces) {
        const quor::com::InterfaceDescription* described = library.find_interface(iid);
        ASSERT_NE(described, nullptr);
        EXPECT_EQ(described->dispatch, table);
    }
    // The events interface is described without the dual flag, as clients implement it and are
    // called through IDispatch::Invoke.
    EXPECT_EQ(library.find_interface(IBaseObjectEvents::iid)->flags & TYPEFLAG_FDUAL, 0);
    // The collections' and items' types join them.
    EXPECT_NE(library.find_interface("IMemberList"), nullptr);
    EXPECT_NE(library.find_interface("IError"), nullptr);
    EXPECT_NE(library.find_enumeration("EAlarmState"), nullptr);

    ASSERT_EQ(quor::com::register_type_library(library, "/opt/quor/Pirrow.so"), S_OK);
    // The trailing 1.0 is the major and minor version checked above; a new library version moves
    // this key.
    const std::string key = "TypeLib\\{FB84FFD7-E437-4A20-98B3-3F5439A7DFFB}\\1.0";
    EXPECT_EQ(classes_text(key + "\\409\\linux"), "/opt/quor/Pirrow.so");
    EXPECT_EQ(classes_text("Interface\\{943E2612-2D7D-4CA2-BB9A-530CE041B10B}\\TypeLib"),
              "{FB84FFD7-E437-4A20-98B3-3F5439A7DFFB}");
}

}  // namespace
}  // namespace quor::transport
