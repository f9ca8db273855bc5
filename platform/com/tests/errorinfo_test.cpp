/*
 * Checks the COM error object and the slot in which a thread keeps its current one. An object is
 * filled through ICreateErrorInfo and read through IErrorInfo, while SetErrorInfo and GetErrorInfo
 * put it on the thread and take it off again. Many checks rest on exact reference counts, so the
 * Release calls belong to the test as much as the comparisons do.
 */
#include "platform/com/errorinfo.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/com/bstr.h"

namespace {

constexpr IID kThing = "{4E2267AE-286A-4885-BE09-414C82575829}"_guid;

// The getters hand over a string that the caller must free, so this copies the text first and then
// frees it.
std::u16string take(BSTR text) {
    std::u16string value(quor::com::bstr_view(text));
    SysFreeString(text);
    return value;
}

// Both pointers lead to one object. After create is released the reference from QueryInterface is
// left, and the caller must release it.
IErrorInfo* make_error(const char16_t* description) {
    ICreateErrorInfo* create = nullptr;
    EXPECT_EQ(CreateErrorInfo(&create), S_OK);
    create->SetDescription(description);
    IErrorInfo* error = nullptr;
    EXPECT_EQ(create->QueryInterface(&error), S_OK);
    create->Release();
    return error;
}

TEST(ErrorInfo, CarriesWhatWasSetAndNullForWhatWasNot) {
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    create->SetGUID(kThing);
    create->SetSource(u"Quor.Thing");
    create->SetDescription(u"Port busy");
    create->SetHelpContext(42);

    IErrorInfo* error = nullptr;
    ASSERT_EQ(create->QueryInterface(&error), S_OK);
    create->Release();

    GUID guid{};
    DWORD context = 0;
    // A pointer that is not null, so the check below proves that GetHelpFile wrote null for the
    // field that was not set.
    BSTR help = reinterpret_cast<BSTR>(1);
    BSTR text = nullptr;
    EXPECT_EQ(error->GetGUID(&guid), S_OK);
    EXPECT_EQ(guid, kThing);
    EXPECT_EQ(error->GetHelpContext(&context), S_OK);
    EXPECT_EQ(context, 42u);
    EXPECT_EQ(error->GetSource(&text), S_OK);
    EXPECT_EQ(take(text), u"Quor.Thing");
    EXPECT_EQ(error->GetDescription(&text), S_OK);
    EXPECT_EQ(take(text), u"Port busy");
    EXPECT_EQ(error->GetHelpFile(&help), S_OK);
    EXPECT_EQ(help, nullptr);

    IUnknown* unknown = nullptr;
    ICreateErrorInfo* back = nullptr;
    EXPECT_EQ(error->QueryInterface(&unknown), S_OK);
    // The way back from IErrorInfo through IUnknown to ICreateErrorInfo must work, as COM asks of
    // the interfaces of one object.
    EXPECT_EQ(unknown->QueryInterface(&back), S_OK);
    EXPECT_EQ(error->QueryInterface(IErrorInfo::iid, nullptr), E_POINTER);
    // A refused QueryInterface must also null the out pointer, which the made-up start value makes
    // visible.
    ISupportErrorInfo* none = reinterpret_cast<ISupportErrorInfo*>(1);
    EXPECT_EQ(error->QueryInterface(&none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    back->Release();
    unknown->Release();
    // Zero shows that the references taken above are all given back and the object is gone.
    EXPECT_EQ(error->Release(), 0u);
}

TEST(ErrorInfo, ReadingConsumesTheThreadsErrorObject) {
    IErrorInfo* error = make_error(u"first");
    ASSERT_EQ(SetErrorInfo(0, error), S_OK);
    error->Release();  // the thread holds its own reference

    IErrorInfo* read = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &read), S_OK);
    // The same object comes back, not a copy, and the slot's reference passes to the reader.
    ASSERT_EQ(read, error);
    BSTR text = nullptr;
    read->GetDescription(&text);
    EXPECT_EQ(take(text), u"first");
    read->Release();

    read = reinterpret_cast<IErrorInfo*>(1);
    EXPECT_EQ(GetErrorInfo(0, &read), S_FALSE);
    EXPECT_EQ(read, nullptr);
}

TEST(ErrorInfo, SettingReplacesAndNullClears) {
    IErrorInfo* first = make_error(u"first");
    IErrorInfo* second = make_error(u"second");
    SetErrorInfo(0, first);
    SetErrorInfo(0, second);
    EXPECT_EQ(first->Release(), 0u);  // the thread let go of it

    SetErrorInfo(0, nullptr);
    EXPECT_EQ(second->Release(), 0u);
    IErrorInfo* read = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &read), S_FALSE);
}

TEST(ErrorInfo, EachThreadHasItsOwn) {
    quor::com::set_error_info(kThing, u"main", u"on main", E_FAIL);
    // Neither value is expected below, so a result that the thread did not store would fail the
    // checks.
    HRESULT other_before = E_UNEXPECTED, other_after = E_UNEXPECTED;
    std::u16string other_text;
    std::thread([&] {
        IErrorInfo* read = nullptr;
        other_before = GetErrorInfo(0, &read);
        quor::com::set_error_info(kThing, u"worker", u"on worker", E_FAIL);
        other_after = GetErrorInfo(0, &read);
        BSTR text = nullptr;
        read->GetDescription(&text);
        other_text = take(text);
        read->Release();
        quor::com::set_error_info(kThing, u"worker", u"left behind", E_FAIL);  // freed at thread end
    }).join();
    // The error set on the main thread before the worker started must not be seen there. The join
    // above makes the captured results ready to read.
    EXPECT_EQ(other_before, S_FALSE);
    EXPECT_EQ(other_after, S_OK);
    EXPECT_EQ(other_text, u"on worker");

    IErrorInfo* read = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &read), S_OK);
    BSTR text = nullptr;
    read->GetSource(&text);
    EXPECT_EQ(take(text), u"main");
    GUID guid{};
    read->GetGUID(&guid);
    EXPECT_EQ(guid, kThing);
    read->Release();
}

TEST(ErrorInfo, HelperReturnsTheResultItIsGiven) {
    EXPECT_EQ(quor::com::set_error_info(kThing, u"s", u"d", DISP_E_TYPEMISMATCH), DISP_E_TYPEMISMATCH);
    // Empties the slot, so that this error is not left for whatever runs next on the thread.
    SetErrorInfo(0, nullptr);
}

TEST(ErrorInfo, BadArgumentsAreRefused) {
    EXPECT_EQ(CreateErrorInfo(nullptr), E_INVALIDARG);
    EXPECT_EQ(GetErrorInfo(0, nullptr), E_INVALIDARG);
    IErrorInfo* read = nullptr;
    // The first argument is reserved and must be zero, for reading as for setting.
    EXPECT_EQ(GetErrorInfo(1, &read), E_INVALIDARG);
    EXPECT_EQ(SetErrorInfo(1, nullptr), E_INVALIDARG);

    IErrorInfo* error = make_error(u"x");
    EXPECT_EQ(error->GetDescription(nullptr), E_INVALIDARG);
    EXPECT_EQ(error->GetGUID(nullptr), E_INVALIDARG);
    EXPECT_EQ(error->GetHelpContext(nullptr), E_INVALIDARG);
    error->Release();
}

}  // namespace
