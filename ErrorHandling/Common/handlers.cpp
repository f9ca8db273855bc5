#include "ErrorHandling/Common/handlers.h"

#include <cstdlib>

#include "ErrorHandling/Common/exceptions.h"
#include "ErrorHandling/Common/log_adaptors.h"
#include "platform/com/com_error.h"
#include "platform/win/handler_chain.h"

namespace QuorError {

namespace {

// The records of the handlers name the library's source module.
constexpr char kSourceModule[] = "QuorErrorManager";

QuorErrorManager* instance = nullptr;
UnexpectedHandlerFunction unexpected_handler = nullptr;

void LogHere(const std::exception& e, const char* comment, LONG line) noexcept {
    LogException(&e, comment, kSourceModule, line, 0);
}

// At unload the manager goes, and its handlers leave the process's chain:
// left in place, or restored by a module that loaded later, they would point
// into an unloaded module, whatever order the modules unload in.
struct UnloadManager {
    ~UnloadManager() {
        if (!instance) return;
        if (instance->IsInstalled()) instance->RemoveHandlers();
        delete instance;
        instance = nullptr;
    }
};
const UnloadManager unload_manager;

}  // namespace

UnexpectedHandlerFunction GetUnexpectedHandler() noexcept { return unexpected_handler; }

void CallUnexpected() {
    if (unexpected_handler) unexpected_handler();
    std::terminate();
}

QuorErrorManager* QuorErrorManager::Instance() noexcept {
    if (instance) return instance;
    QuorErrorManager* made = nullptr;
    try {
        made = new QuorErrorManager;
        instance = made;
        made->InstallHandlers();
    } catch (...) {
        delete made;
        instance = nullptr;
    }
    return instance;
}

void QuorErrorManager::InstallHandlers() noexcept {
    std::lock_guard hold(lock_);
    if (installed_ != 0) return;
    previous_new_handler_ = std::get_new_handler();
    previous_terminate_handler_ = std::get_terminate();
    quor::win::push_process_handlers(this, &NewHandler, &TerminateHandler);
    previous_unexpected_handler_ = unexpected_handler;
    unexpected_handler = &UnexpectedHandler;
    installed_ = 1;
}

void QuorErrorManager::RemoveHandlers() noexcept {
    std::lock_guard hold(lock_);
    if (installed_ == 0) return;
    quor::win::remove_process_handlers(this);
    previous_new_handler_ = nullptr;
    previous_terminate_handler_ = nullptr;
    unexpected_handler = previous_unexpected_handler_;
    installed_ = 0;
}

bool QuorErrorManager::IsInstalled() const noexcept {
    std::lock_guard hold(lock_);
    return installed_ != 0;
}

void QuorErrorManager::SETranslator(unsigned int code, void*) { throw CSEH_Exception(code); }

void QuorErrorManager::NewHandler() { throw CNewAllocException(); }

void QuorErrorManager::TerminateHandler() { std::abort(); }

// Rethrows the exception being handled and sorts it: a contract failure goes
// on unchanged; a library exception becomes a plain CBaseException; a COM
// error or std::exception is translated into a CForeignException; anything
// else becomes CBadException.
void QuorErrorManager::UnexpectedHandler() {
    try {
        throw;
    } catch (CDBCException& e) {
        LogHere(e, "DBC failure", __LINE__);
        throw;
    } catch (...) {
        try {
            try {
                throw;
            } catch (CBaseException& e) {
                throw CBaseException(e);
            } catch (_com_error& e) {
                LogException(e, "Exception Translated in the unexpected handler", kSourceModule, __LINE__, 0);
                throw CForeignException(e);
            } catch (std::exception& e) {
                LogHere(e, "Exception Translated in the unexpected handler", __LINE__);
                throw CForeignException(e);
            }
        } catch (CForeignException& e) {
            LogHere(e, "Foreign exception", __LINE__);
            throw;
        } catch (CBaseException& e) {
            LogHere(e, "Base exception", __LINE__);
            throw;
        } catch (...) {
            throw CBadException();
        }
    }
}

}  // namespace QuorError
