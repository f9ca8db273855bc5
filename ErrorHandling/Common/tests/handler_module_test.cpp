#include <dlfcn.h>
#include <gtest/gtest.h>

#include <new>

#include "platform/com/object.h"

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

namespace {

void* Load(const char* path) {
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(module, nullptr) << dlerror();
    return module;
}

}  // namespace

// Unloaded in the order they were loaded, two modules leave this program's
// handlers in force, never the first module's.
TEST(HandlerModule, ModulesUnloadedFirstInFirstOutLeaveNoHandlerBehind) {
    void* first = Load(QUOR_HANDLER_MODULE);
    ASSERT_NE(first, nullptr);
    const std::new_handler first_new = std::get_new_handler();
    const std::terminate_handler first_terminate = std::get_terminate();
    void* second = Load(QUOR_HANDLER_MODULE_2);
    ASSERT_NE(second, nullptr);
    const std::new_handler second_new = std::get_new_handler();
    EXPECT_NE(second_new, first_new);

    ASSERT_EQ(dlclose(first), 0);
    EXPECT_EQ(std::get_new_handler(), second_new) << "the second module's stay while it is loaded";
    ASSERT_EQ(dlclose(second), 0);
    EXPECT_EQ(std::get_new_handler(), &QuorErrorManager::NewHandler);
    EXPECT_EQ(std::get_terminate(), &QuorErrorManager::TerminateHandler);
    EXPECT_NE(std::get_terminate(), first_terminate);
}

namespace {

struct IProbe : IUnknown {
    static constexpr IID iid = "{3F7B2E10-5C4D-4A8B-9E21-6D0C8A4B7F13}"_guid;
};

// An object whose construction runs out of memory: what operator new does
// when the heap is exhausted, it calls the new handler in force.
class Starved : public quor::com::ComObject<Starved, IProbe> {
public:
    Starved() {
        if (std::new_handler handler = std::get_new_handler()) handler();
    }
};

}  // namespace

// With a module's copy of the library in force, an allocation that fails
// inside a platform call is still an allocation failure there.
TEST(HandlerModule, PlatformCallsSeeAFailedAllocationAsOne) {
    void* module = Load(QUOR_HANDLER_MODULE);
    ASSERT_NE(module, nullptr);
    ASSERT_NE(std::get_new_handler(), &QuorErrorManager::NewHandler) << "the module's handler is in force";
    void* object = nullptr;
    EXPECT_EQ(Starved::CreateInstance(IProbe::iid, &object), E_OUTOFMEMORY);
    EXPECT_EQ(object, nullptr);
    ASSERT_EQ(dlclose(module), 0);
    EXPECT_EQ(Starved::CreateInstance(IProbe::iid, &object), E_OUTOFMEMORY) << "and with this program's copy";
}
