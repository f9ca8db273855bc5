// Error reporting of the server's COM methods: the code maps, MakeHResult,
// the ReportError rows, Throw and the method frame, checked through the
// error information each leaves on the thread.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "instruments/transport/object_model/com_conversions.h"
#include "instruments/transport/object_model/com_error_handlers.h"
#include "instruments/transport/object_model/com_instrument_error_info.h"
#include "instruments/transport/runtime/exceptions.h"
#include "platform/com/bstr.h"
#include "platform/com/module.h"
#include "instruments/transport/object_model/tests/error_info_fixture.h"
#include "platform/com/tests/registry_root.h"

namespace quor::transport {
namespace {

constexpr CLSID kClass = "{5B1C7E20-3A94-4D61-8F0B-2E7A9C4D1B63}"_guid;
constexpr IID kInterface = "{A04E2C71-6D3B-4F8A-9E15-7C2B8D0F4A96}"_guid;
constexpr char kProgId[] = "Quor.Pirrow.ComE3Injection.1";

// The program's string table, which row 1 of ReportError reads.
const quor::com::ModuleResources kStrings{{{101, u"Port settings"}}};

using com_testing::read;
using com_testing::Reported;
using com_testing::thread_error;

// The expected values show the folding. An error code of 0x300 to 0xFFF gains severity and
// facility 4, so 0x405 becomes 0x80040405. A code above 0xFFF is judged by its low twelve bits:
// 0x1405 gives 0x405 and folds, while 0x1234 gives 0x234, which is below 0x300. What cannot be
// folded and is not a failure already turns into E_FAIL when isError is set, and passes unchanged
// when it is not, as 0x2FF does. Codes that already are failures, such as 0x8007000E, come back as
// they are.
TEST(MakeHResult, FoldsCodesIntoFacilityFourAndNeverTurnsAnErrorIntoASuccess) {
    const struct {
        bool isError;
        HRESULT code;
        HRESULT expected;
    } cases[] = {
        {true, 0x405, hr(0x80040405)},  {false, 0x503, 0x00040503},         {true, E_FAIL, E_FAIL},
        {true, 0x1405, hr(0x80040405)}, {false, hr(0x8007000E), hr(0x8007000E)},
        {true, 0x300, hr(0x80040300)},  {true, 0xFFF, hr(0x80040FFF)},      {false, 0x2FF, 0x2FF},
        {true, 0x1234, E_FAIL},         {true, 0, E_FAIL},                  {false, 0, S_OK},
    };
    ComInstrumentErrorInfo info;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.code << " " << c.isError);
        EXPECT_EQ(info.MakeHResult(c.isError, c.code), c.expected);
    }
}

TEST(CodeMaps, MapStatusesAndResultsAndFailEverythingElse) {
    // The codes do not simply run with the status: 8 gives 0x405 and 9 gives 0x404, and 3 lies in
    // a gap of the map. A table built by adding an offset would fail here. The values 0 and 255
    // are the ends of the BYTE range.
    const std::pair<BYTE, HRESULT> statuses[] = {{2, 0x400},  {5, 0x401},  {6, 0x402},  {7, 0x403},  {8, 0x405},
                                                 {9, 0x404},  {10, 0x406}, {11, 0x407}, {12, 0x408}, {13, 0x409},
                                                 {14, 0x40A}, {15, 0x40B}, {3, E_FAIL}, {0, E_FAIL}, {255, E_FAIL}};
    for (const auto& [status, code] : statuses) EXPECT_EQ(StatusToErrorCode(status), code) << int(status);
    // Result 4 gives 0x402, the same code as status 6, in the middle of results that otherwise map
    // into 0x500 to 0x505. The codes after it therefore lag by one: 3 gives 0x502 and 5 gives
    // 0x503.
    const std::pair<DWORD, HRESULT> results[] = {{1, 0x500}, {2, 0x501}, {3, 0x502},  {4, 0x402},
                                                 {5, 0x503}, {6, 0x504}, {7, 0x505},  {8, E_FAIL},
                                                 {0, E_FAIL}, {0xFFFFFFFF, E_FAIL}};
    for (const auto& [result, code] : results) EXPECT_EQ(ResultToErrorCode(result), code) << result;
}

TEST(ReportError, EachRowReturnsAndRemembersItsCodeWithErrorInformation) {
    ComInstrumentErrorInfo info;
    using Row = std::function<HRESULT()>;
    // Each call is wrapped in a lambda so that it runs inside the loop, directly before its error
    // information is read; made while the table is built, every call would overwrite the one
    // before. Raw codes, ModuleResult and ModuleStatus end in the same folding: ModuleResult{4}
    // maps to 0x402 and becomes 0x80040402, ModuleStatus{15} maps to 0x40B and becomes 0x8004040B.
    // A string id that is not in kStrings still leaves error information, with an empty
    // description.
    const struct {
        const char* name;
        Row row;
        HRESULT expected;
        std::u16string description;
    } rows[] = {
        {"1", [&] { return info.ReportError("ComA", kInterface, true, 0x405, 101u); }, hr(0x80040405), u"Port settings"},
        {"1 absent", [&] { return info.ReportError("ComA", kInterface, true, 0x405, 999u); }, hr(0x80040405), u""},
        {"2", [&] { return info.ReportError("ComA", kInterface, true, 0x405, "Bad rate \xB5"); }, hr(0x80040405),
         u"Bad rate \u00B5"},
        {"3", [&] { return info.ReportError("ComA", kInterface, false, 0x503); }, 0x00040503, u""},
        {"4", [&] { return info.ReportError("ComA", kInterface, true, ModuleResult{4}, 101u); }, hr(0x80040402),
         u"Port settings"},
        {"5", [&] { return info.ReportError("ComA", kInterface, false, ModuleResult{5}, "x"); }, 0x00040503, u"x"},
        {"6", [&] { return info.ReportError("ComA", kInterface, true, ModuleResult{8}); }, E_FAIL, u""},
        {"7", [&] { return info.ReportError("ComA", kInterface, true, ModuleStatus{2}, 101u); }, hr(0x80040400),
         u"Port settings"},
        {"8", [&] { return info.ReportError("ComA", kInterface, true, ModuleStatus{8}, "y"); }, hr(0x80040405), u"y"},
        {"9", [&] { return info.ReportError("ComA", kInterface, true, ModuleStatus{15}); }, hr(0x8004040B), u""},
        {"9 unmapped", [&] { return info.ReportError("ComA", kInterface, true, ModuleStatus{3}); }, E_FAIL, u""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The row must run before thread_error, since the call is what puts the error information
        // on the thread.
        EXPECT_EQ(r.row(), r.expected);
        const Reported reported = thread_error();
        EXPECT_TRUE(reported.present);
        EXPECT_EQ(reported.guid, kInterface);
        EXPECT_EQ(reported.source, u"ComA");
        EXPECT_EQ(reported.description, r.description);
        // Reading the remembered code also resets it, so the second call answers S_OK. The order
        // of these two checks matters, and so does reading the code once per row.
        EXPECT_EQ(info.GetLastHResult(), r.expected);
        EXPECT_EQ(info.GetLastHResult(), S_OK);
    }
}

// One failure thrown inside a method body, with what the frame must make of it. Both frame tests
// run the same cases, once with a ProgID given and once without.
struct FrameCase {
    const char* name;
    std::function<void()> body;
    HRESULT expected;
    // Has to stay declared ahead of without_prog_id: members are initialised in order of
    // declaration, and that member's default copies this one.
    std::u16string description;
    // Where the class's name stands in for a ProgID, a bare COM error gets
    // the system's text or the application-error text.
    std::u16string without_prog_id = description;
};

// std::out_of_range and std::invalid_argument derive from std::logic_error, yet they keep their
// text and give E_INVALIDARG, while a plain logic_error gives E_FAIL and its text is withheld. The
// more derived types must therefore be told apart before their base. In the text for 0x80040205
// the number is the offset from 0x80040200, which is 5. The coded family reports 0xC0040405, not
// the 0x80040405 that ReportError makes from 0x405.
const FrameCase kFrameCases[] = {
    {"out_of_range", [] { throw std::out_of_range("k"); }, E_INVALIDARG, u"k"},
    {"invalid_argument", [] { throw std::invalid_argument("bad \xA7"); }, E_INVALIDARG, u"bad \u00A7"},
    {"coded family",
     [] { throw ExceptionInvalidArgumentError("Invalid automated error rate", "injection.cpp", 12); },
     hr(0xC0040405), u"Invalid automated error rate"},
    {"runtime family", [] { throw ExceptionRuntimeError("x", "a.cpp", 3); }, E_FAIL, u"x"},
    {"other std", [] { throw std::logic_error("hidden"); }, E_FAIL, u"Unspecified error"},
    {"anything", [] { throw 42; }, E_UNEXPECTED, u"Catastrophic failure"},
    {"Throw E_POINTER", [] { ComInstrumentErrorInfo::Throw(E_POINTER); }, E_POINTER, u"Invalid pointer"},
    {"Throw own code", [] { ComInstrumentErrorInfo::Throw(hr(0xC0040405)); }, hr(0xC0040405),
     u"Application error.  Code: c0040405"},
    {"bare com error", [] { throw _com_error(hr(0x80040205)); }, hr(0x80040205), u"IDispatch error #5",
     u"Application error.  Code: 80040205"},
    {"bare unknown com error", [] { throw _com_error(hr(0x80070BAD)); }, hr(0x80070BAD),
     u"Unknown error 0x80070BAD", u"Application error.  Code: 80070bad"},
    {"com error with description",
     [] { throw MakeComError(nullptr, kInterface, hr(0xC0040409)); }, hr(0xC0040409),
     u"Application error.  Code: c0040409"},
};

TEST(ComMethodFrame, ReportsEveryKindOfFailureWithTheMethodsInterfaceAndProgId) {
    for (const auto& c : kFrameCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunComMethod(kClass, kProgId, kInterface, c.body), c.expected);
        const Reported reported = thread_error();
        ASSERT_TRUE(reported.present);
        EXPECT_EQ(reported.guid, kInterface);
        EXPECT_EQ(reported.source, u"Quor.Pirrow.ComE3Injection.1");
        EXPECT_EQ(reported.description, c.description);
        // Two of the cases throw exceptions built with a source file name and a number; this makes
        // sure that such a name does not reach the caller's description.
        EXPECT_EQ(reported.description.find(u".cpp"), std::u16string::npos);
    }
}

TEST(ComMethodFrame, PassesTheBodysResultAndLeavesNoErrorOnSuccess) {
    // Empties the thread's error slot first, so that anything found at the end can only come from
    // the two calls below.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(RunComMethod(kClass, kProgId, kInterface, [] {}), S_OK);
    // A success code other than S_OK must come through as it is, and a body that returns nothing
    // counts as S_OK.
    EXPECT_EQ(RunComMethod(kClass, kProgId, kInterface, [] { return S_FALSE; }), S_FALSE);
    EXPECT_FALSE(thread_error().present);
}

TEST(ComMethodFrame, ASourceTheErrorAlreadyNamesIsKept) {
    // The frame fills in what is missing and overwrites nothing: a null source, as in the last
    // frame case, becomes the ProgID, but "Other" stays. The description was not given and so is
    // the text for E_FAIL.
    EXPECT_EQ(RunComMethod(kClass, kProgId, kInterface, [] { throw MakeComError("Other", kInterface, E_FAIL); }),
              E_FAIL);
    const Reported reported = thread_error();
    EXPECT_EQ(reported.source, u"Other");
    EXPECT_EQ(reported.description, u"Unspecified error");
}

class NullProgIdFrame : public quor::com::testing::RegistryRootTest {};

// Without a ProgID of its own an object is named by its class's registered
// ProgID, or by its CLSID when the class is not registered.
TEST_F(NullProgIdFrame, NamesTheObjectByItsRegisteredProgIdElseItsClsid) {
    // Must spell the same GUID as the registry path below, or the lookup would miss and the CLSID
    // would be reported as the source.
    constexpr CLSID kRegistered = "{0C3D5F18-9B2A-4E67-A1D4-5F8E2B7C9A30}"_guid;
    ASSERT_EQ(quor::com::reg::write_text(HKEY_CLASSES_ROOT, "CLSID\\{0C3D5F18-9B2A-4E67-A1D4-5F8E2B7C9A30}\\ProgID",
                                         "", "Quor.Pirrow.ComFramingList.1"),
              S_OK);
    const struct {
        CLSID clsid;
        std::u16string source;
    } classes[] = {{kRegistered, u"Quor.Pirrow.ComFramingList.1"},
                   {kClass, u"{5B1C7E20-3A94-4D61-8F0B-2E7A9C4D1B63}"}};
    for (const auto& k : classes) {
        for (const auto& c : kFrameCases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(RunComMethod(k.clsid, nullptr, kInterface, c.body), c.expected);
            const Reported reported = thread_error();
            EXPECT_EQ(reported.guid, kInterface);
            EXPECT_EQ(reported.source, k.source);
            // The description depends on whether a ProgID was passed, not on whether one was found
            // in the registry. For 0x80040205 both classes give the application-error text, where
            // the test with kProgId expects "IDispatch error #5".
            EXPECT_EQ(reported.description, c.without_prog_id);
        }
    }
}

// Throw knows neither the interface nor the object, so it leaves the GUID and the source blank.
// The method frame supplies both later, as the two Throw rows of kFrameCases show.
TEST(Throw, CarriesOnlyTheDescriptionAndFillsInserts) {
    try {
        ComInstrumentErrorInfo::Throw(E_POINTER);
        FAIL();
    } catch (const _com_error& error) {
        const Reported reported = read(error.ErrorInfo());
        EXPECT_EQ(reported.guid, GUID_NULL);
        EXPECT_EQ(reported.source, u"");
        EXPECT_EQ(reported.description, u"Invalid pointer");
    }
    // The fallback text takes the code itself as its one insert.
    const auto text = LookupMessage(hr(0xC004040C), MessageInserts());
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, u"Application error.  Code: c004040c");
}

TEST(Conversions, KeepEveryByteAndReadBooleansStrictly) {
    std::string bytes;
    // The counter is an int because an unsigned byte could never exceed 0xFF and the loop would
    // not end. Zero is left out, so embedded terminators are not covered here.
    for (int b = 1; b <= 0xFF; ++b) bytes.push_back(static_cast<char>(b));
    EXPECT_EQ(BstrToString(StringToBstr(bytes)), bytes);
    BSTR micro = StringToBstr("\xB5\xA7");
    EXPECT_EQ(quor::com::bstr_view(micro), u"\u00B5\u00A7");
    // bstr_view owns nothing, so the string may be freed only after the comparison.
    SysFreeString(micro);
    EXPECT_EQ(BstrToString(SysAllocString(u"\u00B5\u00A7")), "\xB5\xA7");
    EXPECT_EQ(BstrToString(nullptr), "");
    EXPECT_EQ(ToVariantBool(true), VARIANT_TRUE);
    EXPECT_EQ(ToVariantBool(false), VARIANT_FALSE);
    // As a 16-bit signed value 0xFFFF is -1, which is VARIANT_TRUE. The values in the loop below,
    // among them 1 and 0xFFFE (-2), count as false: the test is for equality with VARIANT_TRUE,
    // not for being nonzero.
    EXPECT_TRUE(FromVariantBool(static_cast<VARIANT_BOOL>(0xFFFF)));
    for (int v : {0, 1, 2, 0x7FFF, 0xFFFE}) EXPECT_FALSE(FromVariantBool(static_cast<VARIANT_BOOL>(v))) << v;
}

}  // namespace
}  // namespace quor::transport
