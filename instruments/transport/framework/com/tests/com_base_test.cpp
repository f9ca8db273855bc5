// The identity every server object shares: error information for its own
// interface only, class information, a container without points, the
// method frame naming the object, the ProgID rule and the row-3 warning.
#include <gtest/gtest.h>

#include <string>

#include "instruments/transport/framework/com/com_base.h"
#include "instruments/transport/framework/com/tests/error_info_fixture.h"

namespace quor::transport {
namespace {

// The smallest dual interface the tests need: one property that can fail on a null pointer and one
// method that can warn.
struct ITestList : IDispatch {
    static constexpr IID iid = "{3C0A51E2-7B14-4E6D-9A82-5F1D0C7B3E41}"_guid;
    virtual HRESULT get_Count(LONG* count) = 0;
    virtual HRESULT Refuse() = 0;

protected:
    // Protected and not virtual, so deleting through an interface pointer does not compile;
    // lifetime goes by reference counts.
    ~ITestList() = default;
};

}  // namespace
}  // namespace quor::transport

// A specialisation has to stand in a namespace enclosing the template, hence the closed
// quor::transport above. It must also come before the classes below, whose use of the table would
// otherwise instantiate the general template.
template <>
inline const quor::com::DispatchTable& quor::com::dispatch_table<quor::transport::ITestList>() {
    using quor::transport::ITestList;
    static const DispatchTable table{prop_get(1, "Count", &ITestList::get_Count),
                                     method(2, "Refuse", &ITestList::Refuse)};
    return table;
}

namespace quor::transport {
namespace {

constexpr CLSID kListClass = "{3C0A51E2-7B14-4E6D-9A82-5F1D0C7B3E42}"_guid;
constexpr CLSID kLayerClass = "{3C0A51E2-7B14-4E6D-9A82-5F1D0C7B3E43}"_guid;

// A class without a ProgID, as the collections are.
class ComTestList : public ComBase<ComTestList, kListClass, ITestList> {
public:
    HRESULT get_Count(LONG* count) override {
        // Frame turns the throw into the returned HRESULT and records error information under the
        // interface passed here, as the tests below check.
        return Frame(ITestList::iid, [&] {
            if (!count) ComInstrumentErrorInfo::Throw(E_POINTER);
            *count = 3;
        });
    }
    HRESULT Refuse() override { return ReportWarning(ITestList::iid, 0x503); }
};

// A class named as a layer class, with the ProgID of the rule.
class ComE3Injection : public ComBase<ComE3Injection, kLayerClass, ITestList> {
public:
    const char* GetProgId() override { return LayerProgId<ComE3Injection>(); }
    HRESULT get_Count(LONG* count) override {
        return Frame(ITestList::iid, [&] {
            if (!count) ComInstrumentErrorInfo::Throw(E_POINTER);
        });
    }
    HRESULT Refuse() override { return S_OK; }
};

using com_testing::thread_error;

// Includes IDispatch, the base of ITestList: even that must answer S_FALSE, since error
// information is promised for the derived interface alone.
TEST(ComBase, PromisesErrorInformationForItsOwnInterfaceOnly) {
    CComPtr<ComTestList> list;
    ASSERT_EQ(ComTestList::CreateInstance(&list.p), S_OK);
    CComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(list->QueryInterface(&support.p), S_OK);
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
    info->ReleaseTypeAttr(attributes);
    // Starts as a valid GUID, so the later comparison with GUID_NULL proves that the failing call
    // cleared it.
    GUID source = kListClass;
    EXPECT_EQ(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), E_FAIL);
    EXPECT_EQ(source, GUID_NULL);

    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(list->QueryInterface(&container.p), S_OK);
    // A non-null marker that is never dereferenced; it shows that the failed look-up sets the
    // output to null.
    IConnectionPoint* point = reinterpret_cast<IConnectionPoint*>(1);
    EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, &point), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point, nullptr);

    // The class information above describes the coclass, while this one describes the interface,
    // so the GUID expected here is that of ITestList. Attributes go back to the type info that
    // handed them out.
    CComPtr<ITypeInfo> dual;
    ASSERT_EQ(list->GetLastDispatchTypeInfo(&dual.p), S_OK);
    ASSERT_EQ(dual->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->guid, ITestList::iid);
    dual->ReleaseTypeAttr(attributes);
    EXPECT_EQ(list->GetLastDispatchTypeInfo(nullptr), E_POINTER);
}

// The same null-pointer failure is raised on two classes, one without a ProgID and one with, to
// show which name ends up as the error's source.
TEST(ComBase, FrameNamesTheObjectByProgIdOrClsid) {
    const char* const expectedList = "{3C0A51E2-7B14-4E6D-9A82-5F1D0C7B3E42}";
    CComPtr<ComTestList> list;
    ASSERT_EQ(ComTestList::CreateInstance(&list.p), S_OK);
    EXPECT_EQ(list->GetProgId(), nullptr);
    LONG count = 0;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(list->get_Count(nullptr), E_POINTER);
    com_testing::Reported error = thread_error();
    ASSERT_TRUE(error.present);
    EXPECT_EQ(error.guid, ITestList::iid);
    // A CLSID in text is 38 characters: 32 hex digits, 4 hyphens and 2 braces. The iterator pair
    // widens them from char to char16_t.
    EXPECT_EQ(error.source, std::u16string(expectedList, expectedList + 38));
    EXPECT_EQ(error.description, u"Invalid pointer");

    CComPtr<ComE3Injection> layer;
    ASSERT_EQ(ComE3Injection::CreateInstance(&layer.p), S_OK);
    EXPECT_STREQ(layer->GetProgId(), "Quor.Pirrow.ComE3Injection.1");
    EXPECT_EQ(layer->get_Count(nullptr), E_POINTER);
    // Read again after the second failure, so that the source checked is the layer object's and
    // not the list's.
    error = thread_error();
    EXPECT_EQ(error.source, u"Quor.Pirrow.ComE3Injection.1");
}

TEST(ComBase, RowThreeWarningIsASuccessWithErrorInformation) {
    CComPtr<ComTestList> list;
    ASSERT_EQ(ComTestList::CreateInstance(&list.p), S_OK);
    // 0x00040503 is the warning 0x503 with facility 4 (FACILITY_ITF) and a clear severity bit. It
    // therefore passes SUCCEEDED, and a caller that tests for failure alone will not notice it.
    EXPECT_EQ(list->Refuse(), 0x00040503);
    const com_testing::Reported error = thread_error();
    ASSERT_TRUE(error.present);
    EXPECT_EQ(error.guid, ITestList::iid);
    // A warning is named by the class, unlike an error from Frame, which for this same class gives
    // the CLSID.
    EXPECT_EQ(error.source, u"ComTestList");
    EXPECT_EQ(error.description, u"");
    // The object's own report keeps the code as well, apart from the thread's error information.
    EXPECT_EQ(list->ErrorReport().GetLastHResult(), 0x00040503);
}

}  // namespace
}  // namespace quor::transport
