/*
 * Tests the exception classes and the text helpers beneath them. Exceptions are told apart by a
 * registry of object addresses, so the first tests follow an address through construction,
 * throwing and destruction. The COM error tests then go through the places a description can come
 * from: a given text, the system's table, a module's messages and the error object on the thread.
 * That object is state shared by the whole thread, and building an ECOMError from it takes it
 * away, so each step that needs one leaves a fresh one first.
 */
#include "ErrorHandling/Common/exceptions.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "ErrorHandling/Common/message_text.h"
#include "platform/com/com_error.h"
#include "remote/parser/executive_messages.h"

using namespace QuorError;

namespace {

// The executive's message table, as the executive's module carries it.
const quor::com::ModuleResources exception_executive_messages = quor::remote::ExecutiveMessageResources();
// Covers the insert forms in one message: %1 is a plain string, %3!S! a string of the other width,
// %2!04x! a number in four hexadecimal digits, and %0 ends the message without a line end.
const quor::com::ModuleResources own_messages({}, {{hr(0xC0049F01), u"Port %1 (%3!S!) at %2!04x!%0"}});

// Turns variable arguments into the va_list the constructor wants. The inserts begin after module,
// so that has to stay the last named parameter.
ECOMError MakeWithInserts(HRESULT hr, HMODULE module, ...) {
    va_list inserts;
    va_start(inserts, module);
    ECOMError error(hr, module, &inserts);
    // The description was formatted inside the constructor, so the inserts are no longer needed
    // when the list ends.
    va_end(inserts);
    return error;
}

// An error object with a description, left on the thread the way a failed
// call leaves it.
void LeaveErrorInfo(const char16_t* description) {
    quor::com::set_error_info(IID_IUnknown, u"Test.Source", description, E_FAIL);
}

}  // namespace

TEST(SignatureRegistry, TellsFamiliesByAddress) {
    const void* gone = nullptr;
    {
        ECOMError com_error(E_FAIL);
        CPreConditionFailure precondition("No platform object.");
        EXPECT_TRUE(IsBaseException(&com_error));
        EXPECT_FALSE(IsDBCException(&com_error));
        EXPECT_TRUE(IsDBCException(&precondition));
        EXPECT_FALSE(IsBaseException(&precondition));
        EXPECT_FALSE(IsUnknownException(&precondition));
        // Kept as an address only and never dereferenced after the block.
        gone = &com_error;
    }
    // The destructor has to take the address out of the registry. Otherwise an unrelated object
    // placed there later would be taken for a library exception.
    EXPECT_FALSE(IsBaseException(gone));

    std::runtime_error foreign("foreign");
    EXPECT_FALSE(IsBaseException(&foreign));
    EXPECT_FALSE(IsDBCException(&foreign));
    EXPECT_FALSE(IsUnknownException(&foreign));

    // A catch-all has no object to pass on, so this one shared object stands for it and is
    // recognised by its address.
    EXPECT_TRUE(IsUnknownException(&UnknownException()));
}

TEST(SignatureRegistry, OneUnregisterRemovesEveryEntry) {
    CSignatureRegistry registry;
    int object = 0;
    registry.Register(&object);
    // The same address goes in twice; an Unregister that removed just one entry would leave
    // Contains true below.
    registry.Register(&object);
    EXPECT_TRUE(registry.Contains(&object));
    registry.Unregister(&object);
    EXPECT_FALSE(registry.Contains(&object));
}

TEST(SignatureRegistry, ThrownCopiesAreRegisteredWhileCaught) {
    try {
        throw ECOMError(E_FAIL);
    } catch (const std::exception& e) {
        EXPECT_TRUE(IsBaseException(&e));
        // The registry compares bare addresses, so the std::exception part must begin where the
        // whole object begins. With an offset between them, a handler that caught the base would
        // ask about an address nobody registered.
        EXPECT_EQ(static_cast<const void*>(&e), static_cast<const void*>(&dynamic_cast<const ECOMError&>(e)));
    }
}

TEST(StructuredException, DescriptionFromTheTable) {
    const CSEH_Exception divide(0xC0000094);
    EXPECT_EQ(divide.GetKind(), kKindSystem);
    EXPECT_EQ(divide.GetSECode(), 0xC0000094u);
    EXPECT_STREQ(divide.what(),
                 "Win32 SEH exception.\t EXCEPTION_INT_DIVIDE_BY_ZERO:  The thread attempted to divide an integer "
                 "value by an integer divisor of zero.");

    const CSEH_Exception unknown(0x12345678);
    EXPECT_TRUE(std::string(unknown.what()).ends_with("\t Unknown Win32 Exception Code"));

    // Two codes share one sentence, spelt as the logs always had it.
    EXPECT_STREQ(StructuredExceptionText(0x80000001),
                 "\t EXCEPTION_GUARD_PAGE:  A very deep and not well documented Windows Memory Management error "
                 "has occured.");
    EXPECT_STREQ(StructuredExceptionText(0xC0000008),
                 "\t EXCEPTION_INVALID_HANDLE:  A very deep and not well documented Windows Memory Management "
                 "error has occured.");

    // The copy must carry both the structured code and the finished description, as a handler that
    // catches by value sees nothing else.
    const CSEH_Exception copy(divide);
    EXPECT_EQ(copy.GetSECode(), 0xC0000094u);
    EXPECT_STREQ(copy.what(), divide.what());
}

TEST(BaseException, AssignKeepsTheOwnCreationTime) {
    CBaseException target("target");
    // Copied by value, because the reference that GetCreationTime gives would follow a change made
    // by Assign.
    const SYSTEMTIME created = target.GetCreationTime();
    CSEH_Exception source(0xC0000005);
    source.SetDescription("source");
    target.Assign(source);
    EXPECT_EQ(target.GetDescription(), "source");
    EXPECT_EQ(target.GetKind(), kKindSystem);
    EXPECT_EQ(target.GetCode(), 0xC0000005u);
    // SYSTEMTIME has no comparison operator; it is eight 16-bit fields without padding, so
    // comparing the bytes compares the fields.
    EXPECT_EQ(std::memcmp(&target.GetCreationTime(), &created, sizeof created), 0);
}

TEST(BaseException, NullTextGivesAnEmptyDescription) {
    // Building a std::string from null is undefined, so the constructor has to handle null itself.
    const CBaseException empty(nullptr);
    EXPECT_STREQ(empty.what(), "");
    EXPECT_EQ(empty.GetKind(), kKindUser);
}

TEST(ComError, DescriptionFromTheSystemTable) {
    const ECOMError error(E_POINTER);
    EXPECT_EQ(error.GetHResult(), E_POINTER);
    EXPECT_EQ(error.GetCode(), 0x80004003u);
    EXPECT_STREQ(error.what(), "Invalid pointer");
    IErrorInfo* info = error.GetErrorInfo();
    EXPECT_EQ(info, nullptr);
}

TEST(ComError, DescriptionFromTheModulesOwnTable) {
    // No module handle is passed here, yet the text is found, unlike in MessageWithInserts below,
    // where the module is named.
    EXPECT_STREQ(ECOMError(quor::remote::KV_E_UNDEFINED_HEADER).what(), "Undefined header");
    EXPECT_STREQ(ECOMError(quor::remote::KV_E_ERROR_QUEUE_FULL).what(), "The error queue is full");
}

TEST(ComError, DescriptionFromTheThreadsErrorInformation) {
    LeaveErrorInfo(u"Port busy");
    const ECOMError error(hr(0x80041234));
    EXPECT_STREQ(error.what(), "Port busy");
    IErrorInfo* info = error.GetErrorInfo();
    ASSERT_NE(info, nullptr);
    // GetErrorInfo hands out a reference of the caller's own, so it is released here while the
    // exception keeps its own.
    info->Release();
    // The thread's error information was consumed by the exception.
    IErrorInfo* left = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE);
}

TEST(ComError, ACopyHoldsItsOwnReference) {
    LeaveErrorInfo(u"Kept");
    // On the heap, so that the first exception can be destroyed while the copy lives. If the copy
    // had taken the pointer without a reference, the object would be gone when its description is
    // read.
    auto* first = new ECOMError(hr(0x80041235));
    const ECOMError copy(*first);
    delete first;
    IErrorInfo* info = copy.GetErrorInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(ErrorInfoDescription(info), "Kept");
    info->Release();
    EXPECT_EQ(copy.GetHResult(), hr(0x80041235));
}

TEST(ComError, TextWinsOverTheLookupUnlessNull) {
    EXPECT_STREQ(ECOMError(E_POINTER, "mine").what(), "mine");
    // Null means that no text was given and starts the lookup, whereas the CBaseException
    // constructor above turns null into an empty description.
    EXPECT_STREQ(ECOMError(E_POINTER, nullptr).what(), "Invalid pointer");
}

TEST(ComError, MessageWithInserts) {
    HMODULE module = exception_executive_messages.module();
    EXPECT_STREQ(MakeWithInserts(quor::remote::KV_E_COMMAND_NOT_IN_TREE, module, 17).what(),
                 "The command number 17 can't be find in tree file.");
    EXPECT_STREQ(MakeWithInserts(quor::remote::KV_E_LOCAL_PROPERTY_NOT_FOUND, module, -3).what(),
                 "The local property with the ID -3 is not found.");
    // The system's table is searched together with the module's.
    EXPECT_STREQ(MakeWithInserts(E_POINTER, module).what(), "Invalid pointer");
    // A code found in neither table gives an empty description and not a failure.
    EXPECT_STREQ(MakeWithInserts(hr(0xC004FFFF), module).what(), "");
    // Narrow inserts are in the system code page, wide ones UTF-16; both are
    // read in the order of their numbers.
    EXPECT_STREQ(MakeWithInserts(hr(0xC0049F01), own_messages.module(), "COM\xB5", 26, u"\u00e9t\u00e9").what(),
                 "Port COM\xB5 (\xE9t\xE9) at 001a");
}

TEST(ForeignException, FromAStdException) {
    // A std::exception carries neither a code nor a type name for the library, so the code is 0
    // and the name empty.
    const CForeignException foreign(std::logic_error("broken"));
    EXPECT_STREQ(foreign.what(), "broken");
    EXPECT_EQ(foreign.GetKind(), kKindUser);
    EXPECT_EQ(foreign.GetCode(), 0);
    EXPECT_EQ(foreign.GetTypeName(), "");
}

TEST(ForeignException, FromAComError) {
    LeaveErrorInfo(u"What went wrong");
    IErrorInfo* info = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    // The meaning line is worked out from the code: 0x80040205 lies 5 above 0x80040200, which
    // gives "IDispatch error #5".
    const CForeignException foreign(_com_error(hr(0x80040205), info));
    EXPECT_EQ(foreign.GetKind(), kKindSystem);
    EXPECT_EQ(foreign.GetTypeName(), "_com_error");
    EXPECT_EQ(foreign.GetCode(), hr(0x80040205));
    EXPECT_STREQ(foreign.what(),
                 "\tCode = 0x80040205\n"
                 "\tCode meaning = IDispatch error #5\n"
                 "\tSource = Test.Source\n"
                 "\tDescription = What went wrong\n");

    // Braces, because with parentheses this could be read as the declaration of a function.
    const CForeignException plain{_com_error(E_POINTER)};
    EXPECT_STREQ(plain.what(),
                 "\tCode = 0x80004003\n\tCode meaning = Invalid pointer\n\tSource = \n\tDescription = \n");
}

TEST(MessageText, CutLineEnd) {
    struct Case {
        const char* text;
        const char* cut;
    };
    const Case cases[] = {
        {"Invalid pointer\r\n", "Invalid pointer"},
        {"line\n", "line\n"},  // the second-to-last character decides
        {"line\r\n", "line"},
        {"a\nb", "a"},
        {"x", "x"},
        {"", ""},
        {"ab", "ab"},
    };
    // The cut falls at the second-to-last character if that is a carriage return or a line feed.
    // In "line\r\n" it is the carriage return, so "line" remains; in "a\nb" it is the line feed,
    // so even the "b" goes. In "line\n" it is the "e", so the text keeps its line feed. Texts of
    // fewer than two characters have no such place and stay whole.
    for (const auto& c : cases) {
        std::string text = c.text;
        CutLineEnd(text);
        EXPECT_EQ(text, c.cut) << c.text;
    }
}

TEST(MessageText, FormatStringNeverCuts) {
    const std::string long_argument(300, 'x');
    std::string out = "old";
    // The result replaces what the string held, so "old" must be gone, and it grows to all 300
    // characters.
    FormatString(out, "%s", long_argument.c_str());
    EXPECT_EQ(out, long_argument);
    FormatString(out, "[%5d|%-4s|%.2f]", 42, "ab", 1.5);
    EXPECT_EQ(out, "[   42|ab  |1.50]");
}

TEST(MessageText, ComputerNameIsTheNetbiosForm) {
    const std::string name = GetTheComputerName();
    EXPECT_FALSE(name.empty());
    // A NetBIOS computer name has at most 15 characters.
    EXPECT_LE(name.size(), 15u);
}
