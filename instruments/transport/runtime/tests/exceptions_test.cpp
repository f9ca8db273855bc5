/*
 * Throws the exception classes and checks what a handler gets back from them: message, file, line
 * and HRESULT. A table drives the main test, pairing a throwing function with the code expected of
 * its class. The other tests cover the inheritance tree, foreign exceptions, copying and
 * construction from a message alone. Handlers catch by reference, which keeps the thrown type
 * visible to dynamic_cast.
 */
#include "instruments/transport/runtime/exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace {

struct Case {
    const char* name;
    std::function<void()> raise;
    HRESULT code;
};

// E is fixed when the template is instantiated, so the stored function throws exactly that class
// although the cases share one type. The expected code is passed in separately and not taken from
// the class under test.
template <class E>
Case make_case(const char* name, HRESULT code) {
    return Case{name, [] { throw E("the message", "the_file.cpp", 42); }, code};
}

TEST(Exceptions, EveryClassIsCaughtAsStdExceptionAndGivesItsCode) {
    const Case cases[] = {
        make_case<ExceptionBase>("ExceptionBase", hr(0x80004005)),
        make_case<ExceptionLogicError>("ExceptionLogicError", hr(0x80004005)),
        make_case<ExceptionRuntimeError>("ExceptionRuntimeError", hr(0x80004005)),
        make_case<ExceptionInvalidIdentifierError>("ExceptionInvalidIdentifierError", hr(0xC0040400)),
        make_case<ExceptionNotSupportedError>("ExceptionNotSupportedError", hr(0xC0040401)),
        make_case<ExceptionNotAvailableError>("ExceptionNotAvailableError", hr(0xC0040402)),
        make_case<ExceptionReadOnlyError>("ExceptionReadOnlyError", hr(0xC0040403)),
        make_case<ExceptionOutOfRangeError>("ExceptionOutOfRangeError", hr(0xC0040404)),
        make_case<ExceptionInvalidArgumentError>("ExceptionInvalidArgumentError", hr(0xC0040405)),
        make_case<ExceptionConnectionFailure>("ExceptionConnectionFailure", hr(0xC0040409)),
        make_case<ExceptionFirmwareUpgradeFailure>("ExceptionFirmwareUpgradeFailure", hr(0xC004040B)),
        make_case<ExceptionUnexpectedFailure>("ExceptionUnexpectedFailure", hr(0xC004040C)),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.raise();
            // Without this, a case that threw nothing would leave the try block and pass
            // unnoticed.
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::exception& e) {
            const auto* family = dynamic_cast<const ExceptionBase*>(&e);
            // A failed ASSERT returns from the test, which keeps the null pointer from being used
            // below but also skips the remaining cases.
            ASSERT_NE(family, nullptr);
            EXPECT_EQ(family->GetHResult(), c.code);
            EXPECT_STREQ(e.what(), "the message");
            EXPECT_STREQ(family->GetFile(), "the_file.cpp");
            EXPECT_EQ(family->GetLine(), 42);
        }
    }
}

TEST(Exceptions, TheTreeFollowsLogicAndRuntimeErrors) {
    static_assert(std::is_base_of_v<ExceptionLogicError, ExceptionOutOfRangeError>);
    static_assert(std::is_base_of_v<ExceptionLogicError, ExceptionInvalidArgumentError>);
    static_assert(std::is_base_of_v<ExceptionRuntimeError, ExceptionUnexpectedFailure>);
    static_assert(std::is_base_of_v<ExceptionRuntimeError, ExceptionConnectionFailure>);
    static_assert(!std::is_base_of_v<ExceptionLogicError, ExceptionUnexpectedFailure>);
    EXPECT_THROW(throw ExceptionReadOnlyError("x", "f", 1), ExceptionLogicError);
}

TEST(Exceptions, AStandardExceptionIsNotOfTheFamily) {
    try {
        throw std::runtime_error("other");
    } catch (const std::exception& e) {
        EXPECT_EQ(dynamic_cast<const ExceptionBase*>(&e), nullptr);
    }
}

TEST(Exceptions, ACopyKeepsMessageFileLineAndCode) {
    try {
        throw ExceptionOutOfRangeError("Invalid value", "range.cpp", 17);
    } catch (const ExceptionBase& caught) {
        // Cast to the derived type before copying, as a copy made as ExceptionBase would be sliced
        // down to the base part. The reference form throws std::bad_cast on a wrong type instead
        // of giving null.
        const ExceptionOutOfRangeError copy(dynamic_cast<const ExceptionOutOfRangeError&>(caught));
        EXPECT_STREQ(copy.what(), "Invalid value");
        EXPECT_STREQ(copy.GetFile(), "range.cpp");
        EXPECT_EQ(copy.GetLine(), 17);
        EXPECT_EQ(copy.GetHResult(), hr(0xC0040404));
    }
}

TEST(Exceptions, OneMadeFromAMessageAloneHasNoFileAndLineZero) {
    const ExceptionBase e("SocketClosedException");
    EXPECT_STREQ(e.what(), "SocketClosedException");
    // An empty string rather than null: EXPECT_STREQ would fail on a null pointer here.
    EXPECT_STREQ(e.GetFile(), "");
    EXPECT_EQ(e.GetLine(), 0);
    EXPECT_EQ(e.GetHResult(), E_FAIL);
    const ExceptionUnexpectedFailure u("Operation TimeOut");
    EXPECT_STREQ(u.GetFile(), "");
    EXPECT_EQ(u.GetLine(), 0);
}

}  // namespace
