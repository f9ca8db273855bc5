#include <dlfcn.h>
#include <gtest/gtest.h>

#include <new>

#include "ErrorHandling/Common/handlers.h"

using QuorError::QuorErrorManager;

// Each module installs its own handlers when it loads; when it unloads, the
// handlers that are still its own go back to what they replaced, so that
// none is left pointing into unloaded code.
TEST(HandlerModule, UnloadPutsBackWhatItReplaced) {
    ASSERT_EQ(std::get_new_handler(), &QuorErrorManager::NewHandler);  // this program's copy
    void* module = dlopen(QUOR_HANDLER_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto* code = reinterpret_cast<int (*)()>(dlsym(module, "handler_module_code"));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(static_cast<unsigned>(code()), 0xC0000005u);
    // The module's own copy is installed now, not this program's.
    EXPECT_NE(std::get_new_handler(), &QuorErrorManager::NewHandler);
    EXPECT_NE(std::get_terminate(), &QuorErrorManager::TerminateHandler);
    ASSERT_EQ(dlclose(module), 0);
    EXPECT_EQ(std::get_new_handler(), &QuorErrorManager::NewHandler);
    EXPECT_EQ(std::get_terminate(), &QuorErrorManager::TerminateHandler);
}
