/*
 * Checks how exceptions leave a COM method: as an HRESULT, with error information on the thread
 * and, for unexpected ones, a sentence in the event log. GetValue runs a small body through
 * RunComMethod with kGetValue as its description, and TakeThreadError then reads back what was
 * left on the thread. The fixture attaches an event log to CentralLog(), while one test runs
 * without it to show that nothing is written then. The last tests cover ReturnErrorToCOM, which
 * puts an exception's error object on the thread, and the throwers, which build descriptions from
 * formats, string resources and message tables.
 */
#include "ErrorHandling/Common/com_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "ErrorHandling/Common/central_log.h"
#include "ErrorHandling/Common/contract.h"
#include "ErrorHandling/Common/message_text.h"
#include "platform/com/com_error.h"
#include "platform/win/tests/temp_root.h"
#include "remote/parser/executive_messages.h"

using namespace QuorError;

namespace {

// The resource thrower in the last test is given only the number 301 and no table, so this object
// has to exist while that test runs. Number 999 is left out on purpose, for the case of a missing
// string.
const quor::com::ModuleResources resources({{301, u"%d modules in slot %s"}});
const quor::com::ModuleResources executive_messages = quor::remote::ExecutiveMessageResources();

constexpr IID kThingIid = "{6A1D1E5C-3C55-4C1B-9D7E-0F1E2D3C4B5A}"_guid;

const ComMethod kGetValue{"Error in KvThing::get_Value().", "UNEXPECTED in CKvThing::get_Value().", kThingIid,
                          u"QUOR.Test.KvThing.1", __FILE__, __LINE__};

struct ThreadError {
    HRESULT result;
    std::string description;
    std::string source;
    GUID guid{};
};

// Reading is destructive: GetErrorInfo takes the object off the thread and hands its reference to
// the caller, which is why it is released here. A second call in a row therefore finds nothing.
ThreadError TakeThreadError() {
    ThreadError taken{};
    IErrorInfo* info = nullptr;
    // With no object on the thread this gives S_FALSE and leaves info null; the texts then stay
    // empty and the GUID zero.
    taken.result = GetErrorInfo(0, &info);
    if (info) {
        taken.description = ErrorInfoDescription(info);
        taken.source = ErrorInfoSource(info);
        info->GetGUID(&taken.guid);
        info->Release();
    }
    return taken;
}

// The central event log of this module, attached for one test.
class CentralLogFixture : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        // Cleared before the log is attached, so that sentences of an earlier test are not counted
        // in this one.
        quor::outside::clear_event_log_records();
        ASSERT_EQ(quor::outside::create_event_log(&CentralLog().log), S_OK);
        CentralLog().use_count = 1;
    }
    void TearDown() override {
        // The count goes back to zero before the log is released, so that it never claims a user
        // for a log that is gone.
        CentralLog().use_count = 0;
        CentralLog().log.Release();
        TempRootTest::TearDown();
    }
};

using ComMethodFrame = CentralLogFixture;

HRESULT GetValue(LONG* pVal) {
    return RunComMethod(kGetValue, [&] {
        // A null pointer throws here, so the assignment below is not reached and the body needs no
        // further test.
        DBC_CHECK(pVal != NULL, E_POINTER);
        *pVal = 5;
    });
}

}  // namespace

TEST_F(ComMethodFrame, LibraryErrorBecomesErrorInformation) {
    EXPECT_EQ(GetValue(nullptr), E_POINTER);
    const ThreadError error = TakeThreadError();
    EXPECT_EQ(error.result, S_OK);
    EXPECT_EQ(error.description, "Invalid pointer");
    EXPECT_EQ(error.source, "QUOR.Test.KvThing.1");
    EXPECT_EQ(error.guid, kThingIid);
    // A library error leaves no sentence in the central event log.
    EXPECT_TRUE(quor::outside::event_log_records().empty());

    LONG value = 0;
    EXPECT_EQ(GetValue(&value), S_OK);
    EXPECT_EQ(value, 5);
}

TEST_F(ComMethodFrame, AnythingElseIsUnexpected) {
    // A std::runtime_error is not one of the library's COM errors, so its own text "boom" is lost:
    // the caller gets E_UNEXPECTED and the log gets the second sentence of kGetValue.
    const HRESULT result = RunComMethod(kGetValue, [] { throw std::runtime_error("boom"); });
    EXPECT_EQ(result, E_UNEXPECTED);
    const auto records = quor::outside::event_log_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].event_type, 1);
    EXPECT_EQ(records[0].category, 0);
    EXPECT_EQ(records[0].text, "UNEXPECTED in CKvThing::get_Value().");

    // A contract failure of the precondition form is not a COM error either.
    EXPECT_EQ(RunComMethod(kGetValue, [] { DBC_PRECONDITION(false, "No platform.", S_OK); }), E_UNEXPECTED);
}

TEST(ComMethodFrameWithoutLog, UnexpectedWritesNothing) {
    quor::outside::clear_event_log_records();
    // An int has no common base with the other exceptions, so only a catch-all can stop it from
    // crossing the COM boundary.
    EXPECT_EQ(RunComMethod(kGetValue, [] { throw 1; }), E_UNEXPECTED);
    EXPECT_TRUE(quor::outside::event_log_records().empty());
    // The body's own result passes through.
    EXPECT_EQ(RunComMethod(kGetValue, [] { return S_FALSE; }), S_FALSE);
}

TEST(ReturnErrorToCOM, SetsTheErrorObjectItCarries) {
    quor::com::set_error_info(kThingIid, u"Src", u"Carried", E_FAIL);
    const ECOMError with_info(hr(0x80041111));
    EXPECT_EQ(ReturnErrorToCOM(with_info), hr(0x80041111));
    EXPECT_EQ(TakeThreadError().description, "Carried");

    // An object left by an earlier failure must not pass for the cause of this one, so returning a
    // plain E_POINTER has to leave the thread empty.
    quor::com::set_error_info(kThingIid, u"Src", u"Stale", E_FAIL);
    EXPECT_EQ(ReturnErrorToCOM(ECOMError(E_POINTER)), E_POINTER);
    EXPECT_EQ(TakeThreadError().result, S_FALSE);  // cleared

    quor::com::set_error_info(kThingIid, u"Src", u"From COM", E_FAIL);
    IErrorInfo* info = nullptr;
    // Takes the object off the thread first, so the description found afterwards can only have
    // come from the _com_error.
    GetErrorInfo(0, &info);
    EXPECT_EQ(ReturnErrorToCOM(_com_error(E_ACCESSDENIED, info)), E_ACCESSDENIED);
    EXPECT_EQ(TakeThreadError().description, "From COM");
}

TEST(ErrorThrowers, DescriptionsByKind) {
    // Throws with the given inserts and returns the description. Only ECOMError is caught, so an
    // exception of another type escapes and fails the test.
    const auto thrown = [](const CComErrorThrower& thrower, auto... args) -> std::string {
        try {
            thrower.Throw(args...);
        } catch (const ECOMError& e) {
            EXPECT_EQ(e.GetHResult(), thrower.GetHResult());
            return e.what();
        }
        return "not thrown";
    };
    EXPECT_EQ(thrown(CComErrorFormatThrower("format", E_FAIL, "%d of %s"), 3, "four"), "3 of four");
    EXPECT_EQ(thrown(CComErrorResourceThrower("resource", E_FAIL, 301), 2, "B"), "2 modules in slot B");
    // No string 999 exists, so the description falls back to the system's text for E_POINTER and
    // the insert 2 is not used.
    EXPECT_EQ(thrown(CComErrorResourceThrower("missing", E_POINTER, 999), 2), "Invalid pointer");
    EXPECT_EQ(thrown(CComErrorMessageThrower("message", quor::remote::KV_E_COMMAND_NOT_IN_TREE,
                                             executive_messages.module()),
                     17),
              "The command number 17 can't be find in tree file.");

    // A description longer than its 1024-byte buffer is cut, not overrun.
    const std::string long_text(3000, 'y');
    // 1023 characters and the terminating zero fill the buffer.
    EXPECT_EQ(thrown(CComErrorFormatThrower("long", E_FAIL, "%s"), long_text.c_str()).size(), 1023u);
}
