/*
 * Checks FormatMessageW, its narrow form FormatMessageA and the string helper format_message, with
 * texts from a caller's string, from a module's message table and from the system. Most cases go
 * through format(), which turns a failure into a text such as "<error 87>", so that success and
 * failure are compared in the same way. The module cases rest on the table defined at the top, and
 * a further test checks the words used for file errors.
 */
#include "platform/com/format_message.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"
#include "platform/com/module.h"
#include "platform/win/file_io.h"

namespace {

constexpr DWORD kPortError = 0xC0040141;
constexpr DWORD kBadCount = 0xC0040142;
constexpr DWORD kPlain = 0x40040143;

// The tests do not name this object; they reach its table through the program's module handle or a
// null one. An entry without %0 comes out with a line end added, and E_FAIL is here because the
// system has a text for it too, which lets the order of the two sources be tested.
const quor::com::ModuleResources program_resources{
    {},
    {{kPortError, u"Cannot open communication port %1%0"},
     {kBadCount, u"Expected %1!d! values, got %2!d!"},
     {kPlain, u"Plain text"},
     {E_FAIL, u"The module's own failure"}}};

// A module that is loaded but has no message table, for the cases where the lookup must fail or
// move on to the system.
HMODULE libc() { return GetModuleHandleA("libc.so.6"); }

// FormatMessageW into a string; "<error N>" when it fails.
std::u16string format(DWORD flags, LPCVOID source, DWORD id, std::vector<DWORD_PTR> args = {}) {
    char16_t buffer[512];
    // Without arguments the flag stays off and a null pointer is passed, which is what the tests
    // of missing arguments need.
    if (!args.empty()) flags |= FORMAT_MESSAGE_ARGUMENT_ARRAY;
    // With the array flag set, the function reads this pointer as an array of DWORD_PTR, so the
    // cast changes the type alone.
    va_list* arguments = args.empty() ? nullptr : reinterpret_cast<va_list*>(args.data());
    // Cleared so that the error reported below cannot be one left by an earlier call.
    SetLastError(0);
    const DWORD length = FormatMessageW(flags, source, id, 0, buffer, 512, arguments);
    if (length == 0) return u"<error " + quor::com::to_utf16(std::to_string(GetLastError())) + u">";
    return {buffer, length};
}

// The text itself is the source here, so the message id plays no part and is passed as zero.
std::u16string from_string(const char16_t* text, std::vector<DWORD_PTR> args = {}, DWORD flags = 0) {
    return format(FORMAT_MESSAGE_FROM_STRING | flags, text, 0, std::move(args));
}

DWORD_PTR arg(const char16_t* text) { return reinterpret_cast<DWORD_PTR>(text); }

TEST(FormatMessage, InsertsAndEscapes) {
    struct Case {
        const char16_t* text;
        std::vector<DWORD_PTR> args;
        const char16_t* expected;
    };
    // The type in an insert decides how much of the argument is read: !d! takes the low 32 bits,
    // so 0xFFFFFFFF prints as -1, !I64d! takes all 64, and !hd! takes 16, so 0x12345678 becomes
    // 0x5678, which is 22136. "%10" must be read as insert ten and not as insert one followed by a
    // zero. A lone % at the end stays as it is.
    const Case cases[] = {
        {u"%1!d!", {static_cast<DWORD_PTR>(-5)}, u"-5"},
        {u"%1!d!", {0xFFFFFFFFu}, u"-1"},  // a 32-bit argument
        {u"%1!u!", {0xFFFFFFFFu}, u"4294967295"},
        {u"%1!08x!", {0xC0040141}, u"c0040141"},
        {u"%1!08X!", {0x1A}, u"0000001A"},
        {u"%1!#x!", {255}, u"0xff"},
        {u"[%1!5d!|%1!-5d!]", {42}, u"[   42|42   ]"},
        {u"%1!I64d!", {static_cast<DWORD_PTR>(-5000000000LL)}, u"-5000000000"},
        {u"%1!hd!", {0x12345678}, u"22136"},
        {u"%1!c!", {u'Z'}, u"Z"},
        {u"port %1", {arg(u"COM3")}, u"port COM3"},
        {u"%1!s!|%1!.2s!|%1!6s!|%1!-6s!|", {arg(u"COM3")}, u"COM3|CO|  COM3|COM3  |"},
        {u"%1!S!", {reinterpret_cast<DWORD_PTR>("\xC2\xB5s")}, u"\u00B5s"},
        {u"%1", {0}, u"(null)"},
        {u"%2 before %1", {arg(u"one"), arg(u"two")}, u"two before one"},
        {u"%10", {1, 2, 3, 4, 5, 6, 7, 8, 9, arg(u"ten")}, u"ten"},
        {u"100%% sure", {}, u"100% sure"},
        {u"a%nb", {}, u"a\r\nb"},
        {u"a%tb%rc", {}, u"a\tb\rc"},
        {u"%.%!% ", {}, u".! "},
        {u"keep%0lost", {}, u"keep"},
        {u"line one\r\nline two", {}, u"line one\r\nline two"},
        {u"trailing %", {}, u"trailing %"},
    };
    for (const auto& c : cases) EXPECT_EQ(from_string(c.text, c.args), c.expected) << quor::com::to_utf8(c.text);
}

TEST(FormatMessage, BadInsertsFail) {
    // In order: an unknown type, a missing closing mark, a width that is too large, a width taken
    // from an argument, and a floating-point type. An argument is passed with each, so the failure
    // comes from the insert and not from a missing value.
    const char16_t* cases[] = {u"%1!q!", u"%1!d", u"%1!99999d!", u"%1!*d!", u"%1!f!"};
    for (const char16_t* text : cases) EXPECT_EQ(from_string(text, {1}), u"<error 87>") << quor::com::to_utf8(text);
}

TEST(FormatMessage, InsertsWithoutArgumentsFailUnlessIgnored) {
    EXPECT_EQ(from_string(u"port %1"), u"<error 87>");
    EXPECT_EQ(format(FORMAT_MESSAGE_FROM_HMODULE, nullptr, kBadCount), u"<error 87>");
    // The system's text for this code has a %1 of its own, as the next check of it shows, so it
    // fails without arguments just as a caller's text does.
    EXPECT_EQ(format(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, STG_E_FILENOTFOUND), u"<error 87>");

    const DWORD ignore = FORMAT_MESSAGE_IGNORE_INSERTS;
    // Ignoring inserts keeps %1!d! and %2 letter for letter, but the other escapes still work: %%
    // becomes % and %n a line end.
    EXPECT_EQ(from_string(u"%1!d! of %2 (100%%)%n", {}, ignore), u"%1!d! of %2 (100%)\r\n");
    EXPECT_EQ(format(FORMAT_MESSAGE_FROM_SYSTEM | ignore, nullptr, STG_E_FILENOTFOUND), u"%1 could not be found.\r\n");
    // A text without inserts needs no arguments.
    EXPECT_EQ(format(FORMAT_MESSAGE_FROM_HMODULE, nullptr, kPlain), u"Plain text\r\n");
}

TEST(FormatMessage, ModuleTable) {
    // The %0 at the end of this entry keeps the line end away, unlike in the entry below.
    EXPECT_EQ(format(FORMAT_MESSAGE_FROM_HMODULE, nullptr, kPortError, {arg(u"COM3")}),
              u"Cannot open communication port COM3");
    // The handle for a null name is the program itself, so it finds the same table as a null
    // source.
    EXPECT_EQ(format(FORMAT_MESSAGE_FROM_HMODULE, GetModuleHandleW(nullptr), kBadCount, {3, 2}),
              u"Expected 3 values, got 2\r\n");
    // Three failures that must stay apart: 317 for an id the table lacks, 1813 for a module
    // without a table, and 126 for an address that is no module.
    EXPECT_EQ(format(FORMAT_MESSAGE_FROM_HMODULE, nullptr, 0xC0040999), u"<error 317>");
    EXPECT_EQ(format(FORMAT_MESSAGE_FROM_HMODULE, libc(), kPlain), u"<error 1813>");
    int not_a_module = 0;
    EXPECT_EQ(format(FORMAT_MESSAGE_FROM_HMODULE, &not_a_module, kPlain), u"<error 126>");
}

TEST(FormatMessage, ModuleBeforeSystem) {
    const DWORD both = FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM;
    // Both sources have a text for E_FAIL and the module's wins; E_POINTER is missing from the
    // table, so the system's is used.
    EXPECT_EQ(format(both, nullptr, E_FAIL), u"The module's own failure\r\n");
    EXPECT_EQ(format(both, nullptr, E_POINTER), u"Invalid pointer\r\n");
    EXPECT_EQ(format(both, libc(), E_POINTER), u"Invalid pointer\r\n");  // no table: the system's
    EXPECT_EQ(format(both, nullptr, 0xC0040999), u"<error 317>");
    EXPECT_EQ(format(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0xC0040999), u"<error 317>");
    EXPECT_EQ(format(0, nullptr, E_POINTER), u"<error 87>");  // no source named
}

TEST(FormatMessage, SystemTexts) {
    struct Case {
        DWORD code;
        const char16_t* text;
    };
    // A Win32 error must give the same text as a bare code and when wrapped by HRESULT_FROM_WIN32,
    // as the two rows for ERROR_FILE_NOT_FOUND show.
    const Case cases[] = {
        {DWORD(E_POINTER), u"Invalid pointer"},
        {DWORD(E_NOINTERFACE), u"No such interface supported"},
        {DWORD(E_INVALIDARG), u"The parameter is incorrect."},
        {DWORD(E_FAIL), u"Unspecified error"},
        {DWORD(E_UNEXPECTED), u"Catastrophic failure"},
        {DWORD(E_OUTOFMEMORY), u"Not enough storage is available to complete this operation."},
        {DWORD(E_NOTIMPL), u"Not implemented"},
        {DWORD(E_ACCESSDENIED), u"Access is denied."},
        {DWORD(DISP_E_MEMBERNOTFOUND), u"Member not found."},
        {DWORD(DISP_E_TYPEMISMATCH), u"Type mismatch."},
        {DWORD(DISP_E_BADPARAMCOUNT), u"Invalid number of parameters."},
        {DWORD(DISP_E_EXCEPTION), u"Exception occurred."},
        {DWORD(DISP_E_OVERFLOW), u"Out of present range."},
        {DWORD(CLASS_E_NOAGGREGATION), u"Class does not support aggregation (or class object is remote)"},
        {DWORD(REGDB_E_CLASSNOTREG), u"Class not registered"},
        {DWORD(RPC_E_DISCONNECTED), u"The object invoked has disconnected from its clients."},
        {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified."},
        {DWORD(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), u"The system cannot find the file specified."},
        {ERROR_ACCESS_DENIED, u"Access is denied."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, c.code), std::u16string(c.text) + u"\r\n") << std::hex
                                                                                                         << c.code;
}

// The file steps below the object model say a failed write in the
// system's words: a full disk, a read-only one; what the system has no
// word for, in the host's.
TEST(FormatMessage, FileErrorsReadAsTheSystemsTexts) {
    // These texts are UTF-8 and come without the line end that FormatMessageW adds, so they can
    // stand inside a longer message.
    EXPECT_EQ(quor::win::io::file_error_text(ENOSPC), "There is not enough space on the disk.");
    EXPECT_EQ(quor::win::io::file_error_text(EFBIG), "There is not enough space on the disk.");
    EXPECT_EQ(quor::win::io::file_error_text(EROFS), "The media is write protected.");
    EXPECT_EQ(quor::win::io::file_error_text(EISDIR), "it is a directory, not a file");
    EXPECT_EQ(quor::win::io::file_error_text(EIO), std::strerror(EIO));
}

TEST(FormatMessage, MaxWidthJoinsTheTextsLines) {
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_MAX_WIDTH_MASK;
    // The line end added after the text counts as one of its breaks, so it too becomes a space and
    // the result ends in one.
    EXPECT_EQ(format(flags, nullptr, E_POINTER), u"Invalid pointer ");
    // Breaks written as characters in the text turn into spaces, while %n still gives a real line
    // end.
    EXPECT_EQ(from_string(u"one\r\ntwo\nthree%nfour", {}, FORMAT_MESSAGE_MAX_WIDTH_MASK), u"one two three\r\nfour");
    // 0xFF fills the whole width field, the same as the mask above. With %0 there is no line end,
    // and so no space at the end.
    EXPECT_EQ(format(FORMAT_MESSAGE_FROM_HMODULE | 0xFF, nullptr, kPortError, {arg(u"COM1")}),
              u"Cannot open communication port COM1");
}

TEST(FormatMessage, Buffers) {
    LPWSTR allocated = nullptr;
    // With the allocate flag the buffer argument is really the address of a pointer, which
    // receives memory that the caller frees with LocalFree. The length leaves out the terminator:
    // 15 characters and the line end make 17.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                                        DWORD(E_POINTER), 0, reinterpret_cast<LPWSTR>(&allocated), 0, nullptr);
    ASSERT_EQ(length, 17u);
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(std::u16string(allocated), u"Invalid pointer\r\n");
    EXPECT_EQ(LocalFree(allocated), nullptr);

    // Room for the 17 characters but not for the terminator, so the call must fail rather than cut
    // the text short.
    char16_t small[17];
    SetLastError(0);
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, DWORD(E_POINTER), 0, small, 17, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, DWORD(E_POINTER), 0, nullptr, 17, nullptr), 0u);

    // Arguments in the va_list form are not taken.
    DWORD_PTR args[] = {1};
    SetLastError(0);
    // The array flag is missing, so the pointer would mean a real va_list, and the call is refused
    // before anything is read through it.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"%1!d!", 0, 0, small, 17, reinterpret_cast<va_list*>(args)),
              0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(FormatMessage, NarrowFormIsUtf8) {
    char buffer[64];
    // In the narrow form a plain insert takes a UTF-8 string and !S! a UTF-16 one, the reverse of
    // the wide form.
    DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>("5 \xC2\xB5s"), reinterpret_cast<DWORD_PTR>(u"\u00B0C")};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, "\xC2\xB1%1 %2!S!",
                                        0, 0, buffer, sizeof buffer, reinterpret_cast<va_list*>(args));
    // The literal is split because a hex escape takes in every hex digit after it, and both 5 and
    // C would count as one.
    EXPECT_EQ(std::string(buffer, length), "\xC2\xB1" "5 \xC2\xB5s \xC2\xB0" "C");

    char* allocated = nullptr;
    ASSERT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, DWORD(E_FAIL), 0,
                             reinterpret_cast<LPSTR>(&allocated), 0, nullptr),
              19u);
    EXPECT_STREQ(allocated, "Unspecified error\r\n");
    LocalFree(allocated);
}

TEST(FormatMessage, StringForm) {
    DWORD_PTR args[] = {7};
    EXPECT_EQ(quor::com::format_message(FORMAT_MESSAGE_FROM_STRING, u"%1!d! done", 0, args), u"7 done");
    SetLastError(0);
    // A failed lookup gives an empty result and leaves the reason in the thread's last error, as
    // the function beneath does.
    EXPECT_FALSE(quor::com::format_message(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0xC0040999));
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
}

}  // namespace
