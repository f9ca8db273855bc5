#pragma once
// Kernel handles: every file, event, mutex, thread or process handle is a
// generated number in one process-wide table, so a stale or forged handle is
// refused with ERROR_INVALID_HANDLE instead of being dereferenced.
#include <cstdint>
#include <memory>

#include "platform/win/wintypes.h"

namespace quor::win {

class KernelObject {
public:
    virtual ~KernelObject() = default;

    // The kinds a handle is most often looked up as, one bit each, so that
    // such a look-up needs no dynamic_cast. A class that names a bit as its
    // kKind sets it in its constructor; every other class is told apart by
    // dynamic_cast.
    static constexpr std::uint32_t kWaitableKind = 1;
    static constexpr std::uint32_t kEventKind = 2;
    bool is_kind(std::uint32_t kind) const { return (kinds_ & kind) != 0; }

protected:
    void add_kind(std::uint32_t kind) { kinds_ |= kind; }

private:
    std::uint32_t kinds_ = 0;
};

// Enters an object and returns its new handle (never INVALID_HANDLE_VALUE;
// null only when some 16 million handles are open at once).
HANDLE add_handle(std::shared_ptr<KernelObject> object);

// The object behind a handle, or null when the handle is not open. Takes no
// lock: a look-up never waits on another thread's look-up, entry or removal.
std::shared_ptr<KernelObject> find_handle(HANDLE handle);

template <class T>
std::shared_ptr<T> handle_cast(HANDLE handle) {
    if constexpr (requires { T::kKind; }) {
        auto object = find_handle(handle);
        if (object == nullptr || !object->is_kind(T::kKind)) return nullptr;
        return std::static_pointer_cast<T>(std::move(object));
    } else {
        return std::dynamic_pointer_cast<T>(find_handle(handle));
    }
}

// Removes a handle; false when it was not open.
bool remove_handle(HANDLE handle);

}  // namespace quor::win

// Closes a handle; the object lives on while other handles or users hold it.
BOOL CloseHandle(HANDLE handle);
