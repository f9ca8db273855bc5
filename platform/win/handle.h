#pragma once
// Kernel handles: every file, event, mutex, thread or process handle is a
// generated number in one process-wide table, so a stale or forged handle is
// refused with ERROR_INVALID_HANDLE instead of being dereferenced.
#include <memory>

#include "platform/win/wintypes.h"

namespace quor::win {

class KernelObject {
public:
    virtual ~KernelObject() = default;
};

// Enters an object and returns its new handle (never null, never
// INVALID_HANDLE_VALUE).
HANDLE add_handle(std::shared_ptr<KernelObject> object);

// The object behind a handle, or null when the handle is not open.
std::shared_ptr<KernelObject> find_handle(HANDLE handle);

template <class T>
std::shared_ptr<T> handle_cast(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(find_handle(handle));
}

// Removes a handle; false when it was not open.
bool remove_handle(HANDLE handle);

}  // namespace quor::win

// Closes a handle; the object lives on while other handles or users hold it.
BOOL CloseHandle(HANDLE handle);
