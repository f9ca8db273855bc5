/*
 * Exercises the exception that pairs an HRESULT with an optional error object, and the two
 * functions that throw it. `make_error` builds an error object with known fields, which reaches
 * the exception through its constructor or through the thread's slot. ErrorThing answers whether
 * an interface leaves error information. Reference counts are checked at the end to show that
 * nobody still holds the object.
 */
#include "platform/com/com_error.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/com/bstr.h"

namespace {

constexpr IID kThing = "{4E2267AE-286A-4885-BE09-414C82575829}"_guid;
constexpr IID kOther = "{0B4A3F70-9C1D-4E55-A0C2-6D1F0E9B7A11}"_guid;

// An object whose methods of kThing (only) leave error information.
class ErrorThing final : public ISupportErrorInfo {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (riid != IUnknown::iid && riid != ISupportErrorInfo::iid) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    // S_FALSE also counts as success, so a caller has to compare with S_OK; SUCCEEDED would accept
    // both answers.
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == kThing ? S_OK : S_FALSE; }
    // The 1 stands for the stack variable itself. Release never deletes, so the count can be read
    // after the calls.
    ULONG refs = 1;
};

// The number of references `object` holds now.
ULONG references(IUnknown* object) {
    // COM has no call to read the count, so one reference is added and dropped, and Release
    // returns what remains. The caller must hold a reference, or this Release would be the last
    // one.
    object->AddRef();
    return object->Release();
}

// The fields are set through ICreateErrorInfo and the result is read through IErrorInfo. After
// `create` is released, the caller owns the one remaining reference.
IErrorInfo* make_error() {
    ICreateErrorInfo* create = nullptr;
    CreateErrorInfo(&create);
    create->SetGUID(kThing);
    create->SetSource(u"Quor.Thing");
    create->SetDescription(u"Port busy");
    create->SetHelpFile(u"thing.hlp");
    create->SetHelpContext(7);
    IErrorInfo* error = nullptr;
    create->QueryInterface(&error);
    create->Release();
    return error;
}

TEST(ComError, ErrorMessage) {
    struct Case {
        HRESULT code;
        const char16_t* message;
    };
    // Codes from 0x80040200 to 0x8004FFFF without a text of their own show their distance from the
    // start: 0x8004FFFF - 0x80040200 = 0xFDFF = 65023. Other unknown codes are printed in hex
    // without leading zeros.
    const Case cases[] = {
        {E_POINTER, u"Invalid pointer"},
        {DISP_E_TYPEMISMATCH, u"Type mismatch."},
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), u"The system cannot find the file specified."},
        {STG_E_FILENOTFOUND, u"%1 could not be found."},  // inserts stay as written
        {hr(0x80040205), u"IDispatch error #5"},
        {hr(0x8004FFFF), u"IDispatch error #65023"},
        {hr(0x8123ABCD), u"Unknown error 0x8123ABCD"},
        {hr(0x00000042), u"Unknown error 0x42"},
    };
    for (const auto& c : cases) {
        const _com_error error(c.code);
        EXPECT_EQ(std::u16string(error.ErrorMessage()), c.message) << std::hex << c.code;
        EXPECT_EQ(error.Error(), c.code);
    }
}

TEST(ComError, DispatchCodes) {
    EXPECT_EQ(_com_error(hr(0x80040205)).WCode(), 5);
    EXPECT_EQ(_com_error(E_POINTER).WCode(), 0);
    // The first code of the range also gives 0, the same answer as a code outside it.
    EXPECT_EQ(_com_error::HRESULTToWCode(hr(0x80040200)), 0);
    EXPECT_EQ(_com_error::WCodeToHRESULT(5), hr(0x80040205));
    // 0x80040200 + 0xFE00 would be 0x80050000, past the range, so the result stops at its last
    // code.
    EXPECT_EQ(_com_error::WCodeToHRESULT(0xFE00), hr(0x8004FFFF));
}

TEST(ComError, CarriesTheErrorObject) {
    IErrorInfo* info = make_error();
    {
        // `true` asks for an extra reference: the count goes from 1 to 2 and the test keeps its
        // own.
        const _com_error error(E_FAIL, info, true);
        EXPECT_EQ(references(info), 2u);
        EXPECT_EQ(error.Description(), u"Port busy");
        EXPECT_EQ(error.Source(), u"Quor.Thing");
        EXPECT_EQ(error.HelpFile(), u"thing.hlp");
        EXPECT_EQ(error.HelpContext(), 7u);
        EXPECT_EQ(error.GUID(), kThing);

        // The getter returns an added reference, which the caller has to release.
        IErrorInfo* given = error.ErrorInfo();
        EXPECT_EQ(given, info);
        EXPECT_EQ(references(info), 3u);
        given->Release();

        _com_error copy(error);
        _com_error assigned(E_UNEXPECTED);
        assigned = copy;
        // One reference each for the test, `error`, `copy` and `assigned`. The value `assigned`
        // was built with had no error object to drop.
        EXPECT_EQ(references(info), 4u);
        EXPECT_EQ(assigned.Error(), E_FAIL);
        EXPECT_EQ(std::u16string(assigned.ErrorMessage()), u"Unspecified error");
        EXPECT_NE(assigned.ErrorMessage(), error.ErrorMessage());  // each keeps its own text
    }
    EXPECT_EQ(info->Release(), 0u);

    // Without an error object the getters return empty values instead of failing.
    const _com_error bare(E_FAIL);
    EXPECT_EQ(bare.ErrorInfo(), nullptr);
    EXPECT_EQ(bare.Description().length(), 0u);
    EXPECT_EQ(bare.HelpContext(), 0u);
    EXPECT_EQ(bare.GUID(), GUID_NULL);
}

TEST(ComError, IssueErrorThrowsAndKeepsTheLastError) {
    // Set before the throw and read only after the catch and one more construction, so a change
    // made by any of these steps would show.
    SetLastError(1234);
    try {
        _com_issue_error(DISP_E_OVERFLOW);
        FAIL() << "nothing thrown";
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), DISP_E_OVERFLOW);
        EXPECT_EQ(error.ErrorInfo(), nullptr);
    }
    const _com_error unknown(hr(0x8123ABCD));  // in no table
    EXPECT_EQ(GetLastError(), 1234u);
}

TEST(ComError, IssueErrorExTakesTheThreadsErrorObjectWhenTheObjectSaysSo) {
    ErrorThing thing;
    // Returns a copy of the caught exception, so its error object outlives the handler. S_OK means
    // that nothing was thrown.
    const auto issue = [&](IUnknown* object, REFIID riid) -> _com_error {
        try {
            _com_issue_errorex(E_FAIL, object, riid);
        } catch (const _com_error& error) {
            return error;
        }
        return _com_error(S_OK);
    };

    IErrorInfo* info = make_error();
    // The thread's slot takes its own reference, and `info` remains the test's.
    SetErrorInfo(0, info);
    {
        // This call and the next must leave the thread's error object in place, because the third
        // call still has to find it. So the order of the three matters.
        const _com_error other = issue(&thing, kOther);  // not an interface that leaves errors
        EXPECT_EQ(other.ErrorInfo(), nullptr);
        const _com_error none = issue(nullptr, kThing);
        EXPECT_EQ(none.ErrorInfo(), nullptr);

        const _com_error error = issue(&thing, kThing);
        EXPECT_EQ(error.Error(), E_FAIL);
        EXPECT_EQ(error.Description(), u"Port busy");
        IErrorInfo* left = nullptr;
        EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE);  // taken from the thread
    }
    // The slot was emptied and the exceptions are gone, so the test's reference is the last one.
    EXPECT_EQ(info->Release(), 0u);
    EXPECT_EQ(thing.refs, 1u);
}

}  // namespace
