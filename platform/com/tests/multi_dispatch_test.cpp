// One IDispatch over the dual interfaces of a coclass: the list, names, the
// Invoke walk and the recorded warnings it turns into exceptions.
#include "platform/com/multi_dispatch.h"

#include <gtest/gtest.h>

#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"

using namespace quor::com;

namespace {

// `get_Shared` has the same signature here as in `ISecond`, so a class that derives from both
// interfaces overrides both slots with one function.
struct IFirst : IDispatch {
    static constexpr IID iid = "{3C8A1E52-7D40-4B96-A2F1-6E0D9C4B7A11}"_guid;
    virtual HRESULT get_Level(LONG* value) = 0;
    virtual HRESULT get_Shared(LONG* value) = 0;

protected:
    // Protected and not virtual: nobody can delete an object through an interface pointer, so its
    // lifetime ends through `Release` alone.
    ~IFirst() = default;
};

struct ISecond : IDispatch {
    static constexpr IID iid = "{3C8A1E52-7D40-4B96-A2F1-6E0D9C4B7A12}"_guid;
    virtual HRESULT get_Shared(LONG* value) = 0;
    virtual HRESULT get_Depth(LONG* value) = 0;
    virtual HRESULT Record(LONG code) = 0;

protected:
    ~ISecond() = default;
};

// Not dual: no entry of the list.
struct IPlain : IUnknown {
    static constexpr IID iid = "{3C8A1E52-7D40-4B96-A2F1-6E0D9C4B7A13}"_guid;
    virtual HRESULT Ping() = 0;

protected:
    ~IPlain() = default;
};

}  // namespace

// The specialisations stand outside the unnamed namespace because they belong to the `quor::com`
// template, and before `Both` because a specialisation must be declared before its first use.
template <>
const DispatchTable& quor::com::dispatch_table<IFirst>() {
    // A function-local static is built once, on the first call, and the returned reference stays
    // valid afterwards. DISPID 2 is `Shared` in this table and in the one of `ISecond`, which
    // makes the order of the walk matter.
    static const DispatchTable table{prop_get(1, "Level", &IFirst::get_Level),
                                     prop_get(2, "Shared", &IFirst::get_Shared)};
    return table;
}
template <>
const DispatchTable& quor::com::dispatch_table<ISecond>() {
    // DISPIDs 3 and 4 are in this table only, so a call to either has to get past `IFirst` first.
    static const DispatchTable table{prop_get(2, "Shared", &ISecond::get_Shared),
                                     prop_get(3, "Depth", &ISecond::get_Depth), method(4, "Record", &ISecond::Record)};
    return table;
}
template <>
const DispatchTable& quor::com::dispatch_table<IPlain>() {
    // `IPlain` has a table although it does not derive from `IDispatch`. `Ping` staying unknown to
    // the dispatch therefore comes from the interface not being dual, not from a missing entry.
    static const DispatchTable table{method(1, "Ping", &IPlain::Ping)};
    return table;
}

namespace {

// `IPlain` sits between the two dual interfaces, so a position in the dispatch list differs from a
// position in the coclass: `ISecond` is third there but has index 1 in the list.
class Both : public CoclassDispatch<Both, ComObject<Both, IFirst, IPlain, ISecond, ProvideClassInfo<Both>>> {
public:
    static constexpr CLSID clsid = "{3C8A1E52-7D40-4B96-A2F1-6E0D9C4B7A20}"_guid;
    using coclass = Coclass<Implements<IFirst, IMPLTYPEFLAG_FDEFAULT>, Implements<IPlain>, Implements<ISecond>>;

    // Carries a code from `Record` to `dispatch_recorded`; S_OK means nothing is waiting.
    HRESULT recorded = S_OK;

    HRESULT get_Level(LONG* value) override { return *value = 10, S_OK; }
    HRESULT Ping() override { return S_OK; }
    HRESULT get_Depth(LONG* value) override { return *value = 30, S_OK; }
    // The method itself succeeds for every code, so the caller of `Invoke` can learn of the code
    // only through `recorded`. The error information is set each time, even for codes that lead to
    // no exception.
    HRESULT Record(LONG code) override {
        recorded = code;
        set_error_info(ISecond::iid, u"Quor.Both.1", u"Framing not served here", S_OK);
        return S_OK;
    }

protected:
    // Reading also resets the field, so one recorded code is reported for one call and does not
    // colour the next.
    HRESULT dispatch_recorded() override { return std::exchange(recorded, S_OK); }

private:
    // Both interfaces name `Shared`; each answers its own value.
    HRESULT get_Shared(LONG* value) override { return *value = 20, S_OK; }
};

class MultiDispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Both::CreateInstance(&both), S_OK);
        // `IFirst` and `ISecond` each bring their own `IDispatch` base, which makes a plain
        // pointer conversion ambiguous; the object has to be asked which one it hands out.
        ASSERT_EQ(both->QueryInterface(&dispatch), S_OK);
    }
    HRESULT get(DISPID id, VARIANT& result, EXCEPINFO* exception = nullptr) {
        DISPPARAMS none{};
        return dispatch->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, exception, nullptr);
    }
    HRESULT record(LONG code, EXCEPINFO* exception) {
        VARIANT arg;
        VariantInit(&arg);
        arg.vt = VT_I4;
        arg.lVal = code;
        // The members are the arguments, the DISPIDs of named arguments, then the two counts: one
        // positional argument and no named ones.
        DISPPARAMS params{&arg, nullptr, 1, 0};
        return dispatch->Invoke(4, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, exception, nullptr);
    }
    CComPtr<Both> both;
    CComPtr<IDispatch> dispatch;
};

TEST_F(MultiDispatchTest, ListsTheDualInterfacesInCoclassOrder) {
    UINT count = 0;
    ASSERT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 2u);
    const IID expected[] = {IFirst::iid, ISecond::iid};
    for (UINT i = 0; i < 2; ++i) {
        CComPtr<ITypeInfo> info;
        ASSERT_EQ(dispatch->GetTypeInfo(i, 0, &info), S_OK);
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
        EXPECT_EQ(attr->guid, expected[i]);
        // The attributes belong to the type information, so each successful `GetTypeAttr` needs
        // its `ReleaseTypeAttr` while `info` is still held.
        info->ReleaseTypeAttr(attr);
    }
    // Index 2 is one past the end. The pointer starts as a non-null dummy, so finding null
    // afterwards proves that the failing call cleared it.
    ITypeInfo* past = reinterpret_cast<ITypeInfo*>(0x1);
    EXPECT_EQ(dispatch->GetTypeInfo(2, 0, &past), E_FAIL);
    EXPECT_EQ(past, nullptr);
    EXPECT_EQ(dispatch->GetTypeInfoCount(nullptr), E_POINTER);
}

TEST_F(MultiDispatchTest, NamesComeFromTheFirstInterfaceThatKnowsThem) {
    // `record` is written in lower case and still finds `Record`, so the lookup ignores case.
    // `Shared` gets 2, the DISPID it has in both tables.
    const struct {
        const char16_t* name;
        HRESULT result;
        DISPID id;
    } cases[] = {{u"Level", S_OK, 1}, {u"Shared", S_OK, 2}, {u"Depth", S_OK, 3},
                 {u"record", S_OK, 4}, {u"Ping", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN}};
    for (const auto& c : cases) {
        LPOLESTR name = const_cast<LPOLESTR>(c.name);
        // 99 is none of the expected ids, so the check also shows that a failed lookup writes
        // DISPID_UNKNOWN.
        DISPID id = 99;
        EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), c.result);
        EXPECT_EQ(id, c.id);
    }
}

TEST_F(MultiDispatchTest, InvokeWalksTheInterfacesUntilOneHasTheMember) {
    // 1 and 2 are found in `IFirst`; 3 is missing there and comes from `ISecond` with 30; 77 is in
    // neither table, so the walk runs off the end.
    const struct {
        DISPID id;
        HRESULT result;
        LONG value;
    } cases[] = {{1, S_OK, 10}, {2, S_OK, 20}, {3, S_OK, 30}, {77, DISP_E_MEMBERNOTFOUND, 0}};
    for (const auto& c : cases) {
        VARIANT result;
        VariantInit(&result);
        EXPECT_EQ(get(c.id, result), c.result) << c.id;
        if (c.result == S_OK) {
            EXPECT_EQ(result.lVal, c.value);
        }
    }
    // DISPID 3 was last served by the second interface.
    TYPEATTR* attr = nullptr;
    // The failed call with 77 came after the one with 3, so this also shows that an unsuccessful
    // walk leaves the last type information as it was.
    ASSERT_NE(both->last_dispatch_type_info(), nullptr);
    ASSERT_EQ(both->last_dispatch_type_info()->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, ISecond::iid);
    both->last_dispatch_type_info()->ReleaseTypeAttr(attr);
}

TEST_F(MultiDispatchTest, ARecordedWarningBecomesAnExceptionWithTheErrorInformation) {
    EXCEPINFO exception{};
    EXPECT_EQ(record(0x00040301, &exception), DISP_E_EXCEPTION);
    // `scode` keeps the whole code, while `wCode` has only its low 16 bits: 0x00040301 gives
    // 0x0301.
    EXPECT_EQ(exception.scode, 0x00040301);
    EXPECT_EQ(exception.wCode, 0x0301);
    EXPECT_EQ(bstr_view(exception.bstrSource), u"Quor.Both.1");
    EXPECT_EQ(bstr_view(exception.bstrDescription), u"Framing not served here");
    // With DISP_E_EXCEPTION the strings pass to the caller, who frees them. `SysFreeString`
    // accepts null, so the help file needs no check.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    // A caller that passes no EXCEPINFO still gets the exception result, only without the details.
    EXPECT_EQ(record(0x00040301, nullptr), DISP_E_EXCEPTION);

    // Failures and codes outside the range change nothing.
    for (HRESULT code : {hr(0x80040301), HRESULT{0x00041234}, HRESULT{0x000402FF}, S_OK}) {
        // 0x80040301 has the failure bit set; 0x000402FF lies just below the accepted 0x00040301
        // and 0x00041234 well above it. In each case the S_OK returned by `Record` comes through
        // unchanged.
        EXCEPINFO untouched{};
        EXPECT_EQ(record(code, &untouched), S_OK) << std::hex << code;
        EXPECT_EQ(untouched.scode, 0);
        EXPECT_EQ(untouched.bstrDescription, nullptr);
    }
}

// Its coclass names an interface the object does not answer.
class SecondOnly
    : public CoclassDispatch<SecondOnly, ComObject<SecondOnly, ISecond, ProvideClassInfo<SecondOnly>>> {
public:
    static constexpr CLSID clsid = "{3C8A1E52-7D40-4B96-A2F1-6E0D9C4B7A21}"_guid;
    using coclass = Coclass<Implements<IFirst, IMPLTYPEFLAG_FDEFAULT>, Implements<ISecond>>;
    // 21 and 31 differ from the values in `Both`, so a result shows which class answered.
    HRESULT get_Shared(LONG* value) override { return *value = 21, S_OK; }
    HRESULT get_Depth(LONG* value) override { return *value = 31, S_OK; }
    HRESULT Record(LONG) override { return S_OK; }
};

TEST(MultiDispatchWalk, AnInterfaceTheObjectDoesNotAnswerIsPassedOver) {
    CComPtr<SecondOnly> object;
    ASSERT_EQ(SecondOnly::CreateInstance(&object), S_OK);
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(object->QueryInterface(&dispatch), S_OK);
    DISPPARAMS none{};
    VARIANT result;
    VariantInit(&result);
    // DISPID 1 exists only in the table of `IFirst`. The object has no such interface to call, so
    // the walk goes on to `ISecond`, which lacks the member.
    EXPECT_EQ(dispatch->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    // DISPID 2 is in the table of `IFirst` too, but that entry must not end the walk: the value 21
    // can come only through `ISecond`.
    ASSERT_EQ(dispatch->Invoke(2, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.lVal, 21);
}

}  // namespace
