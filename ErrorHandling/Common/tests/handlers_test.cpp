#include "ErrorHandling/Common/handlers.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <typeinfo>

#include "ErrorHandling/Common/exceptions.h"
#include "platform/com/com_error.h"

using namespace QuorError;

namespace {

// Runs the unexpected handler while `raise` is the exception being handled
// and gives back what the handler threw.
std::exception_ptr AfterUnexpected(const std::function<void()>& raise) {
    try {
        try {
            raise();
        } catch (...) {
            QuorErrorManager::UnexpectedHandler();
        }
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

}  // namespace

TEST(Handlers, InstalledWhenTheModuleLoads) {
    QuorErrorManager* manager = QuorErrorManager::Instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager, QuorErrorManager::Instance());
    EXPECT_TRUE(manager->IsInstalled());
    EXPECT_EQ(std::get_new_handler(), &QuorErrorManager::NewHandler);
    EXPECT_EQ(std::get_terminate(), &QuorErrorManager::TerminateHandler);
    EXPECT_EQ(GetUnexpectedHandler(), &QuorErrorManager::UnexpectedHandler);
}

TEST(Handlers, RemoveAndInstallAgain) {
    QuorErrorManager* manager = QuorErrorManager::Instance();
    manager->RemoveHandlers();
    EXPECT_FALSE(manager->IsInstalled());
    EXPECT_NE(std::get_new_handler(), &QuorErrorManager::NewHandler);
    EXPECT_EQ(GetUnexpectedHandler(), nullptr);
    manager->InstallHandlers();
    EXPECT_TRUE(manager->IsInstalled());
    EXPECT_EQ(std::get_new_handler(), &QuorErrorManager::NewHandler);
}

TEST(Handlers, NewHandlerThrowsTheAllocationException) {
    try {
        QuorErrorManager::NewHandler();
    } catch (const CNewAllocException& e) {
        EXPECT_STREQ(e.what(), "");
        EXPECT_EQ(e.GetKind(), kKindUser);
        EXPECT_TRUE(IsBaseException(&e));
    }
    // Whoever catches allocation failures catches it too, as one of the
    // library's exceptions or as a std::bad_alloc.
    bool as_bad_alloc = false;
    try {
        QuorErrorManager::NewHandler();
    } catch (const std::bad_alloc& e) {
        as_bad_alloc = true;
        EXPECT_STREQ(e.what(), "");
        EXPECT_NE(dynamic_cast<const CBaseException*>(&e), nullptr);
    }
    EXPECT_TRUE(as_bad_alloc);
}

TEST(Handlers, TranslatorMakesAStructuredException) {
    try {
        QuorErrorManager::SETranslator(0xC0000005, nullptr);
    } catch (const CSEH_Exception& e) {
        EXPECT_EQ(e.GetSECode(), 0xC0000005u);
        EXPECT_EQ(e.GetKind(), kKindSystem);
    }
}

TEST(UnexpectedHandler, SortsWhatItIsGiven) {
    // A std::exception becomes a foreign exception with its text.
    try {
        std::rethrow_exception(AfterUnexpected([] { throw std::logic_error("logic broke"); }));
    } catch (const CForeignException& e) {
        EXPECT_STREQ(e.what(), "logic broke");
    }

    // Anything of no known type becomes "bad exception".
    try {
        std::rethrow_exception(AfterUnexpected([] { throw 7; }));
    } catch (const std::bad_exception& e) {
        EXPECT_STREQ(e.what(), "bad exception");
    }

    // A library exception becomes a plain CBaseException with its description.
    try {
        std::rethrow_exception(AfterUnexpected([] { throw ECOMError(E_POINTER); }));
    } catch (const CBaseException& e) {
        EXPECT_EQ(typeid(e), typeid(CBaseException));
        EXPECT_STREQ(e.what(), "Invalid pointer");
    }

    // A contract failure goes on unchanged.
    try {
        std::rethrow_exception(AfterUnexpected([] { throw CPreConditionFailure("No platform."); }));
    } catch (const CPreConditionFailure& e) {
        EXPECT_STREQ(e.what(), "No platform.");
    }

    // A COM error is translated into a foreign exception made from it.
    try {
        std::rethrow_exception(AfterUnexpected([] { throw _com_error(E_POINTER); }));
    } catch (const CForeignException& e) {
        EXPECT_EQ(e.GetTypeName(), "_com_error");
        EXPECT_EQ(e.GetCode(), E_POINTER);
    }
}

TEST(UnexpectedHandler, CalledWhereTheRuntimeWouldHave) {
    try {
        try {
            throw std::runtime_error("late");
        } catch (...) {
            CallUnexpected();
        }
    } catch (const CForeignException& e) {
        EXPECT_STREQ(e.what(), "late");
    }
}
