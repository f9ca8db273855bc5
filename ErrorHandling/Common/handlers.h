#pragma once
// The process-wide handlers that the library installs when its module is
// loaded, so that failures outside the library's own classes reach the
// users' catch clauses as library exceptions.
//
// On this platform:
//  - there are no structured exceptions: SETranslator turns a code into a
//    CSEH_Exception when called, but no fault (SIGSEGV, SIGFPE) is ever
//    translated into one;
//  - the new handler sees no requested size, so every failed `operator new`
//    throws CNewAllocException (also for 0 and 1 byte), and `malloc` never
//    calls it;
//  - the runtime has no unexpected handler any more: the library keeps its
//    own, and calls it (CallUnexpected) where the runtime's `unexpected()`
//    would have been called.
#include <exception>
#include <mutex>
#include <new>

#include "platform/win/wintypes.h"

namespace QuorError {

// std::bad_exception as the library throws it: its text is "bad exception".
class CBadException : public std::bad_exception {
public:
    const char* what() const noexcept override { return "bad exception"; }
};

using UnexpectedHandlerFunction = void (*)();

class QuorErrorManager {
public:
    // The module's one manager, made (and its handlers installed) on the
    // first call; null when making it failed (a later call tries again).
    static QuorErrorManager* Instance() noexcept;

    // The module's new and terminate handlers join the process's chain of
    // them (platform/win/handler_chain.h), so that modules carrying the
    // library may unload in any order.
    void InstallHandlers() noexcept;
    // Takes them out of the chain again; the module does so as it unloads.
    void RemoveHandlers() noexcept;
    bool IsInstalled() const noexcept;

    [[noreturn]] static void SETranslator(unsigned int code, void* exception_pointers);
    [[noreturn]] static void NewHandler();
    // Sorts the exception being handled and always ends by throwing: the
    // contract exception itself, a CForeignException, a plain CBaseException
    // or CBadException. Must be called while an exception is handled.
    [[noreturn]] static void UnexpectedHandler();
    [[noreturn]] static void TerminateHandler();

private:
    QuorErrorManager() = default;

    std::new_handler previous_new_handler_ = nullptr;
    UnexpectedHandlerFunction previous_unexpected_handler_ = nullptr;
    std::terminate_handler previous_terminate_handler_ = nullptr;
    LONG installed_ = 0;
    mutable std::recursive_mutex lock_;
};

// The module's current unexpected handler (UnexpectedHandler once installed).
UnexpectedHandlerFunction GetUnexpectedHandler() noexcept;
// Calls it; without one, std::terminate.
[[noreturn]] void CallUnexpected();

}  // namespace QuorError
