#include "platform/win/handle.h"

#include <mutex>
#include <unordered_map>

#include "platform/win/winerror.h"

namespace quor::win {
namespace {

struct HandleTable {
    std::mutex lock;
    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
    std::uintptr_t next = 0;
};

HandleTable& table() {
    static HandleTable* instance = new HandleTable;  // lives until exit, past static destructors
    return *instance;
}

std::uintptr_t key(HANDLE handle) { return reinterpret_cast<std::uintptr_t>(handle); }

}  // namespace

HANDLE add_handle(std::shared_ptr<KernelObject> object) {
    auto& t = table();
    std::lock_guard guard(t.lock);
    // Multiples of four, as the original platform hands them out; the
    // counter wraps long after any process could use that many.
    std::uintptr_t value;
    do {
        t.next += 4;
        value = t.next;
    } while (value == 0 || t.objects.count(value) != 0 || value == key(INVALID_HANDLE_VALUE));
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> find_handle(HANDLE handle) {
    auto& t = table();
    std::lock_guard guard(t.lock);
    auto it = t.objects.find(key(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

bool remove_handle(HANDLE handle) {
    std::shared_ptr<KernelObject> object;  // destroyed outside the lock
    auto& t = table();
    std::lock_guard guard(t.lock);
    auto it = t.objects.find(key(handle));
    if (it == t.objects.end()) return false;
    object = std::move(it->second);
    t.objects.erase(it);
    return true;
}

}  // namespace quor::win

BOOL CloseHandle(HANDLE handle) {
    if (!quor::win::remove_handle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
