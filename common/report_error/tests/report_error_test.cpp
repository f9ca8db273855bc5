// The reporting facility in a module with a message table of its own.
#include "common/report_error/report_error.h"

#include <gtest/gtest.h>

#include "common/report_error/tests/machine_root.h"
#include "platform/com/com_ptr.h"
#include "platform/com/module.h"

namespace {

using QuorReportError::testing::MachineRootTest;
using QuorReportError::testing::TakeError;

constexpr HRESULT kNoPower = hr(0xC0049001);
constexpr HRESULT kNoRegistryKey = hr(0xC0049002);
// Deliberately absent from kMessages, to reach the paths for a code without a text.
constexpr HRESULT kNotInAnyTable = hr(0xC0049004);
constexpr HRESULT kNoModuleInSlot = hr(0xC0049010);
constexpr HRESULT kWithLineEnd = hr(0xC0049011);
constexpr HRESULT kBadInsert = hr(0xC0049012);

// The message table of this test module, which LookupMessage searches before the system's. "%0"
// ends a text without a line end; kWithLineEnd lacks it, so its text comes back with a line end
// that CutLineEnd has to remove.
const quor::com::ModuleResources kMessages{
    {},
    {{kNoPower, u"No power available for the module.%0"},
     {kNoRegistryKey, u"No registry key exist to find the power information file.%0"},
     {kNoModuleInSlot, u"Slot %1!d! of %2 has no module.%0"},
     {kWithLineEnd, u"A text without its terminator"},
     {kBadInsert, u"Slot %1!q! cannot be formatted.%0"}}};

struct IThing : IUnknown {
    static constexpr IID iid = "{6E3F3C1A-0B7D-4B8E-9C55-2C1D3A4B5C61}"_guid;
};
constexpr CLSID kThingClass = "{6E3F3C1A-0B7D-4B8E-9C55-2C1D3A4B5C62}"_guid;

// CReportErrorImpl reads T::clsid to find the source, so the derived struct must supply it. The
// form defaults to Tables.
struct Thing : QuorReportError::CReportErrorImpl<Thing> {
    static constexpr CLSID clsid = kThingClass;
};

// Returns a copy of the caught exception, so a test can inspect it after the catch clause has
// ended.
_com_error Raised(HRESULT code) {
    try {
        QuorReportError::RaiseError(code);
    } catch (const _com_error& e) {
        return e;
    }
    ADD_FAILURE() << "nothing raised";
    return _com_error(S_OK);
}

std::u16string Description(const _com_error& e) { return QuorReportError::testing::Text(e.Description()); }

class ReportErrorTest : public MachineRootTest {};

TEST_F(ReportErrorTest, RaiseCarriesTheModuleOrSystemTextWithoutLineEnd) {
    struct Case {
        HRESULT code;
        const char16_t* text;
    };
    // E_HANDLE is not in kMessages and so exercises the step from the module's table to the
    // system's; the other three codes are found in the module.
    const Case cases[] = {
        {kNoPower, u"No power available for the module."},
        {kNoRegistryKey, u"No registry key exist to find the power information file."},
        {E_HANDLE, u"The handle is invalid."},
        {kWithLineEnd, u"A text without its terminator"},
    };
    for (const Case& c : cases) {
        const _com_error e = Raised(c.code);
        EXPECT_EQ(e.Error(), c.code);
        // ErrorInfo returns a new reference, which the Release below gives back.
        IErrorInfo* info = e.ErrorInfo();
        ASSERT_NE(info, nullptr);
        info->Release();
        EXPECT_EQ(Description(e), c.text);
        EXPECT_EQ(QuorReportError::testing::Text(e.Source()), u"") << "the method frame fills the source";
        EXPECT_EQ(e.GUID(), GUID_NULL);
    }
}

TEST_F(ReportErrorTest, RaiseFormatsInsertsAndKeepsHelp) {
    try {
        // 7 travels as an integer for "%1!d!" and the string as a pointer for "%2", so the string
        // has to live until the text is formatted.
        QuorReportError::RaiseErrorEx("power.hlp", 42, kNoModuleInSlot, 7, u"unit 2");
    } catch (const _com_error& e) {
        EXPECT_EQ(Description(e), u"Slot 7 of unit 2 has no module.");
        EXPECT_EQ(e.HelpContext(), 42u);
        EXPECT_EQ(QuorReportError::testing::Text(e.HelpFile()), u"power.hlp");
        return;
    }
    FAIL();
}

TEST_F(ReportErrorTest, CodeInNoTableIsRaisedBareAndTheFrameGivesTheFallback) {
    RegisterProgId(kThingClass, "Quor.Ostran.Thing.1");
    const _com_error e = Raised(kNotInAnyTable);
    EXPECT_EQ(e.Error(), kNotInAnyTable);
    // This module has a table, so LookupMessage gives no value instead of the fallback, and
    // RaiseWith throws the bare HRESULT.
    EXPECT_EQ(e.ErrorInfo(), nullptr);

    // With no error object to complete, the frame posts a new one, and FallbackText prints the
    // code as eight hex digits: 0xC0049004 becomes c0049004.
    EXPECT_EQ(ComErrorToErrorInfo(kThingClass, IThing::iid, e), kNotInAnyTable);
    const auto posted = TakeError();
    ASSERT_TRUE(posted.present);
    EXPECT_EQ(posted.description, u"Application error.  Code: c0049004");
    EXPECT_EQ(posted.source, u"Quor.Ostran.Thing.1");
    EXPECT_EQ(posted.guid, IThing::iid);
}

TEST_F(ReportErrorTest, FrameCompletesARaisedErrorWithClassAndInterface) {
    const _com_error e = Raised(kNoPower);
    // The raised object has a description but no source, so the frame fills in the source and GUID
    // and leaves the text alone.
    EXPECT_EQ(ComErrorToErrorInfo(kThingClass, IThing::iid, e), kNoPower);
    const auto posted = TakeError();
    ASSERT_TRUE(posted.present);
    EXPECT_EQ(posted.description, u"No power available for the module.");
    // No ProgID registered: the class is named by its CLSID.
    EXPECT_EQ(posted.source, u"{6E3F3C1A-0B7D-4B8E-9C55-2C1D3A4B5C62}");
    EXPECT_EQ(posted.guid, IThing::iid);
}

TEST_F(ReportErrorTest, ForeignErrorObjectPassesTheFrameUnchanged) {
    constexpr IID kForeignInterface = "{6E3F3C1A-0B7D-4B8E-9C55-2C1D3A4B5C63}"_guid;
    quor::com::set_error_info(kForeignInterface, u"Quor.Dorvik.Hardware.1", u"Card 3 does not answer", E_FAIL);
    IErrorInfo* foreign = nullptr;
    // Taking the object also empties the thread's slot, so what TakeError finds later was posted
    // by ComErrorToErrorInfo.
    ASSERT_EQ(GetErrorInfo(0, &foreign), S_OK);
    // The exception takes over the reference, so foreign is not released here.
    const _com_error e(E_FAIL, foreign);

    EXPECT_EQ(ComErrorToErrorInfo(kThingClass, IThing::iid, e), E_FAIL);
    const auto posted = TakeError();
    EXPECT_EQ(posted.source, u"Quor.Dorvik.Hardware.1");
    EXPECT_EQ(posted.description, u"Card 3 does not answer");
    // The frame writes its own GUID only when the source is empty; here the source is set, so the
    // foreign GUID survives.
    EXPECT_EQ(posted.guid, kForeignInterface);
}

TEST_F(ReportErrorTest, ErrorObjectWithoutDescriptionGetsTheSystemText) {
    CComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    // The reverse of a raised error: the source is set and the description is missing, so only the
    // description gets filled in.
    create->SetSource(u"Quor.Dorvik.Hardware.1");
    CComQIPtr<IErrorInfo> info(create);
    const _com_error e(E_POINTER, info.Detach());

    EXPECT_EQ(ComErrorToErrorInfo(kThingClass, IThing::iid, e), E_POINTER);
    const auto posted = TakeError();
    EXPECT_EQ(posted.source, u"Quor.Dorvik.Hardware.1");
    EXPECT_EQ(posted.description, u"Invalid pointer");
}

TEST_F(ReportErrorTest, ReportErrorPostsTheTextWithTheClassProgId) {
    RegisterProgId(kThingClass, "Quor.Ostran.Thing.1");
    EXPECT_EQ(Thing::ReportError(IThing::iid, kNoPower), kNoPower);
    const auto posted = TakeError();
    ASSERT_TRUE(posted.present);
    EXPECT_EQ(posted.description, u"No power available for the module.");
    EXPECT_EQ(posted.source, u"Quor.Ostran.Thing.1");
    EXPECT_EQ(posted.guid, IThing::iid);
}

TEST_F(ReportErrorTest, ReportErrorWithoutProgIdOrText) {
    EXPECT_EQ(Thing::ReportError(IThing::iid, E_UNEXPECTED), E_UNEXPECTED);
    auto posted = TakeError();
    ASSERT_TRUE(posted.present);
    // The Tables form does not put the CLSID in place of a missing ProgID: PostNew skips SetSource
    // for an empty string, and the source stays null.
    EXPECT_TRUE(posted.source_null);
    EXPECT_EQ(posted.description, u"Catastrophic failure");

    // In neither table of a module that has one: nothing is posted.
    EXPECT_EQ(Thing::ReportError(IThing::iid, kNotInAnyTable), kNotInAnyTable);
    // The earlier TakeError emptied the slot, so an object found here could only come from the
    // second report.
    EXPECT_FALSE(TakeError().present);
}

// Shares its class with Thing and differs only in the form, which sends ReportError to
// ServiceReportWith.
struct ServiceThing : QuorReportError::CReportErrorImpl<ServiceThing, QuorReportError::ReportForm::Service> {
    static constexpr CLSID clsid = kThingClass;
};

TEST_F(ReportErrorTest, ServiceFormDescribesEveryCode) {
    struct Case {
        HRESULT code;
        const char16_t* text;
    };
    // One code from the module's table, one from the system's, and two in neither, which get the
    // fallback text.
    const Case cases[] = {
        {kNoPower, u"No power available for the module."},
        {E_UNEXPECTED, u"Catastrophic failure"},
        {kNotInAnyTable, u"Application error.  Code: c0049004"},
        {hr(0x8004ABCD), u"Application error.  Code: 8004abcd"},
    };
    RegisterProgId(kThingClass, "Quor.Ostran.Thing.1");
    for (const Case& c : cases) {
        EXPECT_EQ(ServiceThing::ReportError(IThing::iid, c.code), c.code);
        // Taking the object in each round keeps a later case from passing on an earlier one's
        // error.
        const auto posted = TakeError();
        ASSERT_TRUE(posted.present) << std::hex << c.code;
        EXPECT_EQ(posted.description, c.text);
        EXPECT_EQ(posted.source, u"Quor.Ostran.Thing.1");
        EXPECT_EQ(posted.guid, IThing::iid);
    }
}

TEST_F(ReportErrorTest, ServiceFormNamesAClassWithoutProgIdByItsClsid) {
    // Unlike the Tables form, this one posts a code without a text, and SourceOf supplies the
    // CLSID where no ProgID is registered.
    EXPECT_EQ(ServiceThing::ReportError(IThing::iid, kNotInAnyTable), kNotInAnyTable);
    const auto posted = TakeError();
    EXPECT_EQ(posted.source, u"{6E3F3C1A-0B7D-4B8E-9C55-2C1D3A4B5C62}");
    EXPECT_EQ(posted.description, u"Application error.  Code: c0049004");
}

TEST_F(ReportErrorTest, ServiceFormPostsNothingForATextItCannotFormat) {
    // The code is in the table but "%1!q!" cannot be formatted, so the error is not
    // ERROR_MR_MID_NOT_FOUND and ServiceReportWith returns before it tries the fallback.
    EXPECT_EQ(ServiceThing::ReportError(IThing::iid, kBadInsert, 7), kBadInsert);
    EXPECT_FALSE(TakeError().present);
    // The Service form returns zero as it is, where the Tables form replaces it.
    EXPECT_EQ(ServiceThing::ReportError(IThing::iid, S_OK), S_OK);
}

TEST_F(ReportErrorTest, ReportErrorOfZeroIsDispatchException) {
    // S_OK would tell the client that the failed call succeeded, so ReportWith returns a failure
    // code in its place.
    EXPECT_EQ(Thing::ReportError(IThing::iid, S_OK), DISP_E_EXCEPTION);
}

}  // namespace
